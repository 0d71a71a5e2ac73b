/*
 * A frameless, modal login dialog drawn on LoginFace, a HotSpotBar. Its hot spots (login,
 * settings, search, listen, close) and the line edits and buttons laid over it share that surface.
 * The dialog folds between kFoldedHeight and kUnfoldedHeight. The settings panel with the server
 * address and alert sound lies below the fold. The constructor prefills the ID and password from
 * the start file. The first show merges the saved settings, unfolds the panel when no server is
 * known, and centres the window. Login is delegated to steps_.bOKClick with hooks back into the
 * dialog. Sound tests run through TestSound on a given player or on one of the dialog's own.
 */
#include "agentdesk/gui/login_window.h"

#include "agentdesk/data/config_ini.h"
#include "agentdesk/gui/qt_sound_player.h"
#include "common/process_helpers.h"
#include "common/widgets/drawn_icons.h"
#include "common/widgets/hot_spot_bar.h"
#include "common/widgets/look.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

namespace agentdesk {
namespace {

// The hot spots of the face.
const QString kLogin = QStringLiteral("로그인");
// Each name is both a hot spot's key and its label, and onHotSpot compares against these same
// strings.
const QString kSetting = QStringLiteral("설정");
const QString kSearch = QStringLiteral("찾기");
const QString kListen = QStringLiteral("듣기");
const QString kClose = QStringLiteral("종료");

// The face's geometry: a slate title bar, three rows of fields with the two main hot
// spots beside them, and the settings panel below the fold.
constexpr int kTitleHeight = 30;
constexpr int kLabelX = 16;
constexpr int kFieldX = 80;
constexpr int kFieldWidth = 175;
constexpr int kFieldHeight = 26;
// The rows are 32 px apart. With 26 px fields, that leaves a 6 px gap between fields.
constexpr int kRowY[] = {38, 70, 102};
constexpr int kActionX = 263;
constexpr int kActionWidth = 62;
// Both panel rows lie below kFoldedHeight, so they show only when the dialog is folded out.
constexpr int kPanelRowY[] = {148, 170};
constexpr int kSmallHeight = 18;
constexpr int kServerWidth = 170;
constexpr int kSoundWidth = 148;

// The artwork behind the fields: title bar, work area, the panel below the fold and
// the labels of the fields.
class LoginFace final : public HotSpotBar {
 public:
  using HotSpotBar::HotSpotBar;

