// The history windows on the offscreen platform against the database of the pm62db
// fixture: the seeded calls of DEMO01 in the three grids with their columns, numbers and
// filters; the memo written through the grid and the block list (on a company of the
// test's own, whose rows no other test reads); the row limit and the large-result
// question; and, with the real control against the simulator, the "T" button's call,
// the recording buttons and the guard during a call.
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/call_dialogs.h"
#include "agentdesk/gui/history/history_log_windows.h"
#include "agentdesk/gui/history/history_windows.h"
#include "agentdesk/gui/history/main_log_window.h"
#include "agentdesk/gui/history/memo_window.h"
#include "agentdesk/gui/main_window.h"
#include "db_test_support.h"
#include "desk_fixture.h"
#include "desk_probe.h"
#include "registry_fixture.h"

using namespace agentdesk;
using Cell = HistoryLogWindow::Cell;

namespace {

// The desktop's clock, set by the test.
class SetClock final : public Clock {
 public:
  // The fixed time replaces the desktop's clock, so the windows see the time that SetUp chose.
  QDateTime now() const override { return now_; }
  void set(const QDateTime& now) { now_ = now; }

 private:
  QDateTime now_;
};

// A company of the test process's own, so that no other test's rows show in its searches:
// two groups (and the administrators' group, which the filter skips), four agents, two
// services and calls of the last four days; removed again at the end. `tag` tells the
// companies of one program apart; an explicit `id` takes a fixed company (the one whose
// group filter is locked).
//
//   call  day  time   type result code  caller       dnis        service   agent group memo
//   5002  0    11:00  out  1      -     15990000     01066667777 15990000  AG01  G1
//   5001  0    10:00  in   1      -     01044445555  0270005000  15990000  AG01  G1    첫 메모
//   5003  0    09:00  in   1      -     0311112222   0270005000  15990000  AG02  G1    주문 문의
//   5005  -1   16:00  in   3      MC0   01088889999  0270006000  15991000  AG08  G2    콜백 필요
//   5004  -1   15:00  in   1      -     01077778888  0270009999  (none)    AG01  G1
//   5007  -2   11:00  in   2      MC1   0212345678   0270005000  15990000  -     G2
//   5006  -2   10:00  in   2      MC2   0519876543   0270005000  15990000  -     G2
//   5008  -3   10:00  out  1      -     15991000     0425551234  15991000  AG08  G2    주문 변경
class HistoryTestCompany {
 public:
  // The process id keeps companies from parallel test processes apart. For example, tag "W" in
  // process 4321 gives "HWW4321". A non-empty fixedId is used exactly as given.
  explicit HistoryTestCompany(const char* tag, QString fixedId = {})
      : id(fixedId.isEmpty() ? QStringLiteral("HW%1%2").arg(QLatin1String(tag)).arg(::getpid())
                             : fixedId) {
    // Rows left under the same id by an earlier run are deleted before the seed, so every test
    // starts from exactly the table above.
    remove();
    run("INSERT INTO cti_group_list (comp_id, group_id, group_name) VALUES "
        "(:comp, 'G1', '일반팀'), (:comp, 'G2', '특수팀'), (:comp, 'administrators', '관리자')");
    run("INSERT INTO cti_agent_list (comp_id, agent_id, agent_name, group_id, ext_no) VALUES "
        "(:comp, 'AG01', '김민준', 'G1', '2001'), (:comp, 'AG02', '이서연', 'G1', '2002'), "
        "(:comp, 'AG08', '오세훈', 'G2', '2008'), (:comp, 'AG09', '윤하늘', 'G2', '2009')");
    run("INSERT INTO tb_buz_contact_info (comp_id, service_no, buz_name, dnis_no) VALUES "
        "(:comp, '15990000', '시험상담', '0270005000'), (:comp, '15991000', '주문상담', "
        "'0270006000')");
    // Each day is relative to CURDATE, so the rows fall on the same days relative to today on
    // every run. Call 5004 has an empty service_no, and agent_id is empty for 5006 and 5007.
    run("INSERT INTO cti_call_log (comp_id, call_no, service_in_time, call_type, call_result, "
        "call_detail_code, caller_id, dnis_id, service_no, agent_id, group_id, con_memo) VALUES "
        "(:comp, 5002, TIMESTAMP(CURDATE(), '11:00:00'), '2', '1', NULL, '15990000', "
        "'01066667777', '15990000', 'AG01', 'G1', ''), "
        "(:comp, 5001, TIMESTAMP(CURDATE(), '10:00:00'), '1', '1', NULL, '01044445555', "
        "'0270005000', '15990000', 'AG01', 'G1', '첫 메모'), "
        "(:comp, 5003, TIMESTAMP(CURDATE(), '09:00:00'), '1', '1', NULL, '0311112222', "
        "'0270005000', '15990000', 'AG02', 'G1', '주문 문의'), "
        "(:comp, 5005, TIMESTAMP(CURDATE() - INTERVAL 1 DAY, '16:00:00'), '1', '3', 'MC0', "
        "'01088889999', '0270006000', '15991000', 'AG08', 'G2', '콜백 필요'), "
        "(:comp, 5004, TIMESTAMP(CURDATE() - INTERVAL 1 DAY, '15:00:00'), '1', '1', NULL, "
        "'01077778888', '0270009999', '', 'AG01', 'G1', ''), "
        "(:comp, 5007, TIMESTAMP(CURDATE() - INTERVAL 2 DAY, '11:00:00'), '1', '2', 'MC1', "
        "'0212345678', '0270005000', '15990000', '', 'G2', ''), "
        "(:comp, 5006, TIMESTAMP(CURDATE() - INTERVAL 2 DAY, '10:00:00'), '1', '2', 'MC2', "
        "'0519876543', '0270005000', '15990000', '', 'G2', ''), "
        "(:comp, 5008, TIMESTAMP(CURDATE() - INTERVAL 3 DAY, '10:00:00'), '2', '1', NULL, "
        "'15991000', '0425551234', '15991000', 'AG08', 'G2', '주문 변경')");
  }
  // The destructor deletes the rows again. Copying is deleted because a copy would delete the rows
  // of the original when it is destroyed.
  ~HistoryTestCompany() { remove(); }
  HistoryTestCompany(const HistoryTestCompany&) = delete;
  HistoryTestCompany& operator=(const HistoryTestCompany&) = delete;

  QString memoOf(int callNo) const {
    const auto rows = testQuery(
        "SELECT con_memo FROM cti_call_log WHERE comp_id = :comp AND call_no = :no", "con_memo",
        {{QStringLiteral("comp"), id}, {QStringLiteral("no"), qint64{callNo}}});
    return rows.isEmpty() ? QStringLiteral("<none>") : rows.at(0).at(0);
  }
  // One entry per blocked row, in the order ani, dnis, agent.
  QVector<QStringList> blocked() const {
    return testQuery("SELECT ani_num, dnis_num, agent_id FROM cti_black_list WHERE comp_id = :comp",
                     "ani_num, dnis_num, agent_id", {{QStringLiteral("comp"), id}});
  }
  // Only the :comp parameter is bound, and no columns are read back.
  void run(const char* sql) const { testQuery(sql, "", {{QStringLiteral("comp"), id}}); }

