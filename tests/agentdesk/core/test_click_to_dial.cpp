// Click-to-dial against the simulator and the database of the pm62db fixture: the desk
// logged in as AG01, the campaign numbers of a company of this test's own (the seeded
// lists are rewound by the database tests running in parallel), the automatic mode's
// timer fired by hand.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <string>

#include "agentdesk/core/click_to_dial.h"
#include "agentdesk/core/make_call.h"
#include "campaign_test_company.h"
#include "common/config_keys.h"
#include "desk_fixture.h"

using namespace agentdesk;
using agentdesk::testing::Desk;
using agentdesk::testing::SimDesk;

namespace {

// The main window's part of the hang-up handling: re-arming the automatic mode.
struct HangupHook final : CallWindows {
  ClickToDial* clickToDial = nullptr;
  int calls = 0;
  void continueClickToDial() override {
    ++calls;
    if (clickToDial != nullptr) clickToDial->rearmAfterHangup();
  }
};

// A desk's click-to-dial on the campaign list of `company`.
struct Dialler {
  Dialler(Desk& d, const CampaignTestCompany& company) : desk(d) {
    const DbSettings db = testDbSettings();
    d.session.CompanyID = company.id;
    d.session.DBHost = db.host;
    d.session.DBPort = db.port;
    hook.clickToDial = &clickToDial;
    d.desk->setCallWindows(&hook);
  }
  ~Dialler() { desk.desk->setCallWindows(nullptr); }

  QStringList customers() const {
    QStringList numbers;
    for (const CampaignNumber& row : clickToDial.rows()) numbers << row.customer;
    return numbers;
  }

  Desk& desk;
  MakeCallSequence calls{*desk.desk, desk.session, desk.deskLog, desk.prompts};
  DatabaseCampaignSource source{desk.session, desk.prompts, desk.deskLog};
  ClickToDial clickToDial{*desk.desk, desk.session, calls, source, desk.timers};
  HangupHook hook;
};

bool HasCall(const std::string& calls, const QString& callerId, const QString& number) {
  return calls.find(("ani=" + callerId + " dnis=" + number).toStdString()) != std::string::npos;
}

}  // namespace

TEST(ClickToDial, AutomaticModeDialsTheWholeCampaignInOrderAndNeverTheEndRow) {
  REQUIRE_TEST_DB();
  CampaignTestCompany company("A", 7);
  SimDesk t;
  Desk& d = t.d;
  Dialler c(d, company);
  d.session.C2D = true;
  d.session.C2DAutoCall = true;
  d.session.C2DAutoOption = 1;
  ASSERT_TRUE(d.loginAndWait());
  ASSERT_TRUE(c.clickToDial.reload());
  EXPECT_EQ(c.customers(), Numbers(1, 5));
  EXPECT_EQ(c.clickToDial.rows().at(0).campaign, kTestCampaign);

  c.clickToDial.startAuto();
  EXPECT_TRUE(d.session.C2DRunning);
  EXPECT_TRUE(c.clickToDial.nextCallDue());
  DeskTimer* timer = d.timers.find("Timer_Auto");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 2000);

  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(d.timers.fire("Timer_Auto"));
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(c.clickToDial.nextCallDue());
    const OutgoingCall& o = d.desk->outgoing();
    EXPECT_EQ(o.DialDisplayNumber, Number(n));
    EXPECT_EQ(o.DialNumber, Number(n));
    EXPECT_EQ(o.LastDialledNumber, Number(n));
    EXPECT_EQ(d.desk->cti().outboundCid(), CallerId(n));
    EXPECT_EQ(ReadText(reg::LAST_TRY_CID), CallerId(n));
    // The server got the row's number with the row's caller ID.
    ASSERT_TRUE(d.until([&] { return HasCall(t.console("calls"), CallerId(n), Number(n)); }))
        << t.console("calls");
    // Reloaded: the numbers not dialled yet and one new one, END once the list runs out.
    QStringList expected = Numbers(n + 1, std::min(n + 5, 7));
    if (n + 5 > 7) expected << ClickToDial::kEnd;
    EXPECT_EQ(c.customers(), expected);

    t.console("hangup 2001");
    ASSERT_TRUE(d.until([&] { return c.hook.calls == n && MayStartCall(d.desk->agentState()); }));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);
    EXPECT_TRUE(c.clickToDial.nextCallDue());
  }

  // Only END is left: the tick dials nothing, and neither does a click on it.
  EXPECT_EQ(c.customers(), QStringList{ClickToDial::kEnd});
  ASSERT_TRUE(d.timers.fire("Timer_Auto"));
  EXPECT_FALSE(c.clickToDial.dialRow(1));
  EXPECT_EQ(t.console("calls"), "ok 0 calls");
  EXPECT_EQ(d.desk->outgoing().DialNumber, Number(7));
  EXPECT_EQ(company.dialled(), Numbers(1, 7));
}

