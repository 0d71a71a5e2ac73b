/*
 * Owns the history main window and puts the three log windows on its tab pages. showHistoryWindow
 * creates the main window the first time it is needed. That window's first show calls createOn,
 * which places the call, customer and missed-call log windows on its pages through placeOn and
 * then emits windowsCreated. services_.history points at this object's shared_, so every log
 * window is given the same shared history state. resetPeriods and closeHistoryWindow go through
 * guarded pointers and skip any window that is null.
 */
#include "agentdesk/gui/history/history_windows.h"

#include <QVBoxLayout>

#include "agentdesk/gui/history/main_log_window.h"

namespace agentdesk {
namespace {

// Puts `window` on `page`, filling it, in place of a history window the page held.
template <typename Window>
Window* placeOn(QWidget* page, Window* window) {
  // Any other kind of layout, or none, is replaced by a zero-margin vertical one, so the window
  // fills the whole page.
  auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
  if (layout == nullptr) {
    delete page->layout();
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  // The new window was built with `page` as its parent, so it is a direct child too and must not
  // be deleted. Any earlier log window is removed, so a second createOn on the same page replaces
  // windows instead of stacking them.
  for (HistoryLogWindow* former :
       page->findChildren<HistoryLogWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (former != window) delete former;
  }
  layout->addWidget(window);
  // FormShow runs before the window becomes visible, so it is set up when it first appears.
  window->FormShow();
  window->setEnabled(true);
  window->show();
  return window;
}

}  // namespace

HistoryWindows::HistoryWindows(HistoryServices services, QObject* parent)
    : QObject(parent), services_(services) {
  // This points into this object, so HistoryWindows must outlive every window given services_.
  services_.history = &shared_;
}

// The history window's parent is a widget rather than this object, so it is deleted here and does
// not outlive it. data() is null if it is already gone, and deleting null does nothing.
HistoryWindows::~HistoryWindows() { delete historyWindow_.data(); }

void HistoryWindows::createOn(QWidget* callLogPage, QWidget* customerLogPage,
                              QWidget* missCallLogPage) {
  callLog_ = placeOn(callLogPage, new TfrmCall_Log_PM62(services_, callLogPage));
  customerLog_ = placeOn(customerLogPage, new TfrmCustomer_Log_PM62(services_, customerLogPage));
  missCallLog_ = placeOn(missCallLogPage, new TfrmMissCall_Log_PM62(services_, missCallLogPage));
  emit windowsCreated();
}

void HistoryWindows::resetPeriods() {
  for (HistoryLogWindow* window : std::initializer_list<HistoryLogWindow*>{
           callLog_.data(), customerLog_.data(), missCallLog_.data()}) {
    if (window != nullptr) window->resetPeriod();
  }
}

void HistoryWindows::showHistoryWindow() {
  // With no widget parent, the cast yields null and the window is a top-level window of its own.
  if (!historyWindow_) {
    // A Qt::Window with its owner: a taskbar entry of its own, freed with the owner.
    historyWindow_ = new TfrmMainLog_PM62(*this, qobject_cast<QWidget*>(parent()));
  }
  TfrmMainLog_PM62* window = historyWindow_.data();
  // A minimized window is restored; a plain show() would leave it minimized. raise and
  // activateWindow then bring it to the front.
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  window->raise();
  window->activateWindow();
}

TfrmMainLog_PM62* HistoryWindows::historyWindow() const { return historyWindow_.data(); }

void HistoryWindows::closeHistoryWindow() {
  // Does nothing when the window was never opened or has already been destroyed.
  if (historyWindow_) historyWindow_->close();
}

}  // namespace agentdesk