  const QString id;

 private:
  // All five tables are cleared for this comp_id, including the block list that the tests write.
  void remove() const {
    for (const char* table : {"cti_call_log", "cti_black_list", "cti_group_list", "cti_agent_list",
                              "tb_buz_contact_info"}) {
      const QByteArray sql = QByteArray("DELETE FROM ") + table + " WHERE comp_id = :comp";
      testQuery(sql.constData(), "", {{QStringLiteral("comp"), id}});
    }
  }
};

// Types `text` as the agent does: Latin characters as key presses, Korean as the input
// method hands it over (a committed string).
void type(QWidget* widget, const QString& text) {
  // Each run of non-ASCII characters is gathered up and sent as one committed string before the
  // next ASCII key, and again at the end. "재통화 it's 완료" becomes a commit of "재통화", seven key
  // clicks, then a commit of "완료".
  QString korean;
  auto commit = [&] {
    if (korean.isEmpty()) return;
    QInputMethodEvent event;
    event.setCommitString(korean);
    QCoreApplication::sendEvent(widget, &event);
    korean.clear();
  };
  for (const QChar c : text) {
    // Any character below 0x80 converts to Latin-1 without loss. The two UTF-16 halves of an emoji
    // are both at or above 0x80, so they go into the same commit.
    if (c.unicode() < 0x80) {
      commit();
      QTest::keyClick(widget, c.toLatin1());
    } else {
      korean += c;
    }
  }
  commit();
}

// What a test reads off a window.
QStringList columnTexts(const HistoryLogWindow& window, Cell cell) {
  QStringList texts;
  const int column = window.columnOf(cell);
  for (int r = 0; r < window.grid()->rowCount(); ++r) {
    const QTableWidgetItem* item = window.grid()->item(r, column);
    texts << (item != nullptr ? item->text() : QString());
  }
  return texts;
}
QStringList headers(const HistoryLogWindow& window) {
  QStringList texts;
  for (int c = 0; c < window.grid()->columnCount(); ++c)
    texts << window.grid()->horizontalHeaderItem(c)->text();
  return texts;
}
QStringList entries(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}
// Returns -1 when the call number is not in the grid, so callers assert the row is non-negative.
int rowOfCall(const HistoryLogWindow& window, const QString& callNo) {
  return static_cast<int>(columnTexts(window, Cell::CallNo).indexOf(callNo));
}
// A left click on the button of a cell, as the agent makes it; its action runs from the
// event loop.
void clickButton(HistoryLogWindow& window, int row, Cell cell) {
  const int column = window.columnOf(cell);
  const QRect button = window.buttonRect(row, column);
  ASSERT_FALSE(button.isEmpty()) << "row " << row << " column " << column;
  QTest::mouseClick(window.grid()->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
  // The button's action is run from the event loop, so the events are processed before the caller
  // checks anything.
  QCoreApplication::processEvents();
}
// Answers the next memo window of `window` with `answer`.
void answerMemo(HistoryLogWindow& window, std::function<void(TfrmMemo_PM62*)> answer) {
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(&window, &HistoryLogWindow::memoWindowOpened,
                                 [connection, answer](TfrmMemo_PM62* memo) {
                                   QObject::disconnect(*connection);
                                   answer(memo);
                                 });
}

// The windows against the database only, on a company of the test's own; the control
// stays unconnected.
class HistoryWindowsTest : public RegistryFixture {
 protected:
  // REQUIRE_TEST_DB runs after the registry setup but before any row is written. The company
  // exists before useCompany opens the data module on it, and the desk exists before makeCall.
  void SetUp() override {
    RegistryFixture::SetUp();
    REQUIRE_TEST_DB();
    company = std::make_unique<HistoryTestCompany>("W");
    const DbSettings db = testDbSettings();
    session.DBHost = db.host;
    session.DBPort = db.port;
    session.AgentID = QStringLiteral("AG01");
    session.GroupID = QStringLiteral("G1");
    session.ExtensionNo = QStringLiteral("2001");
    useCompany(company->id);
    deskLog.setScreenLogOn(true);
    desk = std::make_unique<AgentDesk>(control, session, services, deskLog, prompts, timers);
    // The desk is put in the waiting state once here, for every test in this fixture.
    DeskProbe::setAgentState(*desk, state::kWaiting);
    makeCall = std::make_unique<MakeCallSequence>(*desk, session, deskLog, prompts);
    clock.set(QDateTime(QDate::currentDate(), QTime(12, 0)));
  }

  // The company the data module and the searches use.
  void useCompany(const QString& id) {
    session.CompanyID = id;
    dataModule.DatabaseOpen(session);
  }
  // The services are pointers to fixture members, so every window must be gone before the fixture
  // is.
  HistoryServices historyServices() {
    return {desk.get(), &session, &prompts, &dataModule, makeCall.get(), &history, &clock};
  }
  // Each window gets the same size and has FormShow run before it is shown. The tests read the
  // form's defaults right after open returns.
  template <typename Window>
  std::unique_ptr<Window> open() {
    auto window = std::make_unique<Window>(historyServices());
    window->resize(704, 440);
    window->FormShow();
    window->show();
    return window;
  }
  // Only the start date changes; the end date keeps whatever the form had, which is today by
  // default.
  static void search(HistoryLogWindow& window, const QDate& start) {
    window.startDate()->setDate(start);
    QTest::mouseClick(window.searchButton(), Qt::LeftButton);
  }

  std::unique_ptr<HistoryTestCompany> company;
  AgentSession session;
  TMyCollection services;
  DeskLog deskLog;
  RecordingPrompts prompts;
  ManualTimerFactory timers;
  RpcctlControl control;
  // prompts is declared above the data module, so it is already built when the module takes it
  // here.
  TdmMySql_PM62 dataModule{prompts};
  SetClock clock;
  HistorySession history;
  std::unique_ptr<AgentDesk> desk;
  std::unique_ptr<MakeCallSequence> makeCall;
};

// Set once for the whole process; the tests compare the forms' default period against it.
const QDate kToday = QDate::currentDate();

}  // namespace

TEST_F(HistoryWindowsTest, TheCallLogShowsTheAgentsOwnCallsNewestFirstWithTheirColumns) {
  // The default period is yesterday to today, and only AG01's calls are shown. That gives 5002 and
  // 5001 from today and 5004 from yesterday, newest first; AG02's 5003 is left out.
  auto window = open<TfrmCall_Log_PM62>();
  EXPECT_EQ(window->startDate()->date(), kToday.addDays(-1));
  EXPECT_EQ(window->endDate()->date(), kToday);
  EXPECT_EQ(headers(*window),
            (QStringList{"서비스명", "호인입시간(전화건시간)", "I/O", "발신번호", "", "수신번호",
                         "", "상담내역", "", "", "접수번호", "수신거부"}));
  EXPECT_EQ(window->rowLimit()->text(), QStringLiteral("200"));
  EXPECT_EQ(entries(window->callTypeFilter()), (QStringList{"모든콜", "착신콜", "발신콜"}));
  EXPECT_EQ(window->groupFilter(), nullptr);

  QTest::mouseClick(window->searchButton(), Qt::LeftButton);
  EXPECT_TRUE(prompts.prompts().isEmpty());
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), (QStringList{"5002", "5001", "5004"}));
  EXPECT_EQ(window->resultCount()->text(), QStringLiteral("3"));
  // Call 5004 has no service, so its service name is empty.
  EXPECT_EQ(columnTexts(*window, Cell::ServiceName), (QStringList{"시험상담", "시험상담", ""}));
  EXPECT_EQ(columnTexts(*window, Cell::Direction), (QStringList{"O", "I", "I"}));
  EXPECT_EQ(columnTexts(*window, Cell::Caller),
            (QStringList{"15990000", "01044445555", "01077778888"}));
  // An inbound call shows its service number, or its dialled number without one.
  EXPECT_EQ(columnTexts(*window, Cell::Called),
            (QStringList{"01066667777", "15990000", "0270009999"}));
  EXPECT_EQ(columnTexts(*window, Cell::Memo), (QStringList{"", "첫 메모", ""}));
  EXPECT_TRUE(columnTexts(*window, Cell::InTime).at(1).endsWith(QStringLiteral(" 10:00:00")));
  const QTableWidgetItem* io = window->grid()->item(1, window->columnOf(Cell::Direction));
  // Only the colour of an inbound row is checked here.
  EXPECT_EQ(io->background().color(), QColor(0xff, 0xf4, 0xb8)) << "inbound is yellow";
  EXPECT_EQ(io->textAlignment(), Qt::AlignCenter);

  // The full numbers are there, hidden; so is the block-list column without RejectUse.
  for (Cell hidden : {Cell::CallerFull, Cell::CalledFull, Cell::Reject}) {
    EXPECT_EQ(window->grid()->columnWidth(window->columnOf(hidden)), 0);
  }
  EXPECT_EQ(columnTexts(*window, Cell::CallerFull), columnTexts(*window, Cell::Caller));
  EXPECT_EQ(columnTexts(*window, Cell::CalledFull), columnTexts(*window, Cell::Called));
  EXPECT_TRUE(window->buttonAt(1, window->columnOf(Cell::Reject)).isEmpty());
  // "T", "T" and "M" on every row; no recording buttons without RecListen.
  EXPECT_EQ(window->buttonAt(1, window->columnOf(Cell::CallerDial)), QStringLiteral("T"));
  EXPECT_EQ(window->buttonAt(1, window->columnOf(Cell::CalledDial)), QStringLiteral("T"));
  EXPECT_EQ(window->buttonAt(1, window->columnOf(Cell::Memo)), QStringLiteral("M"));
  EXPECT_TRUE(window->buttonAt(1, window->columnOf(Cell::Direction)).isEmpty());
  EXPECT_TRUE(window->buttonAt(1, window->columnOf(Cell::InTime)).isEmpty());
  // The buttons show letters only once a large search has been confirmed; see the row-limit test.
  EXPECT_FALSE(window->buttonsAsLetters());
  // The number filters list the result's numbers once each.
  EXPECT_EQ(entries(window->callerFilter()),
            (QStringList{"", "15990000", "01044445555", "01077778888"}));
  EXPECT_EQ(entries(window->dnisFilter()),
            (QStringList{"", "01066667777", "0270005000", "0270009999"}));

  // Masked: the customer's side loses its last two digits, the hidden columns keep them.
  session.NumberMarking = true;
  session.RecListen = true;
  // AG01 has no other calls in these four days, so the rows stay the same.
  search(*window, kToday.addDays(-3));
  ASSERT_EQ(columnTexts(*window, Cell::CallNo), (QStringList{"5002", "5001", "5004"}));
  // Only the customer's side is masked: the caller of an inbound call, and the called number of
  // outbound 5002. The service number 15990000 and the dialled number 0270009999 stay whole.
  EXPECT_EQ(columnTexts(*window, Cell::Caller),
            (QStringList{"15990000", "010444455**", "010777788**"}));
  EXPECT_EQ(columnTexts(*window, Cell::Called),
            (QStringList{"010666677**", "15990000", "0270009999"}));
  EXPECT_EQ(columnTexts(*window, Cell::CallerFull).at(1), QStringLiteral("01044445555"));
  EXPECT_EQ(columnTexts(*window, Cell::CalledFull).at(0), QStringLiteral("01066667777"));
  // The filter entries are masked even where the grid is not: the outbound caller 15990000 shows
  // as "159900**".
  EXPECT_EQ(entries(window->callerFilter()),
            (QStringList{"", "159900**", "010444455**", "010777788**"}));
  // With RecListen, the direction cell gets a button with the direction's letter and the time cell
  // gets "X".
  EXPECT_EQ(window->buttonAt(0, window->columnOf(Cell::Direction)), QStringLiteral("O"));
  EXPECT_EQ(window->buttonAt(0, window->columnOf(Cell::InTime)), QStringLiteral("X"));

  // A masked entry still filters (by its digits, part of the stored number), and the
  // text stays in the field; Enter in a filter searches.
  window->callerFilter()->setEditText(QStringLiteral("010777788**"));
  QTest::keyClick(window->callerFilter()->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), QStringList{"5004"});
  EXPECT_EQ(window->callerFilter()->currentText(), QStringLiteral("010777788**"));
  window->callerFilter()->setEditText(QString());
  window->callTypeFilter()->setCurrentText(QStringLiteral("발신콜"));
  // Enter in the row-limit field also runs a search. With outbound only, 5002 is left.
  QTest::keyClick(window->rowLimit(), Qt::Key_Return);
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), QStringList{"5002"});
  window->callTypeFilter()->setCurrentText(QStringLiteral("착신콜"));
  // "1599" is part of 5001's called number 15990000, but not of 5004's 0270009999, so only 5001 is
  // found among the inbound calls.
  window->dnisFilter()->setEditText(QStringLiteral("1599"));
  QTest::keyClick(window->dnisFilter()->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), QStringList{"5001"});
}

