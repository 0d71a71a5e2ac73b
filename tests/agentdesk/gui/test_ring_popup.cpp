// The ring popup on the offscreen platform against the test database: a seeded caller's
// popup with its service, class and today's calls, the memo kept until the database took
// it, the location panel and the map window, the close and its saved place.
#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/ring_popup.h"
#include "common/config_keys.h"
#include "common/process_helpers.h"
#include "common/text_helpers.h"
#include "db_test_support.h"
#include "desk_probe.h"
#include "fake_clock.h"
#include "recording_launcher.h"

using namespace agentdesk;

namespace {

// A caller of this test alone, so that the shared database's seeded calls stay as the
// other tests expect them.
constexpr const char* kCaller = "01077001122";

// Where the desk starts the call's map window.
struct MapWindows final : CallWindows {
  QStringList started;
  void startMapWindow(const QString& argument) override { started << argument; }
};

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
    desk->setRingLookups(&lookups, &clock);
    desk->setCallWindows(&maps);
    dataModule.DatabaseOpen(session);
    clock.set(QDateTime(QDate::currentDate(), QTime(12, 0)));
  }
  void TearDown() override { SetLauncher(nullptr); }

  // The ring as the ring handling fills the current call.
  void ring(const QString& callId, const QString& ani, const QString& classCode,
            const QString& appleLink = QStringLiteral("00")) {
    CurrentCall& call = DeskProbe::call(*desk);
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
    DeskProbe::setMapShown(*desk, false);
  }
  // The popup as a ring opens it: at once, filled when the ring's lookup is back.
  TfrmRingPopup_PM62* open() {
    auto* popup =
        new TfrmRingPopup_PM62({desk.get(), &session, &deskLog, &prompts, &dataModule, &clock,
                                [this](const QByteArray& r) {
                                  forwarded << QString::fromLatin1(r);
                                  return forwardWorks;
                                }},
                               desk->call(), nullptr);
    popup->show();
    QVector<RingData> results;
    const auto connection = QObject::connect(desk.get(), &AgentDesk::ringLookedUp,
                                             [&](const RingData& r) { results << r; });
    desk->lookUpPopup();
    if (!OnlyNumber(desk->call().ANI).isEmpty() || desk->call().PopupLinkPos > 0) {
      const QDeadlineTimer deadline(10000);
      while (results.isEmpty() && !deadline.hasExpired()) QTest::qWait(5);
      EXPECT_FALSE(results.isEmpty()) << "the ring's lookup came back";
    }
    QObject::disconnect(connection);
    return popup;
  }
  bool logged(const QString& text) const { return deskLog.screenLines().join('\n').contains(text); }

  QTemporaryDir registry;
  RecordingLauncher launcher;
  MapWindows maps;
  AgentSession session;
  TMyCollection services;
  DeskLog deskLog;
  RecordingPrompts prompts;
  ManualTimerFactory timers;
  RpcctlControl control;
  TdmMySql_PM62 dataModule{prompts};
  FakeClock clock;
  RingLookupWorker lookups;
  std::unique_ptr<AgentDesk> desk;
  QStringList forwarded;
  bool forwardWorks = true;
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
  EXPECT_EQ(popup->countLabel()->text(), QStringLiteral("2 건")) << "the rows' count";
  EXPECT_EQ(popup->lookupNote()->text(), QString());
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

  // A call the log does not know (yet): the popup says so and keeps the text.
  ring(QStringLiteral("97999"), QString::fromLatin1(kCaller), QString());
  QPointer<TfrmRingPopup_PM62> lost = open();
  QTest::keyClicks(lost->memo(), QStringLiteral("its"));
  lost->bOKClick();
  ASSERT_FALSE(lost.isNull());
  EXPECT_TRUE(lost->isVisible());
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().last().title, QStringLiteral("메모 저장"));
  EXPECT_TRUE(prompts.prompts().last().text.startsWith(
      QStringLiteral("이 통화의 기록이 아직 없어 메모를 저장하지 못했습니다.")));
  EXPECT_TRUE(lost->memoUnsaved());
  lost->close();

  // Characters the database's code page lacks: named, nothing written, the text kept.
  ring(QStringLiteral("97001"), QString::fromLatin1(kCaller), QString());
  QPointer<TfrmRingPopup_PM62> lossy = open();
  const QString typed = QStringLiteral("처리 완료 ✔ — 감사 😀");
  lossy->memo()->setPlainText(typed);
  lossy->bOKClick();
  ASSERT_FALSE(lossy.isNull());
  EXPECT_EQ(lossy->memo()->toPlainText(), typed);
  ASSERT_EQ(prompts.prompts().size(), 2);
  EXPECT_TRUE(prompts.prompts().last().text.contains(QStringLiteral("✔ — 😀")))
      << prompts.prompts().last().text.toStdString();
  EXPECT_EQ(testQuery("SELECT con_memo FROM cti_call_log WHERE comp_id = 'DEMO01' AND call_no = "
                      "97001",
                      "con_memo"),
            (QVector<QStringList>{{QString()}}));
  lossy->close();

  // An empty memo on the empty record is saved (the record was found): the popup closes.
  QPointer<TfrmRingPopup_PM62> empty = open();
  empty->bOKClick();
  QTest::qWait(0);
  EXPECT_TRUE(empty.isNull());
  EXPECT_EQ(prompts.prompts().size(), 2);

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

  // The same text saved again leaves the record as it was and still counts as saved.
  QPointer<TfrmRingPopup_PM62> again = open();
  again->memo()->setPlainText(memo);
  again->bOKClick();
  QTest::qWait(0);
  EXPECT_TRUE(again.isNull());
  EXPECT_EQ(prompts.prompts().size(), 2);
  testQuery("DELETE FROM cti_call_log WHERE comp_id = 'DEMO01' AND call_no = 97001", "");
}

