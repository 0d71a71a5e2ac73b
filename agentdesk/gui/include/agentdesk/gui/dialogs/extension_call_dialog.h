// TfrmExtension_MakeCall_PM62: the extension-call dialog ("내선통화"), the organisation
// chart from which the agent calls a colleague's extension. It does not dial: accepting
// fills the outgoing-call state (the extension, with the agent's own extension as caller
// ID) and closes with OK; the make-call sequence then dials. For agents of level 6 the
// chart offers, over a colleague in a call, to hang that call up or to take it over.
// Modal, created for one use.
#pragma once

#include "agentdesk/gui/dialogs/call_dialog_frame.h"

class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace agentdesk {

class AgentDesk;
class AgentDirectory;
class AgentTreeView;
class SupervisorActions;
class TdmMySql_PM62;
class TimerFactory;
class UserPrompts;
struct AgentSession;

class TfrmExtension_MakeCall_PM62 final : public CallDialogFrame {
  Q_OBJECT

 public:
  struct Services {
    AgentDesk* desk;
    AgentSession* session;
    TdmMySql_PM62* dataModule;
    AgentDirectory* dbAgents;  // the database's agents the CTI directory is merged with
    UserPrompts* prompts;
    TimerFactory* timers;
  };

  static constexpr int kMaxNumberLength = 4;

  TfrmExtension_MakeCall_PM62(Services services, QWidget* mainWindow);
  ~TfrmExtension_MakeCall_PM62() override;

  // bMakeCall, Enter in the number and a double click on an agent: calls `number`.
  void callNumber(const QString& number);

  // For tests and the main window.
  QLineEdit* phoneNumber() const { return ePhoneNum_; }
  QPushButton* makeCallButton() const { return bMakeCall_; }
  QPushButton* refreshButton() const { return bRefresh_; }
  QTabWidget* pages() const { return pages_; }
  AgentTreeView* tree() const { return TreeView1_; }
  // The supervisor's menu (nullptr below level 6) and its two actions.
  QMenu* contextMenu() const { return PopupMenu1_; }
  QAction* forceHangupAction() const { return forceHangup_; }
  QAction* forcePickupAction() const { return forcePickup_; }
  SupervisorActions& supervisor() const { return *supervisor_; }

 protected:
  bool closeQuery() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void openContextMenu(const QPoint& position);

  Services s_;
  SupervisorActions* supervisor_ = nullptr;
  QLineEdit* ePhoneNum_ = nullptr;
  QPushButton* bMakeCall_ = nullptr;
  QTabWidget* pages_ = nullptr;
  AgentTreeView* TreeView1_ = nullptr;
  QPushButton* bRefresh_ = nullptr;
  QMenu* PopupMenu1_ = nullptr;
  QAction* forceHangup_ = nullptr;
  QAction* forcePickup_ = nullptr;
  // The agent the menu was opened over.
  QString menuName_;
  QString menuExtension_;
};

}  // namespace agentdesk