TEST_F(HistoryWindowsTest, TheCustomerLogFiltersByGroupAgentMemoAndCallType) {
  // This log shows every agent's calls and has group and agent filters.
  auto window = open<TfrmCustomer_Log_PM62>();
  EXPECT_EQ(window->grid()->columnCount(), 15);
  EXPECT_EQ(window->grid()->columnWidth(window->columnOf(Cell::AgentId)), 100);
  EXPECT_EQ(window->grid()->columnWidth(window->columnOf(Cell::Reject)), 0);
  // The administrators' group is left out of the group filter.
  ASSERT_EQ(entries(window->groupFilter()), (QStringList{"(전체)", "일반팀", "특수팀"}));
  EXPECT_TRUE(window->groupFilter()->isEnabled());
  // The agents are listed by name, not by id, so AG02's name comes last.
  EXPECT_EQ(entries(window->agentFilter()),
            (QStringList{"(전체)", "김민준", "오세훈", "윤하늘", "이서연"}));

  // "(전체)": every agent's calls.
  QTest::mouseClick(window->searchButton(), Qt::LeftButton);
  EXPECT_EQ(columnTexts(*window, Cell::CallNo),
            (QStringList{"5002", "5001", "5003", "5005", "5004"}));
  EXPECT_EQ(columnTexts(*window, Cell::GroupName).at(2), QStringLiteral("일반팀"));
  EXPECT_EQ(columnTexts(*window, Cell::AgentName).at(2), QStringLiteral("이서연"));
  EXPECT_EQ(columnTexts(*window, Cell::AgentId).at(2), QStringLiteral("AG02"));
  EXPECT_EQ(columnTexts(*window, Cell::ServiceName).at(3), QStringLiteral("주문상담"));

  // Choosing a group loads its agents and searches its calls.
  window->groupFilter()->setCurrentIndex(2);
  emit window->groupFilter()->activated(2);
  EXPECT_EQ(entries(window->agentFilter()), (QStringList{"(전체)", "오세훈", "윤하늘"}));
  search(*window, kToday.addDays(-3));
  // G2's calls in four days are 5005, 5007, 5006 and 5008, newest first.
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), (QStringList{"5005", "5007", "5006", "5008"}));
  // Index 1 is AG08's name, which leaves its two calls, 5005 and 5008.
  window->agentFilter()->setCurrentIndex(1);
  search(*window, kToday.addDays(-3));
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), (QStringList{"5005", "5008"}));
  // Going back to every group also puts the agent filter back to its first entry.
  window->groupFilter()->setCurrentIndex(0);
  emit window->groupFilter()->activated(0);
  EXPECT_EQ(window->agentFilter()->currentText(), QStringLiteral("(전체)"));

  // The memo filter matches text inside a memo: "주문" is in the memos of 5003 and 5008.
  window->memoFilter()->setText(QStringLiteral("주문"));
  search(*window, kToday.addDays(-3));
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), (QStringList{"5003", "5008"}));
  window->memoFilter()->clear();
  // Outbound calls from every group over four days: 5002 and 5008.
  window->callTypeFilter()->setCurrentText(QStringLiteral("발신콜"));
  search(*window, kToday.addDays(-3));
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), (QStringList{"5002", "5008"}));
}

