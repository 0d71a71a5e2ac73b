/*
 * A fixed-size, always-on-top dialog for editing a consultation memo. The caller fills it with
 * setMemo and runs it. Save copies the editor's text into memoText_ and accepts. Cancel, or Escape
 * pressed inside the editor, rejects and leaves memoText_ untouched. The dialog's position is
 * computed once in the constructor by MemoWindowPlace, from callLogDiv, the main window's frame
 * and the available area of its screen.
 */
#include "agentdesk/gui/history/memo_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "agentdesk/core/history_rules.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "agentdesk/gui/memo_edit.h"
#include "common/widgets/look.h"

namespace agentdesk {

TfrmMemo_PM62::TfrmMemo_PM62(bool callLogDiv, const QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("상담 내역"));
  setFixedSize(kSize);
  setFont(look::UiFont(12));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look::kWork);
  setPalette(palette);

  Memo1_ = new MemoEdit(this);  // the apostrophe never enters the memo
  Memo1_->setGeometry(8, 8, kSize.width() - 16, 150);
  Memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1_->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px "
                     "solid %3; border-radius: 3px; }")
          .arg(look::kField.name(), look::kText.name(), look::kFieldBorder.name()));
  // The filter lets Escape typed in the editor close the dialog before the editor handles it; see
  // eventFilter.
  Memo1_->installEventFilter(this);

  bOK_ = ActionButton(QStringLiteral("저 장"), this, true);
  // The buttons are right-aligned in one row with an 8 px right margin. Cancel is 90 px wide at
  // width-98, and OK is 80 px wide with a 6 px gap to its left, at width-184.
  bOK_->setGeometry(kSize.width() - 8 - 90 - 6 - 80, 166, 80, 29);
  bCancel_ = ActionButton(QStringLiteral("취 소(ESC)"), this);
  bCancel_->setGeometry(kSize.width() - 8 - 90, 166, 90, 29);
  connect(bOK_, &QPushButton::clicked, this, &TfrmMemo_PM62::bOKClick);
  connect(bCancel_, &QPushButton::clicked, this, &QDialog::reject);

  // Without a main window the primary screen is used. With no screen, the area is an empty rect.
  // The main window's frame falls back to that area.
  const QScreen* screen =
      mainWindow != nullptr ? mainWindow->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  const QRect main = mainWindow != nullptr ? mainWindow->frameGeometry() : area;
  move(MemoWindowPlace(callLogDiv, main, area, kSize));
  Memo1_->setFocus();
}

void TfrmMemo_PM62::setMemo(const QString& text) {
  Memo1_->setPlainText(text);
  // The cursor goes to the end, so typing appends to the existing memo.
  Memo1_->moveCursor(QTextCursor::End);
}

void TfrmMemo_PM62::bOKClick() {
  memoText_ = Memo1_->toPlainText();
  accept();
}

bool TfrmMemo_PM62::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo1_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true consumes the key, so the editor never sees this Escape.
    if (key->key() == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace agentdesk