TEST_F(RingPopupTest, ALocationRowGrowsThePanelAndStartsTheMap) {
  REQUIRE_TEST_DB();
  WriteInt(reg::DLevel, 9);
  WriteInt(reg::AutoClose, 1);
  ring(QStringLiteral("1001"), QStringLiteral("01012345678"), QString(), QStringLiteral("01"));
  QPointer<TfrmRingPopup_PM62> popup = open();
  EXPECT_EQ(popup->size(), TfrmRingPopup_PM62::kLocationSize);
  EXPECT_TRUE(desk->isMapShown());
  EXPECT_TRUE(desk->mapClosesWithTheCall());
  EXPECT_EQ(popup->mapLevel()->text(), QStringLiteral("9"));
  EXPECT_EQ(popup->address()->text(), QStringLiteral("서울특별시 강남구 강남대로 396"))
      << "the last row";
  EXPECT_TRUE(popup->memo()->toPlainText().contains(QStringLiteral("강남대로 396")));
  EXPECT_EQ(popup->providerLabel()->text(), QStringLiteral("어플이야"));
  EXPECT_EQ(maps.started, QStringList{QStringLiteral("x=127.0276&y=37.4979&dlevel=9")});

  popup->mapAutoClose()->setChecked(false);
  EXPECT_FALSE(desk->mapClosesWithTheCall());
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
  EXPECT_FALSE(desk->isMapShown());
  EXPECT_EQ(maps.started.size(), 1);
  EXPECT_EQ(plain->pos(), QPoint(120, 80)) << "where the last one was closed";
  plain->close();
}

// The apostrophe never enters the memo, whichever way it comes: typed, pasted, or
// committed by an input method.
TEST_F(RingPopupTest, NoApostropheEntersTheMemo) {
  ring(QStringLiteral("1"), QStringLiteral("anonymous"), QString());
  QPointer<TfrmRingPopup_PM62> popup = open();
  QTest::keyClicks(popup->memo(), QStringLiteral("it's"));
  EXPECT_EQ(popup->memo()->toPlainText(), QStringLiteral("its"));
  QGuiApplication::clipboard()->setText(QStringLiteral(" O'Brien's"));
  popup->memo()->paste();
  EXPECT_EQ(popup->memo()->toPlainText(), QStringLiteral("its OBriens"));
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral(" 고객'님"));
  QCoreApplication::sendEvent(popup->memo(), &commit);
  EXPECT_EQ(popup->memo()->toPlainText(), QStringLiteral("its OBriens 고객님"));
  popup->close();
}

// A withheld (or empty) number has no history: not the day's calls of everybody.
TEST_F(RingPopupTest, AWithheldNumberShowsNoHistory) {
  REQUIRE_TEST_DB();
  for (const char* ani : {"", "anonymous", "P"}) {
    ring(QStringLiteral("1001"), QString::fromLatin1(ani), QString());
    QPointer<TfrmRingPopup_PM62> popup = open();
    EXPECT_EQ(popup->callLog()->rowCount(), 0) << ani;
    EXPECT_EQ(popup->countLabel()->text(), QStringLiteral("0 건")) << ani;
    popup->close();
  }
}

// A database that cannot be reached: the popup says so in itself, no box opens over the
// ring, and the count stays empty rather than wrong.
TEST_F(RingPopupTest, AFailedLookupShowsInThePopup) {
  session.DBHost = QStringLiteral("127.0.0.1");
  session.DBPort = closedPort();
  ring(QStringLiteral("1002"), QStringLiteral("01012345678"), QString(), QStringLiteral("01"));
  QPointer<TfrmRingPopup_PM62> popup = open();
  EXPECT_EQ(popup->lookupNote()->text(), QStringLiteral("DB 연결 ERROR......SELECT_Call_Log"));
  EXPECT_EQ(popup->callLog()->rowCount(), 0);
  EXPECT_TRUE(prompts.prompts().isEmpty());
  EXPECT_EQ(popup->height(), TfrmRingPopup_PM62::kSize.height());
  popup->close();
}

// "팝업 전송" logs the resend only when the record went out.
TEST_F(RingPopupTest, TheResendIsLoggedOnlyWhenSent) {
  session.PersonCallServer = true;
  ring(QStringLiteral("1002"), QStringLiteral("anonymous"), QString());
  QPointer<TfrmRingPopup_PM62> popup = open();
  forwardWorks = false;
  popup->bCallData_SendClick();
  EXPECT_EQ(forwarded.size(), 1);
  EXPECT_FALSE(logged(QStringLiteral(">>>>[콜마너]콜서버 전송")));
  forwardWorks = true;
  popup->bCallData_SendClick();
  EXPECT_TRUE(logged(QStringLiteral(">>>>[콜마너]콜서버 전송#2602")));
  popup->close();
}

}  // namespace