TEST_F(HistoryWindowsTest, TheLockedCompanySearchesOnlyTheAgentsGroup) {
  // This fixed company id is the one whose group filter is locked to the agent's own group.
  HistoryTestCompany locked("L", QStringLiteral("PM331003"));
  useCompany(locked.id);
  session.GroupID = QStringLiteral("G2");
  auto window = open<TfrmCustomer_Log_PM62>();
  // The agent's group, G2, is preselected, and the filter cannot be changed.
  EXPECT_EQ(window->groupFilter()->currentText(), QStringLiteral("특수팀"));
  EXPECT_FALSE(window->groupFilter()->isEnabled());
  EXPECT_EQ(entries(window->agentFilter()), (QStringList{"(전체)", "오세훈", "윤하늘"}));
  search(*window, kToday.addDays(-3));
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), (QStringList{"5005", "5007", "5006", "5008"}));

  // A group the list does not hold: nothing selected, still locked, and the search still
  // asks for the agent's group.
  session.GroupID = QStringLiteral("G9");
  auto missed = open<TfrmMissCall_Log_PM62>();
  EXPECT_EQ(missed->groupFilter()->currentText(), QStringLiteral("(전체)"));
  EXPECT_FALSE(missed->groupFilter()->isEnabled());
  search(*missed, kToday.addDays(-3));
  EXPECT_EQ(missed->resultCount()->text(), QStringLiteral("0"));

  // Any other company chooses freely.
  useCompany(company->id);
  session.GroupID = QStringLiteral("G2");
  auto free = open<TfrmCustomer_Log_PM62>();
  EXPECT_TRUE(free->groupFilter()->isEnabled());
  EXPECT_EQ(free->groupFilter()->currentText(), QStringLiteral("(전체)"));
}

TEST_F(HistoryWindowsTest, TheMissedCallLogShowsTheHandlingStateAndMasksTheCaller) {
  // All three options are on, so the columns this log leaves out are shown to be missing whatever
  // the settings.
  session.NumberMarking = true;
  session.RecListen = true;
  session.RejectUse = true;
  auto window = open<TfrmMissCall_Log_PM62>();
  EXPECT_EQ(headers(*window),
            (QStringList{"서비스명", "호인입시간(전화건시간)", "발신번호", "", "수신번호",
                         "처리상태", "상담내역", "상담원", "상담그룹", "", "접수번호", ""}));
  EXPECT_EQ(window->callTypeFilter(), nullptr);
  EXPECT_EQ(window->memoFilter(), nullptr);
  search(*window, kToday.addDays(-3));
  // Of the seeded calls, 5005 and 5006 are listed here.
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), (QStringList{"5005", "5006"}));
  EXPECT_EQ(columnTexts(*window, Cell::Status), (QStringList{"접수대기", "처리완료"}));
  // The caller is masked to the last two digits: "0519876543" shows as "05198765**". The hidden
  // column keeps the full number.
  EXPECT_EQ(columnTexts(*window, Cell::Caller), (QStringList{"010888899**", "05198765**"}));
  EXPECT_EQ(columnTexts(*window, Cell::CallerFull), (QStringList{"01088889999", "0519876543"}));
  EXPECT_EQ(columnTexts(*window, Cell::Called), (QStringList{"15991000", "15990000"}));
  EXPECT_EQ(columnTexts(*window, Cell::Memo), (QStringList{"콜백 필요", ""}));
  EXPECT_EQ(columnTexts(*window, Cell::AgentName), (QStringList{"오세훈", ""}));
  EXPECT_EQ(columnTexts(*window, Cell::GroupName), (QStringList{"특수팀", "특수팀"}));
  EXPECT_EQ(window->grid()->columnWidth(window->columnOf(Cell::CallerFull)), 0);
  // No recording buttons and no block list in this log.
  EXPECT_TRUE(window->buttonAt(0, window->columnOf(Cell::InTime)).isEmpty());
  // columnOf returns -1 for a cell that this log does not have.
  EXPECT_EQ(window->columnOf(Cell::Direction), -1);
  EXPECT_EQ(window->columnOf(Cell::Reject), -1);
  EXPECT_EQ(window->buttonAt(0, window->columnOf(Cell::CallerDial)), QStringLiteral("T"));
  EXPECT_EQ(window->buttonAt(0, window->columnOf(Cell::Memo)), QStringLiteral("M"));
}