 protected:
  void paintBackground(QPainter& painter) override {
    const int w = width();
    painter.fillRect(QRect(0, 0, w, height()), look::kWork);
    painter.fillRect(QRect(0, 0, w, kTitleHeight), look::kBar);
    PaintDrawnIcon(painter, DrawnIcon::Headset, QRectF(10, 7, 16, 16), look::kBarText);
    painter.setPen(look::kBarText);
    painter.setFont(look::UiFont(13, true));
    painter.drawText(QRect(32, 0, 160, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("상담원 로그인"));

    painter.setFont(look::UiFont(12));
    painter.setPen(look::kMuted);
    const QString labels[] = {QStringLiteral("상담원 ID"), QStringLiteral("비밀번호"),
                              QStringLiteral("내선번호")};
    // Labels are 60 px wide (80 - 16 - 4) and end 4 px before the fields.
    for (int row = 0; row < 3; ++row)
      painter.drawText(QRect(kLabelX, kRowY[row], kFieldX - kLabelX - 4, kFieldHeight),
                       Qt::AlignVCenter | Qt::AlignLeft, labels[row]);

    // The settings panel (seen only when the window is folded out).
    const int fold = TfrmLogin_PM62_Agent::kFoldedHeight;
    // The panel is always painted. The fixed height hides it while the dialog is folded.
    painter.fillRect(QRect(0, fold, w, height() - fold), look::kPanel);
    painter.setPen(look::kRule);
    painter.drawLine(0, fold, w, fold);
    painter.setPen(look::kMuted);
    painter.setFont(look::UiFont(11));
    painter.drawText(QRect(kLabelX, kPanelRowY[0], kFieldX - kLabelX - 4, kSmallHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("서버 주소"));
  }
};

// Returns nullopt when the dialog is cancelled. Otherwise it returns the first selected file, or
// an empty string when the selection holds none.
std::optional<QString> chooseWithDialog(QWidget* parent, const QString& folder) {
  QFileDialog dialog(parent, QStringLiteral("Open cover text"), folder,
                     QStringLiteral("Files (*.wav *.mp3)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles().value(0);
}

QLineEdit* makeField(QWidget* parent, const char* name, const QRect& geometry) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setGeometry(geometry);
  return field;
}

}  // namespace

TfrmLogin_PM62_Agent::TfrmLogin_PM62_Agent(AgentSession& session, TMyCollection& services,
                                           CrmCompanyTable& crmServers, AgentDirectory& directory,
                                           UserPrompts& prompts, SoundPlayer* player,
                                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      session_(session),
      prompts_(prompts),
      steps_(session, services, crmServers, directory, prompts),
      programFolder_(ProgramFolder()),
      chooseFile_(chooseWithDialog) {
  // Without a player from the caller, the dialog makes its own QtSoundPlayer and keeps it in
  // ownPlayer_.
  if (player == nullptr) {
    ownPlayer_ = std::make_unique<QtSoundPlayer>();
    player = ownPlayer_.get();
  }
  testSound_ = std::make_unique<TestSound>(*player, prompts_);
  setObjectName(QStringLiteral("TfrmLogin_PM62_Agent"));
  setWindowTitle(QStringLiteral("로그인"));
  setModal(true);
  buildFace();
  // buildFace must run first, because FormCreate writes into eID and ePWD.
  FormCreate();
}

TfrmLogin_PM62_Agent::~TfrmLogin_PM62_Agent() {
  // The test sound lets go of the player before a player of the window's own goes.
  testSound_.reset();
}

void TfrmLogin_PM62_Agent::buildFace() {
  setFont(look::UiFont(12));
  setStyleSheet(look::FieldStyleSheet(12));

  HotSpotImage1 = new LoginFace(this);
  HotSpotImage1->setObjectName(QStringLiteral("HotSpotImage1"));
  HotSpotImage1->setFont(look::UiFont(12));

  HotSpotLook main;
  main.fill = look::kAccent;
  main.textColor = Qt::white;
  main.label = kLogin;
  main.icon = MakeDrawnIcon(DrawnIcon::Login, Qt::white, 18);
  main.iconSize = QSize(18, 18);
  main.iconAboveLabel = true;
  main.font = look::UiFont(13, true);
  HotSpotImage1->addHotSpot(
      kLogin, QRect(kActionX, kRowY[0], kActionWidth, kRowY[1] + kFieldHeight - kRowY[0]), kLogin);
  HotSpotImage1->setHotSpotLook(kLogin, main);

  HotSpotLook setting;
  setting.fill = look::kSecondary;
  setting.textColor = look::kText;
  setting.label = kSetting;
  setting.icon = MakeDrawnIcon(DrawnIcon::Settings, look::kMuted, 14);
  setting.iconSize = QSize(14, 14);
  setting.font = look::UiFont(12);
  HotSpotImage1->addHotSpot(kSetting, QRect(kActionX, kRowY[2], kActionWidth, kFieldHeight),
                            kSetting);
  HotSpotImage1->setHotSpotLook(kSetting, setting);

  HotSpotLook close;  // part of the title bar: tinted on hover and press
  close.icon = MakeDrawnIcon(DrawnIcon::Close, look::kBarText, 14);
  close.iconSize = QSize(14, 14);
  close.radius = 3;
  // The close hot spot is 28 px wide at kWidth-32, leaving 4 px to the right edge.
  HotSpotImage1->addHotSpot(kClose, QRect(kWidth - 32, 3, 28, 24), kClose);
  HotSpotImage1->setHotSpotLook(kClose, close);

  HotSpotLook small;
  small.fill = look::kSecondary;
  small.iconSize = QSize(12, 12);
  small.radius = 3;
  const int smallY = kPanelRowY[1];
  // searchX = 80 + 148 + 4 = 232. The search, listen (262) and stop (292) controls are each 26 px
  // wide with a 4 px gap between them.
  const int searchX = kFieldX + kSoundWidth + 4;
  small.icon = MakeDrawnIcon(DrawnIcon::Folder, look::kText, 12);
  HotSpotImage1->addHotSpot(kSearch, QRect(searchX, smallY, 26, kSmallHeight), kSearch);
  HotSpotImage1->setHotSpotLook(kSearch, small);
  small.icon = MakeDrawnIcon(DrawnIcon::Play, look::kAccent, 12);
  HotSpotImage1->addHotSpot(kListen, QRect(searchX + 30, smallY, 26, kSmallHeight), kListen);
  HotSpotImage1->setHotSpotLook(kListen, small);
  connect(HotSpotImage1, &HotSpotBar::hotSpotClicked, this,
          [this](const QString& name, const QString&) { onHotSpot(name); });

  eID = makeField(HotSpotImage1, "eID", QRect(kFieldX, kRowY[0], kFieldWidth, kFieldHeight));
  ePWD = makeField(HotSpotImage1, "ePWD", QRect(kFieldX, kRowY[1], kFieldWidth, kFieldHeight));
  ePWD->setEchoMode(QLineEdit::Password);
  ePhone = makeField(HotSpotImage1, "ePhone", QRect(kFieldX, kRowY[2], kFieldWidth, kFieldHeight));
  eCTIServerIP = makeField(HotSpotImage1, "eCTIServerIP",
                           QRect(kFieldX, kPanelRowY[0], kServerWidth, kSmallHeight));
  eSoundFile = makeField(HotSpotImage1, "eSoundFile",
                         QRect(kFieldX, kPanelRowY[1], kSoundWidth, kSmallHeight));
  for (QLineEdit* panelField : {eCTIServerIP, eSoundFile}) {
    panelField->setStyleSheet(look::FieldStyleSheet(11));
    panelField->setTextMargins(0, 0, 0, 0);
  }
  // The whole path of a long sound file, where the field shows only its end.
  connect(eSoundFile, &QLineEdit::textChanged, eSoundFile, &QWidget::setToolTip);
  for (QLineEdit* field : {eID, ePWD, ePhone})
    connect(field, &QLineEdit::returnPressed, this, &TfrmLogin_PM62_Agent::bOKClick);

  cbSound_Check = new QCheckBox(QStringLiteral("알림음"), HotSpotImage1);
  cbSound_Check->setObjectName(QStringLiteral("cbSound_Check"));
  cbSound_Check->setGeometry(kLabelX - 2, kPanelRowY[1], kFieldX - kLabelX - 2, kSmallHeight);
  cbSound_Check->setFont(look::UiFont(11));
  QPalette text = cbSound_Check->palette();
  text.setColor(QPalette::WindowText, look::kText);
  cbSound_Check->setPalette(text);
  // Toggling the alert sound enables or disables the sound file and its hot spots together.
  connect(cbSound_Check, &QCheckBox::toggled, this, &TfrmLogin_PM62_Agent::updateSoundControls);

  bPlayStop = new QPushButton(HotSpotImage1);
  bPlayStop->setObjectName(QStringLiteral("bPlayStop"));
  bPlayStop->setToolTip(QStringLiteral("Stop"));
  bPlayStop->setIcon(MakeDrawnIcon(DrawnIcon::Stop, look::kDanger, 12));
  bPlayStop->setIconSize(QSize(12, 12));
  bPlayStop->setGeometry(searchX + 60, smallY, 26, kSmallHeight);
  bPlayStop->setAutoDefault(false);
  bPlayStop->setFocusPolicy(Qt::NoFocus);
  bPlayStop->setCursor(Qt::PointingHandCursor);
  bPlayStop->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; border: none; border-radius: 3px; }"
                     "QPushButton:hover { background: %2; }"
                     "QPushButton:pressed { background: %3; }")
          .arg(look::kSecondary.name(), look::kSecondary.lighter(104).name(),
               look::kSecondary.darker(115).name()));
  // The stop button starts hidden. TestSound's playingChanged shows it while a sound plays and
  // hides it afterwards.
  bPlayStop->hide();
  connect(bPlayStop, &QPushButton::clicked, this, &TfrmLogin_PM62_Agent::bPlayStopClick);
  connect(testSound_.get(), &TestSound::playingChanged, bPlayStop, &QWidget::setVisible);