TEST(ClickToDial, DialsNothingForEndOrMissingRowsWhileTalkingOrWhileADialRuns) {
  REQUIRE_TEST_DB();
  CampaignTestCompany company("B", 2);
  SimDesk t;
  Desk& d = t.d;
  Dialler c(d, company);
  ASSERT_TRUE(d.loginAndWait());
  ASSERT_TRUE(c.clickToDial.reload());
  const QStringList list{Number(1), Number(2), ClickToDial::kEnd};
  ASSERT_EQ(c.customers(), list);

  struct Refusal {
    const char* what;
    int row;
  };
  for (const Refusal& r :
       {Refusal{"the END row", 3}, Refusal{"row 0", 0}, Refusal{"a row past the list", 4}}) {
    EXPECT_FALSE(c.clickToDial.dialRow(r.row)) << r.what;
  }
  EXPECT_EQ(t.console("calls"), "ok 0 calls");
  EXPECT_TRUE(d.desk->outgoing().DialNumber.isEmpty());

  // Talking to a caller (state 4).
  t.console("ring 0270001000 01012345678");
  ASSERT_TRUE(d.until([&] { return d.desk->isRinging(); }));
  d.timers.fire("timerAutoAnswer");
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 4; }));
  EXPECT_FALSE(c.clickToDial.dialRow(1));
  EXPECT_TRUE(d.desk->outgoing().DialNumber.isEmpty());
  EXPECT_EQ(c.customers(), list);
  t.console("hangup 2001");
  ASSERT_TRUE(d.until([&] { return t.console("calls") == "ok 0 calls"; }));
  ASSERT_TRUE(d.until([&] { return MayStartCall(d.desk->agentState()); }));
  EXPECT_TRUE(company.dialled().isEmpty());

  // A click that comes in while a dial runs is ignored: one call goes out.
  int inner = -1;
  QObject::connect(&c.clickToDial, &ClickToDial::dialled, [&] {
    if (inner < 0) inner = c.clickToDial.dialRow(2) ? 1 : 0;
  });
  EXPECT_TRUE(c.clickToDial.dialRow(1));
  EXPECT_EQ(inner, 0);
  const std::string calls = t.console("calls");
  EXPECT_EQ(calls.rfind("ok 1 call:", 0), 0u) << calls;
  EXPECT_TRUE(HasCall(calls, CallerId(1), Number(1))) << calls;
  EXPECT_EQ(c.customers(), (QStringList{Number(2), ClickToDial::kEnd}));
  EXPECT_EQ(company.dialled(), QStringList{Number(1)});
}

