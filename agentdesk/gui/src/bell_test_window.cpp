/*
 * A fixed-size bell test dialog: the agent picks a .wav or .mp3 file and plays or stops it through
 * a SoundPlayer. The constructor fills the field from the session's QueueAlarmFile and wires the
 * player's finished and failed signals back to the dialog. setPlaying keeps the playing_ flag, the
 * button's caption and its icon in step, and bFilePlayClick chooses play or stop by that flag.
 * done() resets the look and closes the player however the dialog ends.
 */
#include "agentdesk/gui/bell_test_window.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "agentdesk/gui/qt_sound_player.h"
#include "common/widgets/drawn_icons.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

const QString kListen = QStringLiteral("듣기");
const QString kStop = QStringLiteral("정지");

// Returns nullopt when the agent cancels, otherwise the first selected file. The dialog opens in
// the folder of the current path. value(0) gives an empty string for an empty selection, which
// Button1Click answers with a warning.
std::optional<QString> chooseWithDialog(QWidget* parent, const QString& file) {
  QFileDialog dialog(parent, QStringLiteral("Open cover text"), QFileInfo(file).absolutePath(),
                     QStringLiteral("Files (*.wav *.mp3)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles().value(0);
}

}  // namespace

TfrmBell_Test::TfrmBell_Test(const AgentSession& session, UserPrompts& prompts, SoundPlayer* player,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      prompts_(prompts),
      player_(player),
      chooseFile_(chooseWithDialog) {
  // With no player handed in, the dialog makes and owns a QtSoundPlayer, so player_ is never null
  // after this.
  if (player_ == nullptr) {
    ownPlayer_ = std::make_unique<QtSoundPlayer>();
    player_ = ownPlayer_.get();
  }
  setObjectName(QStringLiteral("TfrmBell_Test"));
  setWindowTitle(QStringLiteral("벨소리 테스트"));
  setFixedSize(kWidth, kHeight);
  setFont(look::UiFont(12));
  setStyleSheet(look::FieldStyleSheet(12));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look::kWork);
  setPalette(palette);
  setAutoFillBackground(true);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(10);
  eSoundFile = new QLineEdit(this);
  eSoundFile->setObjectName(QStringLiteral("eSoundFile"));
  eSoundFile->setFixedHeight(26);
  // The whole path of a long file name, where the field shows only a part.
  connect(eSoundFile, &QLineEdit::textChanged, eSoundFile, &QWidget::setToolTip);
  Button1 = ActionButton(QStringLiteral("..."), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setFixedSize(32, 26);
  bFilePlay = ActionButton(kListen, this, true);
  bFilePlay->setObjectName(QStringLiteral("bFilePlay"));
  bFilePlay->setFixedSize(84, 28);
  grid->addWidget(MutedLabel(QStringLiteral("벨소리"), this), 0, 0);
  grid->addWidget(eSoundFile, 0, 1);
  grid->addWidget(Button1, 0, 2);
  grid->addWidget(bFilePlay, 1, 1, 1, 2, Qt::AlignRight);
  // Gives the button its "듣기" caption and play icon before any signal can arrive.
  setPlaying(false);

  connect(Button1, &QPushButton::clicked, this, &TfrmBell_Test::Button1Click);
  connect(bFilePlay, &QPushButton::clicked, this, &TfrmBell_Test::bFilePlayClick);
  // Both an ended sound and a failure reset the button, so the next click plays again instead of
  // stopping.
  connect(player_, &SoundPlayer::finished, this, [this] { setPlaying(false); });
  connect(player_, &SoundPlayer::failed, this, &TfrmBell_Test::onFailed);

  eSoundFile->setText(session.QueueAlarmFile);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TfrmBell_Test::~TfrmBell_Test() = default;

void TfrmBell_Test::Button1Click() {
  const std::optional<QString> chosen = chooseFile_(this, eSoundFile->text());
  if (!chosen) return;
  // An empty choice keeps the old path and only warns.
  if (chosen->isEmpty()) {
    prompts_.warning(QString(), QStringLiteral("Text 파일을 선택해 주세요"));
    return;
  }
  eSoundFile->setText(*chosen);
}

void TfrmBell_Test::bFilePlayClick() {
  if (playing_) {
    player_->stop();
    setPlaying(false);
    return;
  }
  const QString file = eSoundFile->text();
  // Only an existing regular file is played; a missing path or a folder warns and leaves the
  // button on "듣기".
  if (!QFileInfo(file).isFile()) {
    prompts_.warning(QStringLiteral("오류"),
                     QStringLiteral("벨소리 파일이 존재하지 않습니다..!!!"));
    return;
  }
  // The flag is set before play(), so a failure reported during play() finds playing_ true and
  // onFailed shows it.
  setPlaying(true);
  player_->play(file);
}

void TfrmBell_Test::onFailed() {
  if (!playing_) return;  // a late report of a sound already stopped
  setPlaying(false);
  prompts_.warning(QStringLiteral("오류"), QStringLiteral("지원하지 않는 음원 파일입니다!!"));
}

void TfrmBell_Test::setPlaying(bool playing) {
  playing_ = playing;
  bFilePlay->setText(playing ? kStop : kListen);
  bFilePlay->setIcon(
      MakeDrawnIcon(playing ? DrawnIcon::Stop : DrawnIcon::Play, QColor(Qt::white), 12));
}

// Accept, reject and Escape all pass through done(). Clearing the flag first makes onFailed ignore
// any failure reported while the player closes.
void TfrmBell_Test::done(int result) {
  setPlaying(false);
  player_->close();
  QDialog::done(result);
}

}  // namespace agentdesk
