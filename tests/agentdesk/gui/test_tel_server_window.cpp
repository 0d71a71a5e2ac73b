// The local command server's window: its shape, the companies' status following real
// connections, the log list's rules, and that closing it leaves the server serving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>

#include "agentdesk/core/window_messages.h"
#include "agentdesk/crm/local_command_server.h"
#include "agentdesk/data/agent_session.h"
#include "agentdesk/gui/tel_server_window.h"
#include "command_client.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

using crm::Client;
using crm::Frame;
using crm::Reply;

// Each test gets two companies that both start at the same status text, plus a window that owns a
// server listening on loopback, so the window and the tests' clients talk to a real socket.
class TelServerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    companies.add({QStringLiteral("A001"), QStringLiteral("테스트"), 0, QStringLiteral("미연결")});
    companies.add({QStringLiteral("B002"), QStringLiteral("둘째"), 0, QStringLiteral("미연결")});
    auto server = std::make_unique<crm::LocalCommandServer>(companies, bridge, [] { return 3; });
    // Port 0 lets the system pick a free port, which tests read back through
    // window->server()->port(); a failed listen stops the test here.
    ASSERT_TRUE(server->listen(QStringLiteral("127.0.0.1"), 0));
    // The window takes ownership of the server and is parented to mainWindow while staying a
    // separate top-level window, as the first test checks.
    window = std::make_unique<TfrmTelServer_PM62>(companies, std::move(server), &mainWindow);
  }

  // One pass over pending events; PumpUntil and Client::read take it so that socket and
  // queued-signal events get processed while they wait.
  static void pump() { QApplication::processEvents(); }
  // Column 2 is the status column, the one whose header is empty.
  QTableWidgetItem* status(int row) const { return window->grid()->item(row, 2); }
  // Waits through PumpUntil instead of reading once, because a status change only lands after the
  // server's events have been processed.
  bool shows(int row, const char* text) {
    return crm::PumpUntil(pump, [&] { return status(row)->text() == QString::fromUtf8(text); });
  }

  MessageBridge bridge;
  CrmCompanyTable companies;
  QWidget mainWindow;
  // Declared after mainWindow so it is destroyed first; a child QWidget deleted first leaves its
  // parent's child list, so mainWindow does not delete it a second time.
  std::unique_ptr<TfrmTelServer_PM62> window;
};

TEST_F(TelServerWindow, ShapeAndTheCompaniesAsLoaded) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("콜서버 접속 정보"));
  EXPECT_EQ(window->size(), QSize(396, 316));
  EXPECT_EQ(window->parentWidget(), &mainWindow);
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window->windowFlags() &
               (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  ASSERT_EQ(window->pages()->count(), 2);
  EXPECT_EQ(window->pages()->tabText(0), QStringLiteral("접속 상태"));
  EXPECT_EQ(window->pages()->tabText(1), QStringLiteral("로그"));

  QTableWidget* grid = window->grid();
  const struct {
    const char* header;
    int width;
  } columns[] = {{"업체코드", 89}, {"업체명", 166}, {"", 112}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(grid->horizontalHeaderItem(c)->text(), QString::fromUtf8(columns[c].header));
    EXPECT_EQ(grid->columnWidth(c), columns[c].width) << c;
  }
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("B002"));
  EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("둘째"));
  // Both rows start with the text given at load, in the danger colour and bold.
  for (int row : {0, 1}) {
    EXPECT_EQ(status(row)->text(), QStringLiteral("미연결"));
    EXPECT_EQ(status(row)->foreground().color(), look::kDanger);
    EXPECT_TRUE(status(row)->font().bold());
  }
  EXPECT_EQ(window->logCheck()->text(), QStringLiteral("로그 보기"));
  EXPECT_FALSE(window->logCheck()->isChecked());
  EXPECT_EQ(window->logList()->objectName(), QStringLiteral("lbListView_pm62"));

  // A line over the tabs only while the desk reconnects to the CTI server.
  window->show();
  // The line stays hidden until showServerLink(false) is called, and showServerLink(true) hides it
  // again.
  EXPECT_FALSE(window->serverLinkLine()->isVisible());
  window->showServerLink(false);
  EXPECT_TRUE(window->serverLinkLine()->isVisible());
  EXPECT_EQ(window->serverLinkLine()->text(), QStringLiteral("CTI 서버 재접속 중"));
  EXPECT_EQ(window->serverLinkLine()->palette().color(QPalette::WindowText), look::kDanger);
  window->showServerLink(true);
  EXPECT_FALSE(window->serverLinkLine()->isVisible());
}