TEST_F(HistoryWindowsTest, AMemoEditedInTheGridIsStoredOnlyWhenSavedAndTakenByTheDatabase) {
  auto window = open<TfrmCall_Log_PM62>();
  QTest::mouseClick(window->searchButton(), Qt::LeftButton);
  const int row = rowOfCall(*window, QStringLiteral("5001"));
  ASSERT_GE(row, 0);

  // Saved: the Korean text without the apostrophe the agent typed.
  QString title;
  QString shown;
  answerMemo(*window, [&](TfrmMemo_PM62* memo) {
    title = memo->windowTitle();
    shown = memo->memo()->toPlainText();
    memo->memo()->selectAll();
    // The apostrophe is dropped as it is typed, so "it's" is both stored and shown as "its".
    type(memo->memo(), QStringLiteral("재통화 it's 완료"));
    QTest::mouseClick(memo->saveButton(), Qt::LeftButton);
  });
  clickButton(*window, row, Cell::Memo);
  EXPECT_EQ(title, QStringLiteral("상담 내역 >> 접수번호 : 5001"));
  EXPECT_EQ(shown, QStringLiteral("첫 메모"));
  EXPECT_EQ(company->memoOf(5001), QStringLiteral("재통화 its 완료"));
  EXPECT_EQ(columnTexts(*window, Cell::Memo).at(row), QStringLiteral("재통화 its 완료"));
  // Row 0's item being selected shows that the memo button also selects its row.
  EXPECT_TRUE(window->grid()->item(row, 0)->isSelected()) << "the clicked row";

  // Esc: the cell and the record keep the memo.
  answerMemo(*window, [](TfrmMemo_PM62* memo) {
    type(memo->memo(), QStringLiteral(" 추가"));
    QTest::keyClick(memo->memo(), Qt::Key_Escape);
  });
  clickButton(*window, row, Cell::Memo);
  EXPECT_EQ(company->memoOf(5001), QStringLiteral("재통화 its 완료"));
  EXPECT_EQ(columnTexts(*window, Cell::Memo).at(row), QStringLiteral("재통화 its 완료"));
  EXPECT_TRUE(prompts.prompts().isEmpty());

  // Characters the database's code page lacks: the agent is told which, nothing is
  // written, and the memo window opens again with the text as typed.
  QString reopened;
  // The inner handler is registered from inside the first one, so it catches the memo window that
  // reopens after the failed save.
  answerMemo(*window, [&](TfrmMemo_PM62* memo) {
    answerMemo(*window, [&](TfrmMemo_PM62* again) {
      reopened = again->memo()->toPlainText();
      QTest::keyClick(again->memo(), Qt::Key_Escape);
    });
    memo->memo()->selectAll();
    type(memo->memo(), QStringLiteral("완료 ✔ — 😀"));
    QTest::mouseClick(memo->saveButton(), Qt::LeftButton);
  });
  clickButton(*window, row, Cell::Memo);
  EXPECT_EQ(reopened, QStringLiteral("완료 ✔ — 😀"));
  EXPECT_EQ(company->memoOf(5001), QStringLiteral("재통화 its 완료"));
  EXPECT_EQ(columnTexts(*window, Cell::Memo).at(row), QStringLiteral("재통화 its 완료"));
  ASSERT_EQ(prompts.prompts().size(), 1);
  // The prompt names the characters that cannot be stored. It is cleared so the next parts count
  // from zero.
  EXPECT_TRUE(prompts.prompts().at(0).text.contains(QStringLiteral("✔ — 😀")));
  prompts.clear();

  // The memo emptied is saved, and emptied again from another window it still counts as
  // saved: the record was found though nothing changed.
  company->run("UPDATE cti_call_log SET con_memo = '' WHERE comp_id = :comp AND call_no = 5001");
  answerMemo(*window, [](TfrmMemo_PM62* memo) {
    memo->memo()->clear();
    QTest::mouseClick(memo->saveButton(), Qt::LeftButton);
  });
  clickButton(*window, row, Cell::Memo);
  EXPECT_TRUE(prompts.prompts().isEmpty());
  EXPECT_EQ(columnTexts(*window, Cell::Memo).at(row), QString());

  // A record the database no longer holds: the cell keeps the memo, the agent is told.
  company->run("DELETE FROM cti_call_log WHERE comp_id = :comp AND call_no = 5001");
  answerMemo(*window, [](TfrmMemo_PM62* memo) {
    QTest::keyClicks(memo->memo(), QStringLiteral("!"));
    QTest::mouseClick(memo->saveButton(), Qt::LeftButton);
  });
  clickButton(*window, row, Cell::Memo);
  EXPECT_EQ(columnTexts(*window, Cell::Memo).at(row), QString());
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().at(0).title, QStringLiteral("메모 저장"));
  EXPECT_EQ(prompts.prompts().at(0).icon, PromptIcon::Warning);
}

TEST_F(HistoryWindowsTest, BlockingACallerStoresItsFullNumberForTheService) {
  session.RejectUse = true;
  session.NumberMarking = true;
  auto window = open<TfrmCall_Log_PM62>();
  // With RejectUse on, the block-list column gets a width.
  EXPECT_EQ(window->grid()->columnWidth(window->columnOf(Cell::Reject)), 64);
  QTest::mouseClick(window->searchButton(), Qt::LeftButton);
  const int inbound = rowOfCall(*window, QStringLiteral("5001"));
  const int outbound = rowOfCall(*window, QStringLiteral("5002"));
  const int reject = window->columnOf(Cell::Reject);
  EXPECT_EQ(window->buttonAt(inbound, reject), QStringLiteral("수신거부"));
  EXPECT_TRUE(window->buttonAt(outbound, reject).isEmpty()) << "outbound calls cannot be blocked";

  // No (preselected): nothing is stored.
  clickButton(*window, inbound, Cell::Reject);
  ASSERT_EQ(prompts.prompts().size(), 1);
  const Prompt asked = prompts.prompts().at(0);
  EXPECT_EQ(asked.title, QStringLiteral("안내"));
  // The question shows the masked number.
  EXPECT_EQ(asked.text, QStringLiteral("전화번호 - \r\n\r\n   010444455**\r\n\r\n"
                                       "수신거부로 등록하시겠습니까?!! "));
  EXPECT_EQ(asked.buttons, PromptButtons::YesNo);
  EXPECT_EQ(asked.preselected, PromptAnswer::No);
  EXPECT_TRUE(company->blocked().isEmpty());

  prompts.clear();
  prompts.queueAnswer(PromptAnswer::Yes);
  clickButton(*window, inbound, Cell::Reject);
  // The stored row has the full caller, the call's service number (not its dnis 0270005000) and
  // the agent.
  EXPECT_EQ(company->blocked(), (QVector<QStringList>{{"01044445555", "15990000", "AG01"}}));
  EXPECT_EQ(prompts.texts().last(), QStringLiteral(" 수신거부가 등록되었습니다!!!"));

  // Without the database the block fails and says so.
  prompts.clear();
  prompts.queueAnswer(PromptAnswer::Yes);
  // Only the data module is reopened, on a copy of the session with a closed port. The window's
  // session keeps the good port, so the failure comes from the data module.
  AgentSession offline = session;
  offline.DBPort = closedPort();
  dataModule.DatabaseOpen(offline);
  clickButton(*window, inbound, Cell::Reject);
  EXPECT_EQ(prompts.texts().last(), QStringLiteral(" 수신거부가 등록되지 않았습니다!!!"));
}

