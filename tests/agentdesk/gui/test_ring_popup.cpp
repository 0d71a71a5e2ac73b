// The ring popup on the offscreen platform against the test database: a seeded caller's
// popup with its service, class and today's calls, the memo kept until the database took
// it, the location panel and the map window, the close and its saved place.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/rpcctl_control.h"
#include "agentdesk/data/config_keys.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/data/process_helpers.h"
#include "agentdesk/gui/dialogs/ring_popup.h"
#include "db_test_support.h"
#include "fake_clock.h"
#include "recording_launcher.h"

using namespace agentdesk;

namespace {

// A caller of this test alone, so that the shared database's seeded calls stay as the
// other tests expect them.
constexpr const char* kCaller = "01077001122";

class RingPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("AGENTDESK_REGISTRY",
             (registry.path() + QStringLiteral("/registry")).toUtf8().constData(), 1);
    SetLauncher(&launcher);
    session.CompanyID = QStringLiteral("DEMO01");
    session.UseVMS = 3;
    if (testDbConfigured()) {
      const DbSettings db = testDbSettings();
      session.DBHost = db.host;
      session.DBPort = db.port;
    }
    deskLog.setScreenLogOn(true);
    desk = std::make_unique<AgentDesk>(control, session, services, deskLog, prompts, timers);
    dataModule.DatabaseOpen(session);
    clock.set(QDateTime(QDate::currentDate(), QTime(12, 0)));
  }
  void TearDown() override { SetLauncher(nullptr); }

  // The ring as the ring handling fills the current call.
  void ring(const QString& callId, const QString& ani, const QString& classCode,
            const QString& appleLink = QStringLiteral("00")) {
    CurrentCall& call = desk->call;
    call = CurrentCall{};
    call.CallID = callId;
    call.ANI = ani;
    call.DNIS = QStringLiteral("0270001000");
    call.ServiceIndex = 0;
    call.ServiceNo = QStringLiteral("15881000");
    call.ServiceName = QStringLiteral("대표상담");
    call.Guidance = QStringLiteral("본인 확인 후 상담을 시작해 주세요.");
    call.CustomerClassCode = classCode;
    call.Apple_Link = appleLink;
    call.PopupLinkPos = static_cast<int>(appleLink.indexOf(QLatin1Char('1'))) + 1;
  }
  TfrmRingPopup_PM62* open() {
    auto* popup = new TfrmRingPopup_PM62({desk.get(), &session, &deskLog, &prompts, &dataModule,
                                          &clock, [this](const QString& r) { forwarded << r; }},
                                         nullptr);
    popup->show();
    return popup;
  }
  bool logged(const QString& text) const { return deskLog.screenLines().join('\n').contains(text); }

  QTemporaryDir registry;
  RecordingLauncher launcher;
  AgentSession session;
  TMyCollection services;
  DeskLog deskLog;
  RecordingPrompts prompts;
  ManualTimerFactory timers;
  RpcctlControl control;
  TdmMySql_PM62 dataModule{prompts};
  FakeClock clock;
  std::unique_ptr<AgentDesk> desk;
  QStringList forwarded;
};

TEST_F(RingPopupTest, ASeededCallerShowsTheServiceTheClassAndTodaysCalls) {
  REQUIRE_TEST_DB();
  ring(QStringLiteral("1002"), QStringLiteral("01012345678"), QStringLiteral("100"));
  QPointer<TfrmRingPopup_PM62> popup = open();
  EXPECT_EQ(popup->ani()->text(), QStringLiteral("010-1234-5678"));
  EXPECT_EQ(popup->serviceName()->text(), QStringLiteral("대표상담"));
  EXPECT_EQ(popup->guidance()->text(), QStringLiteral("본인 확인 후 상담을 시작해 주세요."));
  EXPECT_EQ(popup->classLabel()->text(), QStringLiteral("VIP 고객"));
  EXPECT_EQ(popup->windowTitle(),
            QStringLiteral("콜팝업정보    ( 발신자 번호 >>>> 010-1234-5678 )   [VIP 고객]"));
  // Calls from and to the customer since 08:00, newest first (07:30 is yesterday's day).
  QTableWidget* grid = popup->callLog();
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("1002"));
  EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("O"));
  EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("1001"));
  EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("I"));
  EXPECT_EQ(grid->item(1, 5)->text(), QStringLiteral("15881000"));
  EXPECT_EQ(popup->countLabel()->text(), QStringLiteral("3 건"));
  EXPECT_EQ(popup->height(), TfrmRingPopup_PM62::kSize.height()) << "no location app";
  EXPECT_TRUE(launcher.started.isEmpty());
  EXPECT_TRUE(
      logged(QStringLiteral(">>>>RingPopup Infor::접수번호: 1002, 서비스명/지사명: 대표상담")));
  EXPECT_FALSE(popup->sendButton()->isVisible()) << "PERSON_CALL_SERVER off";

  // Before eight the day is yesterday's: the 07:30 call and yesterday's afternoon.
  clock.set(QDateTime(QDate::currentDate(), QTime(7, 59, 59)));
  ring(QStringLiteral("1002"), QStringLiteral("01012345678"), QStringLiteral("300"));
  session.UseVMS = 2;
  QPointer<TfrmRingPopup_PM62> early = open();
  QStringList numbers;
  for (int r = 0; r < early->callLog()->rowCount(); ++r)
    numbers << early->callLog()->item(r, 0)->text();
  EXPECT_EQ(numbers, (QStringList{QStringLiteral("1015"), QStringLiteral("1011")}));
  EXPECT_EQ(early->classLabel()->text(), QStringLiteral("안내 멘트")) << "300 needs UseVMS 3";
  popup->close();
  early->close();
}

