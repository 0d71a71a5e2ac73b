#include "agentdesk/gui/dialogs/call_dialogs.h"

#include <QCoreApplication>
#include <QTimer>

#include "agentdesk/gui/dialogs/dial_info_windows.h"
#include "agentdesk/gui/dialogs/make_call_dialog.h"

namespace agentdesk {

CallDialogs::CallDialogs(Services services, QWidget* mainWindow)
    : QObject(mainWindow), s_(services), mainWindow_(mainWindow) {}

CallDialogs::~CallDialogs() = default;

bool CallDialogs::runMakeCallDialog() {
  if (makeCallDialog_ != nullptr) return false;  // one at a time
  // Made for each use and freed when it closes.
  auto* dialog = new TfrmMakeCall_PM62(
      {s_.desk, s_.session, s_.services, s_.makeCall, s_.dataModule, s_.log, s_.prompts},
      mainWindow_);
  makeCallDialog_ = dialog;
  QTimer::singleShot(0, dialog, [this, dialog] { emit dialogOpened(dialog); });
  const bool accepted = dialog->exec() == QDialog::Accepted;
  delete dialog;
  return accepted;
}

bool CallDialogs::runExtensionCallDialog() { return false; }

void CallDialogs::showClickToDial() {}

void CallDialogs::showDialInfo(bool smallBox, const QString& caption, const QString& number,
                               const QString& cid) {
  if (smallBox) {
    if (box_ == nullptr) box_ = new TfrmDialInfo_2_PM62(mainWindow_);
    box_->showCall(caption, number, cid);
  } else {
    if (strip_ == nullptr) strip_ = new TfrmDialInfo_PM62(*s_.makeCall, mainWindow_);
    strip_->showCall(caption, number, cid);
  }
}

void CallDialogs::processPendingEvents() { QCoreApplication::processEvents(); }

bool CallDialogs::closeDialInfoWindows(QString* error) {
  (void)error;
  if (strip_ != nullptr) strip_->hide();
  if (box_ != nullptr) box_->hide();
  return true;
}

void CallDialogs::continueClickToDial() {}

}  // namespace agentdesk