TEST_F(HistoryWindowsTest, TheRowLimitTakesDigitsAndALargeSearchAsksOnceInAnyWindow) {
  auto callLog = open<TfrmCall_Log_PM62>();
  auto customerLog = open<TfrmCustomer_Log_PM62>();
  QLineEdit* limit = callLog->rowLimit();
  // The field keeps at most five digits. "a1-b2.3x456" loses its letters and signs, which leaves
  // 123456, and the maxLength of 5 cuts that to "12345".
  EXPECT_EQ(limit->maxLength(), 5);
  limit->clear();
  QTest::keyClicks(limit, QStringLiteral("a1-b2.3x456"));
  EXPECT_EQ(limit->text(), QStringLiteral("12345"));

  // 500 searches without a question.
  limit->setText(QStringLiteral("500"));
  QTest::keyClick(limit, Qt::Key_Return);
  EXPECT_TRUE(prompts.prompts().isEmpty());
  EXPECT_EQ(callLog->resultCount()->text(), QStringLiteral("3"));

  // 501 asks; No searches nothing.
  callLog->resultCount()->setText(QStringLiteral("-"));
  limit->setText(QStringLiteral("501"));
  // A limit of 501, one over 500, asks first. The answer No searches nothing and leaves the
  // confirmation flag unset.
  prompts.queueAnswer(PromptAnswer::No);
  QTest::keyClick(limit, Qt::Key_Return);
  EXPECT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(callLog->resultCount()->text(), QStringLiteral("-"));
  EXPECT_FALSE(history.LargeSearchConfirmed);

  // Yes searches, and from then on no window asks; the buttons show letters.
  prompts.queueAnswer(PromptAnswer::Yes);
  QTest::mouseClick(callLog->searchButton(), Qt::LeftButton);
  EXPECT_EQ(prompts.prompts().size(), 2);
  EXPECT_EQ(callLog->resultCount()->text(), QStringLiteral("3"));
  EXPECT_TRUE(callLog->buttonsAsLetters());
  customerLog->rowLimit()->setText(QStringLiteral("99999"));
  QTest::mouseClick(customerLog->searchButton(), Qt::LeftButton);
  EXPECT_EQ(prompts.prompts().size(), 2);
  EXPECT_EQ(customerLog->resultCount()->text(), QStringLiteral("5"));

  // An empty limit searches the starting 200 rows and shows it.
  prompts.clear();
  // The flag is reset, so this part starts as if no large search had ever been confirmed.
  history.LargeSearchConfirmed = false;
  limit->clear();
  QTest::mouseClick(callLog->searchButton(), Qt::LeftButton);
  EXPECT_TRUE(prompts.prompts().isEmpty());
  // The empty limit is written back into the field as 200.
  EXPECT_EQ(limit->text(), QStringLiteral("200"));
  EXPECT_EQ(callLog->resultCount()->text(), QStringLiteral("3"));
  // A limit below the rows keeps the newest.
  limit->setText(QStringLiteral("2"));
  QTest::mouseClick(callLog->searchButton(), Qt::LeftButton);
  EXPECT_EQ(columnTexts(*callLog, Cell::CallNo), (QStringList{"5002", "5001"}));
}

TEST_F(HistoryWindowsTest, WithoutTheDatabaseTheGridKeepsItsRows) {
  auto window = open<TfrmCall_Log_PM62>();
  QTest::mouseClick(window->searchButton(), Qt::LeftButton);
  ASSERT_EQ(window->grid()->rowCount(), 3);
  // Changing only the session's port is enough to make this search fail. The earlier rows and
  // count stay in the grid.
  session.DBPort = closedPort();
  window->startDate()->setDate(kToday.addDays(-3));
  QTest::mouseClick(window->searchButton(), Qt::LeftButton);
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("DB 연결 ERROR......")});
  EXPECT_EQ(columnTexts(*window, Cell::CallNo), (QStringList{"5002", "5001", "5004"}));
  EXPECT_EQ(window->resultCount()->text(), QStringLiteral("3"));
}

TEST_F(HistoryWindowsTest, TheMemoWindowDropsTheApostropheAndCancelsWithEscape) {
  QWidget bar;
  // The memo window is placed from the bar's frame geometry.
  bar.setGeometry(100, 40, 704, 56);
  bar.show();
  TfrmMemo_PM62 memo(false, &bar);
  EXPECT_EQ(memo.size(), QSize(326, 203));
  EXPECT_TRUE(memo.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(memo.saveButton()->text(), QStringLiteral("저 장"));
  EXPECT_EQ(memo.cancelButton()->text(), QStringLiteral("취 소(ESC)"));
  // With false, the window sits at a fixed offset from the bar's top-left corner.
  EXPECT_EQ(memo.pos(), bar.frameGeometry().topLeft() + QPoint(387, 530));
  memo.show();
  // Each apostrophe is dropped whether it follows Latin letters or Korean text that was committed.
  type(memo.memo(), QStringLiteral("it's 고객's"));
  EXPECT_EQ(memo.memo()->toPlainText(), QStringLiteral("its 고객s"));
  QTest::keyClick(memo.memo(), Qt::Key_Escape);
  // Escape rejects the dialog, and the rejected dialog returns no memo text.
  EXPECT_EQ(memo.result(), QDialog::Rejected);
  EXPECT_TRUE(memo.memoText().isEmpty());

  // With true, the window is centred horizontally on the bar's screen.
  TfrmMemo_PM62 centred(true, &bar);
  const QRect screen = bar.screen()->availableGeometry();
  EXPECT_EQ(centred.geometry().center().x(), screen.center().x());
}

TEST_F(HistoryWindowsTest, TheHistoryWindowCreatesTheLogsAnewOnceAndKeepsThem) {
  // The administrators' group is what makes the monitoring button visible.
  session.GroupID = QStringLiteral("administrators");
  HistoryWindows windows(historyServices());
  QTabWidget tabs;
  for (int i = 0; i < 3; ++i) tabs.addTab(new QWidget(&tabs), QString::number(i));
  windows.createOn(tabs.widget(0), tabs.widget(1), tabs.widget(2));
  // The QPointer shows whether the embedded window survives after the history window is created.
  QPointer<TfrmCall_Log_PM62> embedded = windows.callLog();
  ASSERT_FALSE(embedded.isNull());
  EXPECT_EQ(embedded->parentWidget(), tabs.widget(0));

  // The first showHistoryWindow builds the separate window with three pages and creates the three
  // logs again on those pages.
  windows.showHistoryWindow();
  TfrmMainLog_PM62* separate = windows.historyWindow();
  ASSERT_NE(separate, nullptr);
  EXPECT_EQ(separate->windowTitle(), QStringLiteral("통화내역"));
  QTabWidget* pages = separate->pages();
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), QStringLiteral("개인내역"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("전체내역"));
  EXPECT_EQ(pages->tabText(2), QStringLiteral("미연결콜 내역"));
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_TRUE(separate->monitoringButton()->isVisible());
  // The references now point to the new windows on the history window's pages.
  TfrmCall_Log_PM62* created = windows.callLog();
  EXPECT_NE(created, embedded.data());
  EXPECT_EQ(created->parentWidget(), pages->widget(0));
  EXPECT_EQ(windows.customerLog()->parentWidget(), pages->widget(1));
  EXPECT_EQ(windows.missCallLog()->parentWidget(), pages->widget(2));
  EXPECT_TRUE(created->isVisible());

  // Opening it again shows the same window with the same results.
  QTest::mouseClick(created->searchButton(), Qt::LeftButton);
  ASSERT_EQ(created->grid()->rowCount(), 3);
  // Closing and showing again gives the same window and logs, with their results kept. Only the
  // first show creates them.
  separate->close();
  windows.showHistoryWindow();
  EXPECT_EQ(windows.historyWindow(), separate);
  EXPECT_EQ(windows.callLog(), created);
  EXPECT_EQ(created->grid()->rowCount(), 3);
  // A minimized history window is restored when it is shown again.
  separate->showMinimized();
  windows.showHistoryWindow();
  EXPECT_FALSE(separate->isMinimized());

  // Resetting the periods reaches the windows the references point to.
  created->startDate()->setDate(kToday.addDays(-9));
  // resetPeriods sets yesterday as the start of the log that callLog now returns.
  windows.resetPeriods();
  EXPECT_EQ(created->startDate()->date(), kToday.addDays(-1));

  // "모니터링" is the administrators' only, and asks the main window to start it.
  QSignalSpy monitoring(&windows, &HistoryWindows::monitoringRequested);
  QTest::mouseClick(separate->monitoringButton(), Qt::LeftButton);
  EXPECT_EQ(monitoring.count(), 1);
  // A new HistoryWindows for an agent outside the administrators' group hides the monitoring
  // button.
  session.GroupID = QStringLiteral("G1");
  HistoryWindows agents(historyServices());
  agents.showHistoryWindow();
  EXPECT_FALSE(agents.historyWindow()->monitoringButton()->isVisible());
}

