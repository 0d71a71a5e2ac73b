/*
 * Opens and tracks the call windows for the main window: modal make-call, extension-call and
 * transfer dialogs, the click-to-dial window, the two dial-info windows, the ring popup and an
 * external map viewer. Each modal dialog is created per use, announced through dialogOpened once
 * its event loop runs, and deleted after exec returns. The click-to-dial and dial-info windows are
 * created on first use and reused. A TransferSequence brackets each transfer dialog, and its
 * busyCursor signal drives the application's wait cursor.
 */
#include "agentdesk/gui/dialogs/call_dialogs.h"

#include <QApplication>
#include <QTimer>

#include "agentdesk/core/call_transfer.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/gui/dialogs/extension_call_dialog.h"
#include "agentdesk/gui/dialogs/transfer_dialog.h"
#include "common/process_helpers.h"

#include "agentdesk/gui/dialogs/dial_info_windows.h"
#include "agentdesk/gui/dialogs/make_call_dialog.h"

namespace agentdesk {

CallDialogs::CallDialogs(Services services, QWidget* mainWindow)
    : QObject(mainWindow), s_(services), mainWindow_(mainWindow) {
  transfer_ =
      new TransferSequence(*s_.desk, *s_.session, *s_.prompts, *s_.dataModule, *s_.timers, this);
  // Override cursors stack, so each "on" must be matched by an "off" to get the normal cursor
  // back.
  connect(transfer_, &TransferSequence::busyCursor, this, [](bool on) {
    if (on) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  });
}

CallDialogs::~CallDialogs() = default;

bool CallDialogs::runMakeCallDialog() {
  if (makeCallDialog_ != nullptr) return false;  // one at a time
  // Made for each use and freed when it closes.
  auto* dialog = new TfrmMakeCall_PM62(
      {s_.desk, s_.session, s_.services, s_.makeCall, s_.dataModule, s_.log, s_.prompts},
      mainWindow_);
  makeCallDialog_ = dialog;
  // The zero-delay timer fires inside exec's event loop, after the dialog is shown. Because the
  // dialog is the context object, the call is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, dialog, [this, dialog] { emit dialogOpened(dialog); });
  const bool accepted = dialog->exec() == QDialog::Accepted;
  delete dialog;
  return accepted;
}

bool CallDialogs::runExtensionCallDialog() {
  auto* dialog = new TfrmExtension_MakeCall_PM62(
      {s_.desk, s_.session, s_.dataModule, s_.dbAgents, s_.prompts, s_.timers}, mainWindow_);
  QTimer::singleShot(0, dialog, [this, dialog] { emit dialogOpened(dialog); });
  const bool accepted = dialog->exec() == QDialog::Accepted;
  delete dialog;
  return accepted;
}

void CallDialogs::runTransfer() {
  // While recovering, nothing is opened and neither transfer step runs.
  if (s_.desk->refusedWhileRecovering()) return;
  transfer_->beforeTransferDialog();
  auto* dialog = new TfrmCTITransfer_PM62(
      {s_.desk, s_.session, s_.services, s_.dataModule, s_.dbAgents, s_.log, s_.prompts, s_.timers},
      mainWindow_);
  QTimer::singleShot(0, dialog, [this, dialog] { emit dialogOpened(dialog); });
  dialog->exec();
  delete dialog;
  // Runs after the dialog closes, whatever its result.
  transfer_->afterTransferDialog();
}

void CallDialogs::showClickToDial() {
  if (clickToDial_ == nullptr) {
    clickToDial_ = new TfrmMakeCall_C2D(*s_.desk, *s_.session, *s_.makeCall, *s_.log, *s_.prompts,
                                        *s_.timers, mainWindow_);
  }
  clickToDial_->show();
  clickToDial_->raise();
}

void CallDialogs::showDialInfo(bool smallBox, const QString& caption, const QString& number,
                               const QString& cid) {
  if (smallBox) {
    // smallBox picks the box window, otherwise the strip is used; each is made once and then
    // reused.
    if (box_ == nullptr) box_ = new TfrmDialInfo_2_PM62(mainWindow_);
    box_->showCall(caption, number, cid);
  } else {
    if (strip_ == nullptr) strip_ = new TfrmDialInfo_PM62(*s_.makeCall, mainWindow_);
    strip_->showCall(caption, number, cid);
  }
}

void CallDialogs::processPendingEvents() { QApplication::processEvents(); }

bool CallDialogs::closeDialInfoWindows() {
  // The windows are only hidden, so showDialInfo can reuse them; the result is always true.
  if (strip_ != nullptr) strip_->hide();
  if (box_ != nullptr) box_->hide();
  return true;
}

void CallDialogs::continueClickToDial() {
  if (clickToDial_ != nullptr) clickToDial_->clickToDial().rearmAfterHangup();
}

// Making the window cannot fail short of memory.
bool CallDialogs::showRingPopup(const CurrentCall& call) {
  auto* popup = new TfrmRingPopup_PM62(
      {s_.desk, s_.session, s_.log, s_.prompts, s_.dataModule, s_.clock,
       [this](const QByteArray& record) { return forward_ && forward_(record); }},
      call, mainWindow_);
  ringPopup_ = popup;  // an earlier popup stays open
  popup->show();
  popup->raise();
  return true;
}

int CallDialogs::closeRingPopup() {
  // Returns 1 when the popup was asked to close, otherwise 0.
  if (ringPopup_ == nullptr) return 0;
  // A memo the agent typed and did not save is not thrown away by the call's end.
  if (ringPopup_->memoUnsaved()) return 0;
  ringPopup_->close();
  return 1;
}

void CallDialogs::showCallPopupAgain() {
  const CurrentCall& call = s_.desk->call();
  // A popup needs both a call id and a caller number.
  if (call.CallID.isEmpty() || call.ANI.isEmpty()) return;
  s_.desk->popupOpening();
  if (!showRingPopup(call)) {
    s_.log->AddLog(QStringLiteral("[EVENT]Popup CREATE ERROR..!!!!"));
    return;
  }
  s_.desk->lookUpPopup();
}

void CallDialogs::startMapWindow(const QString& argument) {
  RunExeFile(ProgramFolder(), QStringLiteral("locview.exe"), argument, QStringLiteral("MULTI"));
}

void CallDialogs::endMapWindows() { prTerminateExeFile(QStringLiteral("locview.exe")); }

}  // namespace agentdesk
