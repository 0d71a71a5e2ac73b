// TfrmTelServer_PM62: the local command server's window ("콜서버 접속 정보"). It owns the
// server and shows, on the tab "접속 상태", one row per customer-management company with
// its connection status, and on the tab "로그" the server's log lines while "로그 보기"
// is checked. Closing it only hides it: the server keeps serving until the window is
// destroyed with the main window that owns it.
#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QTabWidget;
class QTableWidget;

namespace agentdesk {

class CrmCompanyTable;

namespace crm {
class LocalCommandServer;
}

class TfrmTelServer_PM62 final : public QWidget {
  Q_OBJECT

 public:
  // The grid is filled from `companies` (their loaded status) now. `server` may be null;
  // its log lines and status changes reach this window on the user-interface thread.
  TfrmTelServer_PM62(const CrmCompanyTable& companies,
                     std::unique_ptr<crm::LocalCommandServer> server, QWidget* mainWindow);
  ~TfrmTelServer_PM62() override;  // stops the server first

  crm::LocalCommandServer* server() const { return server_.get(); }

  // The list's part of the server's log: shown only while the window shows and "로그
  // 보기" is checked, newest first, the list emptied once it holds more than 500 lines.
  void ShowLogView(const QString& line);
  // The first company with `code` shows "연결 중" (blue) for "CONNECT", otherwise "미연결"
  // (red).
  void Ping_Status(const QString& code, const QString& status);
  // The server could not listen: the text goes to the top of the log list, stamped, whether
  // or not the window shows and "로그 보기" is checked.
  void showUnavailable(const QString& text);

  // While the desk's link to the CTI server is down (and it reconnects), a line above the
  // tabs says so: the programs' requests are answered "01" meanwhile.
  void showServerLink(bool up);

  QTabWidget* pages() const { return PageControl1_; }
  QTableWidget* grid() const { return sgClientList_; }
  QCheckBox* logCheck() const { return cbLogView_; }
  QListWidget* logList() const { return lbListView_pm62_; }
  QLabel* serverLinkLine() const { return lbServerLink_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setStatusCell(int row, const QString& status);

  std::unique_ptr<crm::LocalCommandServer> server_;
  QLabel* lbServerLink_ = nullptr;
  QTabWidget* PageControl1_ = nullptr;
  QTableWidget* sgClientList_ = nullptr;
  QCheckBox* cbLogView_ = nullptr;
  QListWidget* lbListView_pm62_ = nullptr;
  bool centred_ = false;
};

}  // namespace agentdesk