TEST_F(HistoryWindowsTest, TheMainWindowEmbedsTheLogsAndOpensTheHistoryByItsOption) {
  // The CTI port is set to a closed one, so the main window's control has no server to reach.
  qputenv("AGENTDESK_CTI_PORT", QByteArray::number(closedPort()));
  TfrmMain_PM62_Agent main({.desk = desk.get(),
                            .session = &session,
                            .log = &deskLog,
                            .prompts = &prompts,
                            .control = &control,
                            .runLogin = [] { return true; },
                            .makeCall = makeCall.get()});
  // The history windows are parented to the main window, which owns them from here on.
  auto* windows = new HistoryWindows(historyServices(), &main);
  main.setWindows({.history = windows});
  main.show();
  // After show, the three logs sit on the main window's own tab pages.
  ASSERT_NE(windows->callLog(), nullptr);
  auto* tabs = main.findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(windows->callLog()->parentWidget(), tabs->widget(0));
  EXPECT_EQ(windows->customerLog()->parentWidget(), tabs->widget(1));
  EXPECT_EQ(windows->missCallLog()->parentWidget(), tabs->widget(2));
  EXPECT_EQ(tabs->tabText(2), QStringLiteral("미연결콜 내역"));

  // Opening the area starts every window's period yesterday again.
  for (HistoryLogWindow* w : std::initializer_list<HistoryLogWindow*>{
           windows->callLog(), windows->customerLog(), windows->missCallLog()}) {
    w->startDate()->setDate(kToday.addDays(-9));
    w->endDate()->setDate(kToday.addDays(-5));
  }
  main.clickHotSpot(QStringLiteral("통화내역"), QStringLiteral("통화내역"));
  ASSERT_TRUE(main.historyOpen());
  for (HistoryLogWindow* w : std::initializer_list<HistoryLogWindow*>{
           windows->callLog(), windows->customerLog(), windows->missCallLog()}) {
    EXPECT_EQ(w->startDate()->date(), kToday.addDays(-1));
    EXPECT_EQ(w->endDate()->date(), kToday);
  }

  // With CALL_LOG_DIV the button closes the area and opens the history window instead.
  session.CallLogDiv = true;
  TfrmCall_Log_PM62* embedded = windows->callLog();
  main.clickHotSpot(QStringLiteral("통화내역"), QStringLiteral("통화내역"));
  EXPECT_FALSE(main.historyOpen());
  EXPECT_EQ(main.height(), TfrmMain_PM62_Agent::kBarHeight);
  ASSERT_NE(windows->historyWindow(), nullptr);
  EXPECT_TRUE(windows->historyWindow()->isVisible());
  // Owned by the bar, with a taskbar entry of its own.
  EXPECT_EQ(windows->historyWindow()->parentWidget(), &main);
  EXPECT_TRUE(windows->historyWindow()->isWindow());
  EXPECT_NE(windows->callLog(), embedded);
  main.clickHotSpot(QStringLiteral("통화내역"), QStringLiteral("통화내역"));
  EXPECT_FALSE(main.historyOpen());
  // The main window closes without asking, and the history window, as its child, is hidden with
  // it.
  main.closeWithoutAsking();
  main.close();
  EXPECT_FALSE(windows->historyWindow()->isVisible()) << "closes with the bar";
}

// ---------------------------------------------------------------------------------------
// With the real control against the simulator
// ---------------------------------------------------------------------------------------

namespace {

using agentdesk::testing::Desk;
using agentdesk::testing::SimDesk;

// The desk talks to the simulator through the real control. The test company's rows are used for
// the searches, and CallDialogs serves the make-call dialogs.
class HistoryWindowsSimTest : public RegistryFixture {
 protected:
  // The company exists before the session names it. Dialogs are built on makeCall and registered
  // back as its front ends, and the login is last, once everything is wired.
  void SetUp() override {
    RegistryFixture::SetUp();
    REQUIRE_TEST_DB();
    company = std::make_unique<HistoryTestCompany>("S");
    const DbSettings db = testDbSettings();
    d.session.DBHost = db.host;
    d.session.DBPort = db.port;
    d.session.CompanyID = company->id;
    d.session.GroupID = QStringLiteral("G1");
    dataModule.DatabaseOpen(d.session);
    makeCall = std::make_unique<MakeCallSequence>(*d.desk, d.session, d.deskLog, d.prompts);
    dialogs = std::make_unique<CallDialogs>(
        CallDialogs::Services{d.desk.get(), &d.session, &d.services, makeCall.get(), &dataModule,
                              &d.deskLog, &d.prompts, &d.timers, &agents, &clock},
        nullptr);
    makeCall->setFrontEnds(dialogs.get());
    clock.set(QDateTime(QDate::currentDate(), QTime(12, 0)));
    ASSERT_TRUE(d.loginAndWait());
  }
  // Both are released before the SimDesk and the session they were built on, dialogs first because
  // it holds makeCall.
  void TearDown() override {
    dialogs.reset();
    makeCall.reset();
  }

  // Each window runs its default search as soon as it opens.
  template <typename Window>
  std::unique_ptr<Window> open() {
    auto window = std::make_unique<Window>(HistoryServices{
        d.desk.get(), &d.session, &d.prompts, &dataModule, makeCall.get(), &history, &clock});
    window->resize(704, 440);
    window->FormShow();
    window->show();
    QTest::mouseClick(window->searchButton(), Qt::LeftButton);
    return window;
  }
  std::string calls() { return t.console("calls"); }
  std::string agentsLine() { return t.console("agents"); }
  // Returns false if the simulator's agents line never shows AG01 in the given state before
  // d.until gives up.
  bool serverState(int code) {
    return d.until([&] {
      return agentsLine().find("AG01 ext=2001 in state=" + std::to_string(code)) !=
             std::string::npos;
    });
  }
  // The test starts this timer by hand, so it can see which clicks stop it.
  DeskTimer& autoWait() { return d.desk->timer("timeAutoWait"); }

