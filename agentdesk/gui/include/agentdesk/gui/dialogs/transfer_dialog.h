// TfrmCTITransfer_PM62: the transfer dialog ("호전환"). The agent passes the current call
// to another agent (the organisation chart), to a number typed in, or to a call-routing
// branch of the called service, and picks the caller ID the target sees from the
// company's services. The rules of the transfer itself are CallTransfer's; the dialog
// shows its buttons and closes when it says so. Modal, created for one transfer.
#pragma once

#include "agentdesk/data/db_connection.h"
#include "agentdesk/gui/dialogs/call_dialog_frame.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace agentdesk {

class AgentDesk;
class AgentDirectory;
class AgentTreeView;
class CallTransfer;
class ServicesPage;
class DeskLog;
class TMyCollection;
class TdmMySql_PM62;
class TimerFactory;
class UserPrompts;
struct AgentSession;

class TfrmCTITransfer_PM62 final : public CallDialogFrame {
  Q_OBJECT

 public:
  struct Services {
    AgentDesk* desk;
    AgentSession* session;
    const TMyCollection* services;  // the inbound services (the caller-ID list)
    TdmMySql_PM62* dataModule;
    AgentDirectory* dbAgents;  // the database's agents the CTI directory is merged with
    DeskLog* log;
    UserPrompts* prompts;
    TimerFactory* timers;
  };

  // The pages of the page control.
  enum Page { kAgentsPage = 0, kServicesPage = 1, kRoutingPage = 2 };

  TfrmCTITransfer_PM62(Services services, QWidget* mainWindow);
  ~TfrmCTITransfer_PM62() override;

  // For tests and the main window.
  CallTransfer& transfer() const { return *transfer_; }
  QLineEdit* phoneNumber() const { return ePhoneNum_; }
  QLineEdit* callerId() const { return eCID_; }
  QPushButton* transferButton() const { return bMakeCall_; }
  QPushButton* completeButton() const { return bTransferDone_; }
  QPushButton* takeBackButton() const { return bTransferRollback_; }
  QPushButton* refreshButton() const { return bRefresh_; }
  QTabWidget* pages() const { return pages_; }
  AgentTreeView* tree() const { return TreeView1_; }
  QTableWidget* serviceGrid() const;
  QLineEdit* serviceNameSearch() const;
  QLineEdit* serviceNoSearch() const;
  QTableWidget* branchGrid() const { return adsg_DBRout_; }
  QLabel* branchLabel() const { return GradientLabel4_; }
  bool routingPageVisible() const;

 protected:
  bool closeQuery() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void FormShow();
  void loadBranches();
  void chooseBranch(int row, bool setName);
  void refreshTree();
  void startTransfer();
  void showButtons();

  Services s_;
  DbConnection db_;
  CallTransfer* transfer_ = nullptr;
  QLineEdit* ePhoneNum_ = nullptr;
  QLineEdit* eCID_ = nullptr;
  QPushButton* bMakeCall_ = nullptr;
  QPushButton* bTransferDone_ = nullptr;
  QPushButton* bTransferRollback_ = nullptr;
  QTabWidget* pages_ = nullptr;
  AgentTreeView* TreeView1_ = nullptr;
  QPushButton* bRefresh_ = nullptr;
  ServicesPage* servicesPage_ = nullptr;  // adsg_CIDList with eServiceName and eServiceNo
  QLabel* GradientLabel4_ = nullptr;
  QTableWidget* adsg_DBRout_ = nullptr;
};

}  // namespace agentdesk