TEST(ClickToDial, ARowWhoseCallerIdIsEndIsNeverDialled) {
  REQUIRE_TEST_DB();
  CampaignTestCompany company("E", 2);
  // The first number comes without a caller ID to dial it with.
  testQuery(
      "UPDATE tb_ctd_phone_list SET dnis = 'END' WHERE comp_id = :comp AND customer_no = "
      ":customer",
      "", {{QStringLiteral("comp"), company.id}, {QStringLiteral("customer"), Number(1)}});
  SimDesk t;
  Desk& d = t.d;
  Dialler c(d, company);
  d.session.C2D = true;
  d.session.C2DAutoCall = true;
  ASSERT_TRUE(d.loginAndWait());
  ASSERT_TRUE(c.clickToDial.reload());
  ASSERT_EQ(c.customers(), (QStringList{Number(1), Number(2), ClickToDial::kEnd}));
  ASSERT_EQ(c.clickToDial.rows().at(0).dnis, ClickToDial::kEnd);

  EXPECT_FALSE(c.clickToDial.dialRow(1)) << "a click";
  c.clickToDial.startAuto();
  ASSERT_TRUE(d.timers.fire("Timer_Auto"));  // the timer dials row 1 too
  EXPECT_EQ(t.console("calls"), "ok 0 calls");
  EXPECT_TRUE(d.desk->outgoing().DialNumber.isEmpty());
  EXPECT_TRUE(company.dialled().isEmpty());
  // The row with a caller ID still dials.
  EXPECT_TRUE(c.clickToDial.dialRow(2));
  EXPECT_TRUE(d.until([&] { return HasCall(t.console("calls"), CallerId(2), Number(2)); }))
      << t.console("calls");
}

TEST(ClickToDial, AutomaticModeWaitsTheConfiguredPauseAfterAHangup) {
  Desk d(closedPort());
  MakeCallSequence calls(*d.desk, d.session, d.deskLog, d.prompts);
  DatabaseCampaignSource source(d.session, d.prompts, d.deskLog);
  ClickToDial c2d(*d.desk, d.session, calls, source, d.timers);
  DeskTimer* timer = d.timers.find("Timer_Auto");
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->isActive()) << "off until started";

  struct Pause {
    int option;
    int seconds;
    int milliseconds;
  };
  for (const Pause& p : {Pause{1, 10, 2000}, Pause{2, 10, 10000}, Pause{2, 5, 5000},
                         Pause{2, 0, 1000}, Pause{2, -7, 1000}, Pause{2, 86400, 3600000}}) {
    SCOPED_TRACE(::testing::Message() << "option " << p.option << ", " << p.seconds << " s");
    d.session.C2DAutoOption = p.option;
    d.session.C2DAutoInterval = p.seconds;
    c2d.startAuto();
    EXPECT_EQ(timer->interval(), 2000) << "the first call comes 2 s after the start";
    ASSERT_TRUE(d.timers.fire("Timer_Auto"));  // the first call (the list is empty here)
    EXPECT_FALSE(timer->isActive());
    c2d.rearmAfterHangup();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), p.milliseconds);
    EXPECT_TRUE(c2d.nextCallDue());

    c2d.stopAuto();
    EXPECT_FALSE(d.session.C2DRunning);
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(c2d.nextCallDue());
    c2d.rearmAfterHangup();
    EXPECT_FALSE(timer->isActive()) << "a hang-up after the stop re-arms nothing";
  }
}

TEST(ClickToDial, AFailedLoadShowsTheDatabaseMessageAndKeepsTheList) {
  REQUIRE_TEST_DB();
  CampaignTestCompany company("C", 1);
  Desk d(closedPort());
  Dialler c(d, company);
  ASSERT_TRUE(c.clickToDial.reload());
  const QStringList list{Number(1), ClickToDial::kEnd};
  ASSERT_EQ(c.customers(), list);
  EXPECT_TRUE(d.prompts.prompts().isEmpty());

  d.session.DBPort = closedPort();
  EXPECT_FALSE(c.clickToDial.reload());
  EXPECT_EQ(c.customers(), list);
  ASSERT_EQ(d.prompts.prompts().size(), 1);
  const Prompt shown = d.prompts.prompts().at(0);
  EXPECT_EQ(shown.title, QStringLiteral("DB 오류"));
  EXPECT_EQ(shown.text, QStringLiteral("DB 연결 ERROR...... 10"));
  EXPECT_EQ(shown.icon, PromptIcon::Warning);
  EXPECT_TRUE(shown.systemModal);
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Dialling remembers the caller ID in the registry: a store of this run's own.
  QTemporaryDir registry;
  qputenv("AGENTDESK_REGISTRY", (registry.path() + QStringLiteral("/registry")).toUtf8());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
