// SettingsWindows: the main window's keeper of the settings dialog and the two windows
// it opens. There is at most one settings dialog: openSettings() creates it only when
// none is open, then shows it (not modally) and brings it to the front; the dialog frees
// itself when closed. The log viewer and the bell test are created at their first
// opening and live as long as the main window; closing them only hides them.
//
// The windows belong to the main window (they stay above it). A settings dialog opened
// while a modal window runs (the login, which also opens it) is modal itself, so that it
// takes the agent's input until it is closed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "agentdesk/data/agent_session.h"
#include "common/prompts.h"

class QWidget;

namespace agentdesk {

class HotkeyBindings;
class SoundPlayer;
class TfrmBell_Test;
class TfrmPrg_LogView;
class TfrmSetting_PM62;

class SettingsWindows final : public QObject {
  Q_OBJECT

 public:
  struct Services {
    AgentSession* session = nullptr;
    UserPrompts* prompts = nullptr;
    // "콜서버": shows the local command server's window (none: the button does nothing).
    std::function<void()> showCallServer;
    // The bell test's player (none: a Qt Multimedia player of its own).
    SoundPlayer* bellPlayer = nullptr;
    // Where remotehelp and faqview are: ProgramFolder() when empty.
    QString programFolder;
    // The hotkeys as held now, for the hot-key page (none: the page lists nothing).
    const HotkeyBindings* hotkeys = nullptr;
  };

  // `mainWindow` owns the windows and this keeper.
  SettingsWindows(Services services, QWidget* mainWindow);

  TfrmSetting_PM62* openSettings();
  TfrmPrg_LogView* openLogView();
  TfrmBell_Test* openBellTest();

  // The open settings dialog (nullptr when none) and the other two once created.
  TfrmSetting_PM62* settings() const;
  TfrmPrg_LogView* logView() const;
  TfrmBell_Test* bellTest() const;

 private:
  Services s_;
  QWidget* mainWindow_;
  QPointer<TfrmSetting_PM62> settings_;
  QPointer<TfrmPrg_LogView> logView_;
  QPointer<TfrmBell_Test> bellTest_;
};

}  // namespace agentdesk