  // The settings dialog, beside the server address.
  bMain_Setting = new QPushButton(kSetting, HotSpotImage1);
  bMain_Setting->setObjectName(QStringLiteral("bMain_Setting"));
  bMain_Setting->setToolTip(QStringLiteral("환경 설정"));
  bMain_Setting->setIcon(MakeDrawnIcon(DrawnIcon::Settings, look::kMuted, 12));
  bMain_Setting->setIconSize(QSize(12, 12));
  bMain_Setting->setFont(look::UiFont(11));
  bMain_Setting->setGeometry(kActionX, kPanelRowY[0], kActionWidth, kSmallHeight);
  bMain_Setting->setAutoDefault(false);
  bMain_Setting->setFocusPolicy(Qt::NoFocus);
  bMain_Setting->setCursor(Qt::PointingHandCursor);
  // This reuses bPlayStop's style sheet, so bPlayStop must be styled first.
  bMain_Setting->setStyleSheet(
      bPlayStop->styleSheet() +
      QStringLiteral("QPushButton { color: %1; }").arg(look::kText.name()));
  connect(bMain_Setting, &QPushButton::clicked, this, &TfrmLogin_PM62_Agent::bMain_SettingClick);

  // Remote support, on the title bar: reachable before any login, folded in or out.
  bRemote = new QPushButton(QStringLiteral("원격지원"), HotSpotImage1);
  bRemote->setObjectName(QStringLiteral("bRemote"));
  bRemote->setToolTip(QStringLiteral("원격지원"));
  bRemote->setFont(look::UiFont(11));
  // The title bar runs from the right: bRemote from kWidth-166 to kWidth-108, Label1 from
  // kWidth-104 to kWidth-36, then the close hot spot at kWidth-32.
  bRemote->setGeometry(kWidth - 166, 6, 58, kSmallHeight);
  bRemote->setAutoDefault(false);
  bRemote->setFocusPolicy(Qt::NoFocus);
  bRemote->setCursor(Qt::PointingHandCursor);
  bRemote->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                     "border-radius: 3px; } QPushButton:hover { color: %3; border-color: %3; }"
                     "QPushButton:pressed { background: %4; }")
          .arg(look::kBarMuted.name(), look::kBarMuted.darker(140).name(), look::kBarText.name(),
               look::kBar.lighter(130).name()));
  connect(bRemote, &QPushButton::clicked, this, &TfrmLogin_PM62_Agent::bRemoteClick);