TEST_F(RingPopupTest, TheMemoIsKeptUntilTheCallRecordTookIt) {
  REQUIRE_TEST_DB();
  testQuery("DELETE FROM cti_call_log WHERE comp_id = 'DEMO01' AND call_no = 97001", "");
  testQuery(
      "INSERT INTO cti_call_log (comp_id, call_no, service_in_time, call_type, caller_id, "
      "dnis_id, service_no, agent_id) VALUES ('DEMO01', 97001, NOW(), '1', :caller, "
      "'0270001000', '15881000', 'AG01')",
      "", {{QStringLiteral("caller"), QString::fromLatin1(kCaller)}});

  // A call the log does not know: the popup says so and keeps the text.
  ring(QStringLiteral("97999"), QString::fromLatin1(kCaller), QString());
  QPointer<TfrmRingPopup_PM62> lost = open();
  QTest::keyClicks(lost->memo(), QStringLiteral("it's"));
  EXPECT_EQ(lost->memo()->toPlainText(), QStringLiteral("its")) << "no apostrophe";
  lost->bOKClick();
  ASSERT_FALSE(lost.isNull());
  EXPECT_TRUE(lost->isVisible());
  ASSERT_FALSE(prompts.prompts().isEmpty());
  EXPECT_EQ(prompts.prompts().last().title, QStringLiteral("메모 저장"));
  EXPECT_TRUE(lost->memoUnsaved());
  lost->close();

  ring(QStringLiteral("97001"), QString::fromLatin1(kCaller), QString());
  QPointer<TfrmRingPopup_PM62> popup = open();
  const QString memo = QStringLiteral("주소 변경 요청, 내일 오전 재통화");
  popup->memo()->setPlainText(memo);
  popup->bOKClick();
  QTest::qWait(0);
  EXPECT_TRUE(popup.isNull()) << "closed (and freed) after the save";
  EXPECT_EQ(testQuery("SELECT con_memo FROM cti_call_log WHERE comp_id = 'DEMO01' AND call_no = "
                      "97001",
                      "con_memo"),
            (QVector<QStringList>{{memo}}));
  testQuery("DELETE FROM cti_call_log WHERE comp_id = 'DEMO01' AND call_no = 97001", "");
}

TEST_F(RingPopupTest, ALocationRowGrowsThePanelAndStartsTheMap) {
  REQUIRE_TEST_DB();
  WriteInt(reg::DLevel, 9);
  WriteInt(reg::AutoClose, 1);
  ring(QStringLiteral("1001"), QStringLiteral("01012345678"), QString(), QStringLiteral("01"));
  QPointer<TfrmRingPopup_PM62> popup = open();
  EXPECT_EQ(popup->size(), TfrmRingPopup_PM62::kLocationSize);
  EXPECT_TRUE(desk->MapShown);
  EXPECT_TRUE(desk->MapAutoClose);
  EXPECT_EQ(popup->mapLevel()->text(), QStringLiteral("9"));
  EXPECT_EQ(popup->address()->text(), QStringLiteral("서울특별시 강남구 강남대로 396"))
      << "the last row";
  EXPECT_TRUE(popup->memo()->toPlainText().contains(QStringLiteral("강남대로 396")));
  EXPECT_EQ(popup->providerLabel()->text(), QStringLiteral("어플이야"));
  ASSERT_EQ(launcher.started.size(), 1);
  EXPECT_TRUE(launcher.started[0].endsWith(QStringLiteral("locview|x=127.0276&y=37.4979&dlevel=9")))
      << launcher.started[0].toStdString();

  popup->mapAutoClose()->setChecked(false);
  EXPECT_FALSE(desk->MapAutoClose);
  popup->move(120, 80);
  popup->close();
  EXPECT_EQ(ReadText(reg::ScreenOption), QStringLiteral("2"));
  EXPECT_EQ(ReadInt(reg::ScreenX), 120);
  EXPECT_EQ(ReadInt(reg::AutoClose), 2);
  EXPECT_EQ(ReadInt(reg::DLevel), 9);

  // A service with the app but no row for this call: no map, the window stays small.
  ring(QStringLiteral("1003"), QStringLiteral("0311234567"), QString(), QStringLiteral("01"));
  QPointer<TfrmRingPopup_PM62> plain = open();
  EXPECT_EQ(plain->height(), TfrmRingPopup_PM62::kSize.height());
  EXPECT_FALSE(desk->MapShown);
  EXPECT_EQ(launcher.started.size(), 1);
  EXPECT_EQ(plain->pos(), QPoint(120, 80)) << "where the last one was closed";
  plain->close();
}

}  // namespace