TEST_F(TelServerWindow, AProgramsRequestsShowItConnectedUntilItLeaves) {
  {
    Client c(window->server()->port());
    const QByteArray ping = Frame("9000", "B002");
    c.send(ping);
    EXPECT_EQ(c.read(79, pump), Reply(ping, "9000", "00"));
    // Row 1 is B002, the company code carried in the frame; row 0 has to stay unchanged.
    ASSERT_TRUE(shows(1, "연결 중"));
    EXPECT_EQ(status(1)->foreground().color(), look::kAccent);
    EXPECT_TRUE(status(1)->font().bold());
    EXPECT_EQ(status(0)->text(), QStringLiteral("미연결"));
  }
  // Once the client has gone, the row falls back to its loaded text and colour.
  ASSERT_TRUE(shows(1, "미연결"));
  EXPECT_EQ(status(1)->foreground().color(), look::kDanger);
}

TEST_F(TelServerWindow, TheLogListTakesLinesOnlyWhileShownAndChecked) {
  // Lines sent while the window is hidden, or shown but unchecked, are dropped rather than kept
  // for later.
  window->ShowLogView(QStringLiteral("hidden"));
  window->show();
  window->ShowLogView(QStringLiteral("unchecked"));
  EXPECT_EQ(window->logList()->count(), 0);

  window->logCheck()->setChecked(true);
  window->ShowLogView(QStringLiteral("first"));
  window->ShowLogView(QStringLiteral("second"));
  ASSERT_EQ(window->logList()->count(), 2);
  // Each new line is inserted at index 0.
  EXPECT_EQ(window->logList()->item(0)->text(), QStringLiteral("second")) << "newest on top";

  // Adds 499 lines to the two already there, giving 501.
  for (int i = 2; i < 501; ++i) window->ShowLogView(QString::number(i));
  EXPECT_EQ(window->logList()->count(), 501);
  // With 501 lines, more than 500, the list is emptied before this line is added, so it holds 1.
  window->ShowLogView(QStringLiteral("after 501"));
  ASSERT_EQ(window->logList()->count(), 1) << "emptied once it held more than 500";
  EXPECT_EQ(window->logList()->item(0)->text(), QStringLiteral("after 501"));

  // The server's own lines arrive through the queued signal.
  Client c(window->server()->port());
  // The connection alone logs a line, which reaches the list only once queued events are pumped.
  ASSERT_TRUE(crm::PumpUntil(pump, [&] {
    return window->logList()->item(0)->text().endsWith(
        QStringLiteral("CNT(0) 연결 from \"127.0.0.1\""));
  }));
}

TEST_F(TelServerWindow, ClosingHidesTheWindowAndTheServerKeepsServing) {
  window->show();
  // close() succeeds but only hides; the window and the server it owns stay alive.
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  Client c(window->server()->port());
  const QByteArray ping = Frame("9000");
  c.send(ping);
  EXPECT_EQ(c.read(79, pump), Reply(ping, "9000", "00"));
  // This frame carries no company code, and the test expects row 0 to show as connected.
  EXPECT_TRUE(shows(0, "연결 중"));
}

// A second desktop on the same PC: its server cannot listen on the port the first one
// holds, and its window says so at the top of the log list, though hidden and unchecked.
TEST_F(TelServerWindow, ASecondDesktopOnThePortShowsThatItsServerIsUnavailable) {
  auto second = std::make_unique<crm::LocalCommandServer>(companies, bridge, [] { return 3; });
  QStringList texts;
  QObject::connect(second.get(), &crm::LocalCommandServer::unavailable,
                   [&](const QString& text) { texts << text; });
  // Listening on the port the fixture's server already holds fails.
  EXPECT_FALSE(second->listen(QStringLiteral("127.0.0.1"), window->server()->port()));
  TfrmTelServer_PM62 secondWindow(companies, std::move(second), &mainWindow);
  // The unavailable line reaches the list even though this window was never shown and its box is
  // unchecked.
  ASSERT_TRUE(crm::PumpUntil(pump, [&] { return secondWindow.logList()->count() > 0; }));
  // Extra passes give any duplicate delivery time to arrive before the count is checked.
  for (int i = 0; i < 20; ++i) pump();
  ASSERT_EQ(secondWindow.logList()->count(), 1);
  EXPECT_TRUE(secondWindow.logList()->item(0)->text().endsWith(
      QStringLiteral("] 콜서버 포트 사용 중 - 고객관리 프로그램 연결 불가")))
      << secondWindow.logList()->item(0)->text().toStdString();
  EXPECT_FALSE(secondWindow.isVisible());
  EXPECT_FALSE(secondWindow.logCheck()->isChecked());
  // Once, for the message panel.
  EXPECT_EQ(texts,
            QStringList{QStringLiteral("콜서버 포트 사용 중 - 고객관리 프로그램 연결 불가")});
  // The fixture's window, hidden and unchecked, got no line.
  EXPECT_EQ(window->logList()->count(), 0) << "the first desktop's server is unaffected";
}

}  // namespace
}  // namespace agentdesk