  SimDesk t;
  Desk& d = t.d;
  std::unique_ptr<HistoryTestCompany> company;
  TdmMySql_PM62 dataModule{d.prompts};
  AgentDirectory agents;
  SetClock clock;
  HistorySession history;
  std::unique_ptr<MakeCallSequence> makeCall;
  std::unique_ptr<CallDialogs> dialogs;
};

}  // namespace

TEST_F(HistoryWindowsSimTest, TheCallerButtonDialsTheFullNumberWithTheServiceAsCallerId) {
  d.session.NumberMarking = true;
  // The default search as AG01 finds 5001 and shows its caller masked.
  auto window = open<TfrmCall_Log_PM62>();
  const int row = rowOfCall(*window, QStringLiteral("5001"));
  ASSERT_GE(row, 0);
  ASSERT_EQ(columnTexts(*window, Cell::Caller).at(row), QStringLiteral("010444455**"));

  QString shownNumber;
  QString shownCid;
  // The handler reads the dialog's fields, then places the call.
  QObject::connect(dialogs.get(), &CallDialogs::dialogOpened, [&](QWidget* opened) {
    auto* dialog = qobject_cast<TfrmMakeCall_PM62*>(opened);
    ASSERT_NE(dialog, nullptr);
    shownNumber = dialog->dialNumber()->text();
    shownCid = dialog->callerId()->text();
    dialog->bMakeCallClick();
  });
  autoWait().start(5000);
  clickButton(*window, row, Cell::CallerDial);
  // A click that is handled stops the waiting timer that was started just before.
  EXPECT_FALSE(autoWait().isActive()) << "a handled click stops the automatic waiting";
  EXPECT_EQ(shownNumber, QStringLiteral("010444455**"));
  EXPECT_EQ(shownCid, QStringLiteral("15990000")) << "the called number is a service";
  // The dialog shows the masked number, but the desk dials the full number from the hidden column.
  EXPECT_EQ(d.desk->outgoing().DialNumber, QStringLiteral("01044445555"));
  // The simulator sees the service number as ani and the full customer number as dnis.
  EXPECT_TRUE(d.until([&] {
    return calls().find("ani=15990000 dnis=01044445555") != std::string::npos;
  })) << calls();
}

TEST_F(HistoryWindowsSimTest, DuringACallTheCallAndCustomerLogsIgnoreTheirButtons) {
  d.session.RecListen = true;
  d.session.RejectUse = true;
  auto callLog = open<TfrmCall_Log_PM62>();
  auto customerLog = open<TfrmCustomer_Log_PM62>();
  auto missed = open<TfrmMissCall_Log_PM62>();
  int dialogsOpened = 0;
  // The handlers count any dialog or memo window that opens and close it at once.
  QObject::connect(dialogs.get(), &CallDialogs::dialogOpened, [&](QWidget* opened) {
    ++dialogsOpened;
    qobject_cast<QDialog*>(opened)->reject();
  });
  int memos = 0;
  for (HistoryLogWindow* window :
       std::initializer_list<HistoryLogWindow*>{callLog.get(), customerLog.get(), missed.get()}) {
    QObject::connect(window, &HistoryLogWindow::memoWindowOpened, [&](TfrmMemo_PM62* memo) {
      ++memos;
      memo->reject();
    });
  }

  // The simulator rings a call, which the desk answers.
  t.console("ring 0270001000 01099998888");
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == state::kRinging; }));
  d.desk->bAnswerClick();
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 4; }));
  // The timer is running during the call, so a button that got through would show by stopping it.
  autoWait().start(5000);

  for (HistoryLogWindow* window :
       std::initializer_list<HistoryLogWindow*>{callLog.get(), customerLog.get()}) {
    const int row = rowOfCall(*window, QStringLiteral("5001"));
    ASSERT_GE(row, 0);
    // Every button cell of both logs is clicked on the row of 5001.
    for (Cell cell : {Cell::InTime, Cell::Direction, Cell::CallerDial, Cell::CalledDial, Cell::Memo,
                      Cell::Reject}) {
      clickButton(*window, row, cell);
    }
  }
  // The pumping lets any queued action run before the counts are read.
  for (int i = 0; i < 50; ++i) d.pump();
  EXPECT_EQ(dialogsOpened, 0);
  EXPECT_EQ(memos, 0);
  EXPECT_TRUE(d.prompts.prompts().isEmpty());
  EXPECT_TRUE(autoWait().isActive());
  EXPECT_EQ(d.desk->agentState(), 4);
  EXPECT_TRUE(serverState(4)) << "no recording was played";

  // The missed-call log has no such guard.
  clickButton(*missed, 0, Cell::Memo);
  EXPECT_EQ(memos, 1);
  EXPECT_FALSE(autoWait().isActive());
}

TEST_F(HistoryWindowsSimTest, RecordingsPlayThroughTheServerAndAColleaguesAsksFirst) {
  d.session.RecListen = true;
  auto window = open<TfrmCustomer_Log_PM62>();
  // The own row and the colleague's row are found by call number.
  const int own = rowOfCall(*window, QStringLiteral("5001"));         // AG01's
  const int colleagues = rowOfCall(*window, QStringLiteral("5003"));  // AG02's
  ASSERT_GE(own, 0);
  ASSERT_GE(colleagues, 0);
  EXPECT_EQ(window->buttonAt(own, window->columnOf(Cell::Direction)), QStringLiteral("I"));

  // One's own call plays at once; "X" stops it.
  clickButton(*window, own, Cell::Direction);
  EXPECT_TRUE(d.prompts.prompts().isEmpty());
  EXPECT_TRUE(serverState(25)) << agentsLine();
  // "X" in the time cell stops the playback.
  clickButton(*window, own, Cell::InTime);
  EXPECT_TRUE(d.until([&] {
    return agentsLine().find("AG01 ext=2001 in state=25") == std::string::npos;
  })) << agentsLine();

  // A colleague's: No plays nothing; Yes plays.
  clickButton(*window, colleagues, Cell::Direction);
  ASSERT_EQ(d.prompts.prompts().size(), 1);
  EXPECT_EQ(d.prompts.prompts().at(0).title, QStringLiteral("경고- 안내"));
  for (int i = 0; i < 50; ++i) d.pump();
  EXPECT_EQ(agentsLine().find("AG01 ext=2001 in state=25"), std::string::npos) << agentsLine();
  d.prompts.queueAnswer(PromptAnswer::Yes);
  // With Yes queued, the same click plays, and the prompt count reaches two.
  clickButton(*window, colleagues, Cell::Direction);
  EXPECT_EQ(d.prompts.prompts().size(), 2);
  EXPECT_TRUE(serverState(25)) << agentsLine();
}
