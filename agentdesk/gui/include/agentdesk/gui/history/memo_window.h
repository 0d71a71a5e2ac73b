// TfrmMemo_PM62: the memo window of the history grids' "M" buttons. A fixed dialog of
// 326 × 203 pixels of client area, always on top: the memo text with "저 장" and
// "취 소(ESC)". The opener sets the caption and the text, runs it modally and, when it
// ends with "저 장" (Accepted), reads memoText(). Esc cancels; an apostrophe typed into
// the memo is dropped, so a memo the agent writes never holds that character.
//
// It opens centred on the screen when the history is a window of its own (CALL_LOG_DIV),
// otherwise at its fixed place below the main window (history_rules.h MemoWindowPlace).
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace agentdesk {

class TfrmMemo_PM62 final : public QDialog {
  Q_OBJECT

 public:
  static constexpr QSize kSize{326, 203};

  // `mainWindow` is the window the fixed place is measured from.
  TfrmMemo_PM62(bool callLogDiv, const QWidget* mainWindow, QWidget* parent = nullptr);

  void setMemo(const QString& text);
  // The text saved with "저 장" (empty until then).
  QString memoText() const { return memoText_; }

  QPlainTextEdit* memo() const { return Memo1_; }
  QPushButton* saveButton() const { return bOK_; }
  QPushButton* cancelButton() const { return bCancel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void bOKClick();

  QPlainTextEdit* Memo1_ = nullptr;
  QPushButton* bOK_ = nullptr;
  QPushButton* bCancel_ = nullptr;
  QString memoText_;
};

}  // namespace agentdesk