  Label1 = new QLabel(HotSpotImage1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(kWidth - 104, 0, 68, kTitleHeight);
  Label1->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
  Label1->setFont(look::UiFont(11));
  Label1->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;").arg(look::kBarMuted.name()));

  setTabOrder(eID, ePWD);
  setTabOrder(ePWD, ePhone);
  setTabOrder(ePhone, eCTIServerIP);
  setTabOrder(eCTIServerIP, cbSound_Check);
  setTabOrder(cbSound_Check, eSoundFile);
  // The dialog starts folded, which also sets its first fixed size.
  setFoldedOut(false);
}

void TfrmLogin_PM62_Agent::FormCreate() {
  LoginForm prefill;
  // Only the ID and password are taken from the start file here. The remaining fields are filled
  // in FormShow.
  ApplyStartFile(ReadStartFile(StartFilePath()), prefill);
  eID->setText(prefill.id);
  ePWD->setText(prefill.password);
  // No test sound plays yet (the TestSound starts stopped).
}

void TfrmLogin_PM62_Agent::FormShow() {
  ReadSessionSettings(session_);
  // The trailing space keeps the right-aligned version from touching the label's edge.
  Label1->setText(session_.InstalledVersion + QLatin1Char(' '));
  // The current fields, including the start-file ID and password, go into ApplySavedLogin, which
  // merges the saved login with them before they are written back.
  LoginForm fields = form();
  ApplySavedLogin(session_, fields);
  setFields(fields);
  // A first start with no CTI server known (none saved, none from the site's defaults):
  // the settings panel is open and waits for the server's address.
  const bool firstStart = fields.serverIp.trimmed().isEmpty();
  setFoldedOut(firstStart);
  if (firstStart)
    eCTIServerIP->setFocus();
  else
    (eID->text().isEmpty() ? eID : ePWD)->setFocus();
  // The update companion is started only on the first show, and only when AutoUpdate is set.
  if (session_.AutoUpdate) startCompanion(QStringLiteral("agentupdate.exe"));
}

LoginForm TfrmLogin_PM62_Agent::form() const {
  LoginForm f;
  f.id = eID->text();
  f.password = ePWD->text();
  f.phone = ePhone->text();
  f.serverIp = eCTIServerIP->text();
  f.soundCheck = cbSound_Check->isChecked();
  f.soundFile = eSoundFile->text();
  return f;
}

void TfrmLogin_PM62_Agent::setFields(const LoginForm& f) {
  eID->setText(f.id);
  ePWD->setText(f.password);
  ePhone->setText(f.phone);
  eCTIServerIP->setText(f.serverIp);
  cbSound_Check->setChecked(f.soundCheck);
  eSoundFile->setText(f.soundFile);
  // Called explicitly, because setChecked with an unchanged value does not emit toggled.
  updateSoundControls();
}

void TfrmLogin_PM62_Agent::updateSoundControls() {
  const bool on = cbSound_Check->isChecked();
  eSoundFile->setEnabled(on);
  // Disabled hot spots are backed by the checkbox test in onHotSpot.
  HotSpotImage1->setHotSpotEnabled(kSearch, on);
  HotSpotImage1->setHotSpotEnabled(kListen, on);
}

void TfrmLogin_PM62_Agent::setFoldedOut(bool out) {
  foldedOut_ = out;
  // The fixed size changes the dialog's height. resizeEvent then stretches the face to match.
  setFixedSize(kWidth, out ? kUnfoldedHeight : kFoldedHeight);
  // The settings hot spot stays latched, drawn as pressed, while the panel is open.
  HotSpotImage1->setHotSpotLatched(kSetting, out);
}

void TfrmLogin_PM62_Agent::resizeEvent(QResizeEvent* event) {
  HotSpotImage1->setGeometry(rect());
  QDialog::resizeEvent(event);
}

void TfrmLogin_PM62_Agent::showEvent(QShowEvent* event) {
  // Centring comes after FormShow, because FormShow may unfold the dialog and change its height.
  if (!shownOnce_) {
    shownOnce_ = true;
    FormShow();
    if (const QScreen* s = screen()) {
      QRect placed = frameGeometry();
      placed.moveCenter(s->availableGeometry().center());
      move(placed.topLeft());
    }
  }
  QDialog::showEvent(event);
}

void TfrmLogin_PM62_Agent::keyPressEvent(QKeyEvent* event) {
  // Only "종료" cancels the login (it ends the program); Escape does nothing.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmLogin_PM62_Agent::onHotSpot(const QString& name) {
  if (name == kLogin) {
    bOKClick();
  } else if (name == kSetting) {
    bSettingClick();
  } else if (name == kSearch) {
    // Search and listen act only while the alert sound is checked.
    if (cbSound_Check->isChecked()) bFileSearchClick();
  } else if (name == kListen) {
    if (cbSound_Check->isChecked()) bFilePlayClick();
  } else if (name == kClose) {
    // Closing rejects the dialog, which is the only way to cancel since Escape is swallowed.
    reject();
  }
}

void TfrmLogin_PM62_Agent::bOKClick() {
  LoginHooks hooks;
  hooks.foldOutSettings = [this] { setFoldedOut(true); };
  // The wait cursor is pushed and popped as steps_ reports busy. Each call with true needs a
  // matching call with false, or the cursor stays.
  hooks.busy = [](bool on) {
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  hooks.stopTestSound = [this] {
    // A test sound still playing is released before login proceeds.
    if (testSound_->isPlaying()) testSound_->release();
  };
  // Only LoginResult::Ok closes the dialog. Any other result leaves it open for another try.
  if (steps_.bOKClick(form(), hooks) == LoginResult::Ok) accept();
}

void TfrmLogin_PM62_Agent::bSettingClick() { setFoldedOut(!foldedOut_); }

void TfrmLogin_PM62_Agent::bFileSearchClick() {
  // chooseFile_ defaults to chooseWithDialog. Cancelling returns nullopt, and the field is left
  // unchanged.
  const std::optional<QString> chosen = chooseFile_(this, programFolder_);
  if (!chosen) return;
  // An accepted dialog with no selected file yields an empty string and brings up the warning.
  if (chosen->isEmpty()) {
    prompts_.warning(QString(), QStringLiteral("Text 파일을 선택해 주세요"));
    return;
  }
  eSoundFile->setText(*chosen);
}

// One button both starts and stops playback, depending on TestSound's state.
void TfrmLogin_PM62_Agent::bFilePlayClick() { testSound_->playOrStop(eSoundFile->text()); }

void TfrmLogin_PM62_Agent::bPlayStopClick() { testSound_->stop(); }

void TfrmLogin_PM62_Agent::bRemoteClick() { startCompanion(QStringLiteral("remotehelp.exe")); }

void TfrmLogin_PM62_Agent::bMain_SettingClick() {
  // Nothing happens while no settings callback has been set.
  if (openSettings_) openSettings_();
}

void TfrmLogin_PM62_Agent::startCompanion(const QString& exeName) {
  RunLoginCompanion(programFolder_, exeName);
}

}  // namespace agentdesk
