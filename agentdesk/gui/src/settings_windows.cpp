/*
 * Opens the settings, log-view and bell-test windows on demand and keeps at most one of each, all
 * parented to the main window. Each open call reuses the stored pointer or builds the window, then
 * brings it to the front. The settings dialog gets callbacks into this same object, so its buttons
 * reuse the existing log-view and bell-test windows. Only the settings pointer is cleared when its
 * dialog finishes. The other two stay stored and are shown again on later calls.
 */
#include "agentdesk/gui/settings_windows.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "agentdesk/gui/bell_test_window.h"
#include "agentdesk/gui/log_view_window.h"
#include "agentdesk/gui/settings_dialog.h"

namespace agentdesk {
namespace {

// Showing alone would leave an already-open window behind others. Raising and activating bring it
// forward and give it focus.
void showInFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

// Aligns the centre of the window's client rectangle with the centre of the primary screen's
// usable area. With no primary screen, the window keeps its position.
void centreOnScreen(QWidget* window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window->move(screen->availableGeometry().center() - window->rect().center());
}

}  // namespace

// With the main window as QObject parent, this object is destroyed along with it.
SettingsWindows::SettingsWindows(Services services, QWidget* mainWindow)
    : QObject(mainWindow), s_(std::move(services)), mainWindow_(mainWindow) {}

TfrmSetting_PM62* SettingsWindows::settings() const { return settings_; }
TfrmPrg_LogView* SettingsWindows::logView() const { return logView_; }
TfrmBell_Test* SettingsWindows::bellTest() const { return bellTest_; }

TfrmSetting_PM62* SettingsWindows::openSettings() {
  if (settings_ == nullptr) {
    TfrmSetting_PM62::Actions actions;
    actions.showCallServer = s_.showCallServer;
    // These lambdas route through this object, so a second request from the dialog reshows the
    // same window instead of making another.
    actions.openBellTest = [this] { openBellTest(); };
    actions.openLogView = [this] { openLogView(); };
    actions.programFolder = s_.programFolder;
    actions.hotkeys = s_.hotkeys;
    settings_ = new TfrmSetting_PM62(*s_.session, *s_.prompts, std::move(actions), mainWindow_);
    // Closed means gone, even before the deferred delete has run.
    connect(settings_, &QDialog::finished, this, [this] { settings_ = nullptr; });
    // If another modal window is already up, a plain dialog would be blocked behind it. Making
    // this one application-modal puts it on top of the modal stack.
    if (QApplication::activeModalWidget() != nullptr)
      settings_->setWindowModality(Qt::ApplicationModal);
    centreOnScreen(settings_);
  }
  showInFront(settings_);
  return settings_;
}

TfrmPrg_LogView* SettingsWindows::openLogView() {
  if (logView_ == nullptr) {
    logView_ = new TfrmPrg_LogView(*s_.prompts, mainWindow_);
    centreOnScreen(logView_);
  }
  showInFront(logView_);
  return logView_;
}

TfrmBell_Test* SettingsWindows::openBellTest() {
  if (bellTest_ == nullptr)
    bellTest_ = new TfrmBell_Test(*s_.session, *s_.prompts, s_.bellPlayer, mainWindow_);
  showInFront(bellTest_);
  return bellTest_;
}

}  // namespace agentdesk
