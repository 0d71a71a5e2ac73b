// The make-call sequence against the simulator (what reaches the server, the state dance
// around the dialog, the state check, the dial requests), and the rules it shares with
// every way of dialling: the caller-ID rules, the masked display, the dialling states and
// where the call windows open.
#include <gtest/gtest.h>

#include <QStringList>

#include "agentdesk/core/make_call.h"
#include "agentdesk/core/window_placement.h"
#include "common/config_keys.h"
#include "desk_fixture.h"
#include "desk_probe.h"
#include "registry_fixture.h"

using namespace agentdesk;
using agentdesk::testing::Desk;
using agentdesk::testing::SimDesk;

namespace {

// ---- the rules -------------------------------------------------------------------------

TEST(CallerIdRules, EveryRuleInItsOrder) {
  struct Case {
    const char* cid;
    const char* company;
    int rule;
  } const cases[] = {
      {"15881000", "DEMO01", 0},      // a service number: every company
      {"15881000", "PM62", 0},        //
      {"0212345678", "DEMO01", 0},    // a land line
      {"05051234567", "DEMO01", 44},  // premium rate: every company
      {"05051234567", "PM62", 44},    //
      {"0601234567", "PM311037", 44},
      {"01012345678", "DEMO01", 2},  // a mobile: only the privileged companies
      {"01012345678", "PM611001", 0},
      {"01012345678", "pm021022", 0},  // the company ID is compared in upper case
      {"7123456", "DEMO01", 1},        // neither 0 nor 1 first
      {"7123456", "PM311121", 0},      // ... allowed to a privileged company when long
      {"71234", "PM62", 3},            // ... but not when short
      {"712345", "PM62", 3},           // six digits are short
      {"", "DEMO01", 1},
      {"", "PM62", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallerIdRule(QString::fromLatin1(c.cid), QString::fromLatin1(c.company)), c.rule)
        << c.cid << " for " << c.company;
  }
  // The message carries the code itself and ends in three spaces, so callers must compare it
  // whole.
  EXPECT_EQ(CallerIdRuleMessage(44),
            QStringLiteral("발신(CID) 번호는 사용할 수 없는 번호 입니다. 44!!   "));
}

TEST(CallerIdRules, TheDialInputCheckReadsDigitsAndNamesWhatIsMissing) {
  // A missing number or caller ID gives the input-error title and leaves the field as typed. A
  // caller ID that breaks a rule gives the change-error title with the rule's message and sets
  // clearCid. "060-123-4567" reads as 0601234567, which is rule 44.
  DialInputCheck check = CheckDialInput(QStringLiteral("0212345678"), QStringLiteral("1588-1000"),
                                        QStringLiteral("DEMO01"));
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.cidDigits, QStringLiteral("15881000")) << "hyphens are ignored";

  check = CheckDialInput({}, QStringLiteral("15881000"), QStringLiteral("DEMO01"));
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.title, QStringLiteral("입력 오류"));
  EXPECT_EQ(check.message, QStringLiteral("수신 전화번호를 입력해 주세요!!"));
  check = CheckDialInput(QStringLiteral("0212345678"), {}, QStringLiteral("DEMO01"));
  EXPECT_EQ(check.message, QStringLiteral("발신(CID) 번호를 입력해 주세요!!"));
  EXPECT_FALSE(check.clearCid);

  check = CheckDialInput(QStringLiteral("0212345678"), QStringLiteral("060-123-4567"),
                         QStringLiteral("DEMO01"));
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.title, QStringLiteral("발신번호 변경 오류"));
  EXPECT_EQ(check.message, CallerIdRuleMessage(44));
  EXPECT_TRUE(check.clearCid);
}

TEST(DialRules, MaskedDisplayAndTheStatesThatMayDial) {
  EXPECT_EQ(DialRequestDisplay(QStringLiteral("01012345678"), true), QStringLiteral("010123456**"));
  EXPECT_EQ(DialRequestDisplay(QStringLiteral("01012345678"), false),
            QStringLiteral("01012345678"));
  // Masking is the same two-asterisk rule as in the history windows, so a one-digit number shows
  // as "**".
  EXPECT_EQ(DialRequestDisplay(QStringLiteral("7"), true), QStringLiteral("**"));

  // The two lists differ: 0, 4, 8, 21, 24 and 31 may place a call but not start one, while 1, 3,
  // 11 and 18 may do both.
  const QList<int> place = {0, 1, 3, 4, 8, 11, 18, 21, 24, 31};
  const QList<int> noPlace = {-1, 9, 10, 19, 20, 25, 33};
  for (int s : place) EXPECT_TRUE(MayPlaceCall(s)) << s;
  for (int s : noPlace) EXPECT_FALSE(MayPlaceCall(s)) << s;
  const QList<int> start = {1, 2, 3, 11, 15, 18};
  const QList<int> noStart = {-1, 0, 4, 7, 8, 19, 21, 24, 25, 31, 33};
  for (int s : start) EXPECT_TRUE(MayStartCall(s)) << s;
  for (int s : noStart) EXPECT_FALSE(MayStartCall(s)) << s;
}

TEST(WindowPlacement, BelowOrAboveTheBarAndTheSavedPlace) {
  const QSize screen(1920, 1080);  // a third of the width: 640; of the height: 360
  const QSize dialog(341, 580);
  struct Case {
    int barTop;
    int expectedTop;
    bool below;
  } const cases[] = {
      {100, 158, true},
      {500, 558, true},  // lower than a third of the height, still high by the width rule
      {639, 697, true},
      {640, 640 - 580 - 2, false},
      {1000, 1000 - 580 - 2, false},
  };
  // The dialog sits 2 pixels below the bar while the bar's top is under 640, a third of the width:
  // 100 + 56 + 2 = 158. From 640 on it sits 2 pixels above: 640 - 580 - 2 = 58. The left edge
  // always follows the bar's.
  for (const Case& c : cases) {
    bool below = false;
    const QPoint at = CallDialogPlace(QRect(300, c.barTop, 704, 56), screen, dialog, {}, &below);
    EXPECT_EQ(at, QPoint(300, c.expectedTop)) << c.barTop;
    EXPECT_EQ(below, c.below) << c.barTop;
  }
  const SavedPlace saved{true, 40, 70};  // top in X, left in Y
  EXPECT_EQ(CallDialogPlace(QRect(300, 100, 704, 56), screen, dialog, saved), QPoint(70, 40));

  // The strip sits flush with the bar and keeps its left edge: below at 100 + 56 = 156, and above
  // at 700 - 30 = 670 when the bar is low.
  EXPECT_EQ(DialInfoStripPlace(QRect(300, 100, 704, 56), screen, QSize(704, 30)), QPoint(300, 156));
  EXPECT_EQ(DialInfoStripPlace(QRect(300, 700, 704, 56), screen, QSize(704, 30)), QPoint(300, 670));
  // The box: right of the bar while its left edge is within a third of the height.
  EXPECT_EQ(DialInfoBoxPlace(QRect(360, 200, 704, 56), screen, QSize(250, 55)), QPoint(1064, 200));
  // One pixel past 360 the box goes left of the bar: 361 - 250 = 111. At 360 it sits right of it:
  // 360 + 704 = 1064. The top stays the bar's.
  EXPECT_EQ(DialInfoBoxPlace(QRect(361, 200, 704, 56), screen, QSize(250, 55)), QPoint(111, 200));
}

// ---- the sequence ----------------------------------------------------------------------

// Front ends that answer as the agent would: the dialog accepts what the test typed.
struct FakeFrontEnds final : MakeCallFrontEnds {
  // Must point at the sequence before a dialog runs, because answer() hands the typed input to it.
  MakeCallSequence* sequence = nullptr;
  // False makes every dialog report a cancel without checking anything.
  bool accept = true;
  QString number = QStringLiteral("0212345678");
  QString cid = QStringLiteral("1588-1000");
  QStringList opened;
  struct Info {
    bool smallBox;
    QString caption, number, cid;
  };
  QVector<Info> infos;

  bool runMakeCallDialog() override { return answer(QStringLiteral("dialog")); }
  bool runExtensionCallDialog() override { return answer(QStringLiteral("extension")); }
  void showClickToDial() override { opened << QStringLiteral("c2d"); }
  void showDialInfo(bool smallBox, const QString& caption, const QString& n,
                    const QString& c) override {
    infos.push_back({smallBox, caption, n, c});
  }
  // Records which dialog opened. When accepting, it passes the typed number twice with the caller
  // ID to checkAndAccept, whose result becomes the dialog's result; the clear-field flag it sets
  // is not read.
  bool answer(const QString& which) {
    opened << which;
    if (!accept) return false;
    bool clear = false;
    return sequence->checkAndAccept(number, number, cid, &clear);
  }
};

class MakeCall : public RegistryFixture {
 protected:
  // Each test gets a fresh simulator and desk under an ordinary company, DEMO01, for the caller-ID
  // rules. The front ends are wired to the sequence before the login, so no dialog can run without
  // them.
  void SetUp() override {
    RegistryFixture::SetUp();
    t = std::make_unique<SimDesk>();
    d().session.CompanyID = QStringLiteral("DEMO01");
    sequence = std::make_unique<MakeCallSequence>(*d().desk, d().session, d().deskLog, d().prompts);
    fronts.sequence = sequence.get();
    sequence->setFrontEnds(&fronts);
    ASSERT_TRUE(d().loginAndWait());
  }
  Desk& d() { return t->d; }
  std::string calls() { return t->console("calls"); }
  // Waits until the simulator's agent listing shows AG01 on extension 2001 in the given state, and
  // returns false if it never does.
  bool serverState(int code) {
    return d().until([&] {
      return t->console("agents").find("AG01 ext=2001 in state=" + std::to_string(code)) !=
             std::string::npos;
    });
  }

  std::unique_ptr<SimDesk> t;
  std::unique_ptr<MakeCallSequence> sequence;
  FakeFrontEnds fronts;
};

TEST_F(MakeCall, TheDialogsNumberAndCallerIdReachTheServer) {
  d().session.DialInfoView = true;
  d().desk->historyAreaToggled(true);
  // Kind 1 opens the make-call dialog, which accepts the typed number and "1588-1000".
  sequence->Agent_MakeCall_PM62(QStringLiteral("0212345678"), 1);
  EXPECT_EQ(fronts.opened, QStringList{QStringLiteral("dialog")});
  EXPECT_TRUE(d().captions.contains(QStringLiteral("상태변경중...")));
  // The desk shows the dialling state as soon as the dial is made, before the server's own report
  // moves it on.
  EXPECT_EQ(d().desk->agentState(), state::kDialled) << "until the server reports";
  ASSERT_TRUE(d().until([&] {
    return calls().find("ani=15881000 dnis=0212345678") != std::string::npos;
  })) << calls();
  EXPECT_TRUE(d().logged(QStringLiteral("MakeCall >>>>>>>>>>>> 0212345678")));
  EXPECT_EQ(ReadText(reg::LAST_TRY_CID), QStringLiteral("1588-1000")) << "as typed";
  EXPECT_EQ(d().desk->cti().outboundCid(), QStringLiteral("15881000")) << "digits";
  EXPECT_EQ(d().desk->outgoing().LastDialledNumber, QStringLiteral("0212345678"));
  ASSERT_EQ(fronts.infos.size(), 1);
  EXPECT_TRUE(fronts.infos[0].smallBox) << "the history panel is open";
  EXPECT_EQ(fronts.infos[0].caption,
            QStringLiteral("전화걸기 정보 >> 수신번호: 0212345678, 발신번호: 15881000"));
  ASSERT_TRUE(d().until([&] { return d().desk->agentState() == 22; }));
  EXPECT_TRUE(d().prompts.prompts().isEmpty());
}

TEST_F(MakeCall, CancelReturnsToWaitingOnlyWhenItLeftWaiting) {
  fronts.accept = false;
  // Started from waiting, a cancel puts the server and then the desk back in waiting (3), and no
  // call goes out.
  sequence->Agent_MakeCall_PM62(QStringLiteral("0212345678"), 1);
  ASSERT_TRUE(serverState(3)) << t->console("agents");
  EXPECT_TRUE(d().until([&] { return d().desk->agentState() == state::kWaiting; }));
  EXPECT_EQ(calls(), "ok 0 calls");

  d().desk->mRestClick();
  ASSERT_TRUE(d().until([&] { return d().desk->agentState() == 11; }));
  sequence->Agent_MakeCall_PM62(QStringLiteral("2002"), 2);
  // From rest (11) the cancel must change nothing; the hundred pumps give a late state change the
  // chance to show before the check.
  for (int i = 0; i < 100; ++i) d().pump();
  EXPECT_EQ(d().desk->agentState(), 11) << "cancel from rest changes nothing";
  EXPECT_TRUE(serverState(11));
}

TEST_F(MakeCall, TheDialStepRefusesStatesOutsideItsList) {
  // Listening to a recording (25) when a dial request of the side socket arrives.
  t->console("state AG01 25");
  ASSERT_TRUE(d().until([&] { return d().desk->agentState() == 25; }));
  // The dial thread's request is checked against the dial step's state list first; 25 is not on
  // it, so a prompt replaces the dial and nothing is logged.
  sequence->dialFromThread({QStringLiteral("0212345678"), QStringLiteral("15881000")});
  ASSERT_EQ(d().prompts.prompts().size(), 1);
  EXPECT_EQ(d().prompts.prompts()[0].title, QStringLiteral("상태 오류"));
  EXPECT_EQ(d().prompts.prompts()[0].text, QStringLiteral("현재 전화를 걸수 없는 상태입니다!123!"));
  EXPECT_FALSE(d().logged(QStringLiteral("MakeCall >>>>")));
  EXPECT_EQ(d().desk->agentState(), 25);

  // Talking (4) is in the list: the call goes out (the server then decides).
  d().prompts.clear();
  // Back to waiting, then a ring that is answered brings the desk to talking (4) with a real call
  // on the server.
  t->console("state AG01 3");
  ASSERT_TRUE(d().until([&] { return d().desk->agentState() == 3; }));
  t->console("ring 0270001000 01099998888");
  ASSERT_TRUE(d().until([&] { return d().desk->agentState() == state::kRinging; }));
  d().desk->bAnswerClick();
  ASSERT_TRUE(d().until([&] { return d().desk->agentState() == 4; }));
  d().desk->numberChosen(QStringLiteral("0311112222"),
                         QStringLiteral("0311112222"));  // kind 3 dials the state as left
  sequence->Agent_MakeCall_PM62(QStringLiteral("0311112222"), 3);
  EXPECT_TRUE(d().prompts.prompts().isEmpty());
  EXPECT_TRUE(d().logged(QStringLiteral("MakeCall >>>>>>>>>>>> 0311112222")));
}

TEST_F(MakeCall, DialledNeverHidesALostPhone) {
  for (int lost : {state::kPhoneLost, state::kLoggedOut}) {
    // Each state is forced on the desk; placeCall must fail and must not replace the state with
    // the dialling one.
    DeskProbe::setAgentState(*d().desk, lost);
    EXPECT_FALSE(sequence->placeCall()) << "the CTI client refuses to dial without a phone";
    EXPECT_EQ(d().desk->agentState(), lost);
  }
}

TEST_F(MakeCall, ADialTheServerRefusesLeavesTheStateAndTheNextDialGoesOut) {
  d().desk->mRestClick();  // not waiting: the dial itself changes no state
  ASSERT_TRUE(d().until([&] { return d().desk->agentState() == 11; }));
  d().desk->cti().setOutboundCid(QStringLiteral("15881000"));
  // The agent's own extension: the server refuses the dial.
  d().desk->numberChosen(QStringLiteral("2001"), QStringLiteral("2001"));
  // Kind 3 dials the number chosen just before. The server refuses a call to the agent's own
  // extension, so the result is false while the attempt is still logged.
  EXPECT_FALSE(sequence->Agent_MakeCall_PM62(QStringLiteral("2001"), 3));
  EXPECT_TRUE(d().logged(QStringLiteral("MakeCall >>>>>>>>>>>> 2001")));
  EXPECT_EQ(d().desk->agentState(), 11) << "no dialling state for a refused dial";
  EXPECT_EQ(calls(), "ok 0 calls");

  // The bar's make-call is not blocked by a dial that never happened.
  sequence->makeCallButton();
  EXPECT_FALSE(d().logged(QStringLiteral("전화 거는 중 (0505)... 전화 걸기 안됨")));
  ASSERT_EQ(fronts.opened, QStringList{QStringLiteral("dialog")});
  EXPECT_EQ(d().desk->agentState(), state::kDialled) << "the dialog's dial was accepted";
  ASSERT_TRUE(d().until([&] {
    return calls().find("ani=15881000 dnis=0212345678") != std::string::npos;
  })) << calls();
}

TEST_F(MakeCall, DialRequestsOfTheCustomerProgramAndTheDialThread) {
  d().session.NumberMarking = true;
  // The customer program's request (3525 in the names further down) carries its own caller ID.
  sequence->dialFromCrm({QStringLiteral("01012345678"), QStringLiteral("15881000")});
  EXPECT_TRUE(fronts.opened.isEmpty()) << "3525 dials at once";
  // With NumberMarking on, the displayed and remembered numbers are masked while the server still
  // gets every digit.
  EXPECT_EQ(d().desk->outgoing().DialDisplayNumber, QStringLiteral("010123456**"));
  EXPECT_EQ(d().desk->outgoing().LastDialledNumber, QStringLiteral("010123456**"));
  EXPECT_EQ(ReadText(reg::LAST_TRY_CID), QStringLiteral("15881000"));
  ASSERT_TRUE(d().until([&] {
    return calls().find("ani=15881000 dnis=01012345678") != std::string::npos;
  })) << calls();

  // Without a caller ID the dial thread's request opens the make-call dialog.
  t->console("hangup 2001");
  ASSERT_TRUE(d().until([&] { return calls() == "ok 0 calls"; }));
  fronts.accept = false;
  sequence->dialFromThread({QStringLiteral("0315550000"), QString()});
  EXPECT_EQ(fronts.opened, QStringList{QStringLiteral("dialog")});
  // The request's number is kept as the dial number even though the dialog was cancelled.
  EXPECT_EQ(d().desk->outgoing().DialNumber, QStringLiteral("0315550000"));
}

TEST_F(MakeCall, DialRequestsPassTheMakeCallDialogsCallerIdRules) {
  // DEMO01 is an ordinary company: mobile, premium-rate and odd caller IDs are refused.
  const struct {
    const char* number;
    const char* cid;
    const char* refusal;  // "" when the call goes out
  } cases[] = {
      {"0601234567", "0212345678", ""},
      {"0601234567", "01012345678", "발신(CID) 번호는 사용할 수 없는 번호 입니다. 2!!"},
      {"0601234567", "0505-123-4567", "발신(CID) 번호는 사용할 수 없는 번호 입니다. 44!!"},
      {"0601234567", "7123456", "발신(CID) 번호는 사용할 수 없는 번호 입니다. 1!!"},
      {"", "15881000", "수신 전화번호를 입력해 주세요!!"},
  };
  // Both request paths run the same refusals as dialRequestRefusal. A refused request logs the
  // number, the caller ID and the reason, and neither logs a dial nor reaches the server. An
  // accepted one is hung up and the agent is put back to waiting (3) before the next case.
  for (const bool fromCrm : {true, false}) {
    for (const auto& k : cases) {
      const MessageArgs args{QString::fromUtf8(k.number), QString::fromUtf8(k.cid)};
      const QString name =
          QStringLiteral("%1 %2 %3").arg(fromCrm ? "3525" : "3526", k.number, k.cid);
      EXPECT_EQ(sequence->dialRequestRefusal(args), QString::fromUtf8(k.refusal))
          << name.toStdString();
      const auto dials = [&] {
        return d().deskLog.screenLines().filter(QStringLiteral("MakeCall >>>>")).size();
      };
      const qsizetype dialsBefore = dials();
      if (fromCrm) {
        sequence->dialFromCrm(args);
      } else {
        sequence->dialFromThread(args);
      }
      // A non-empty refusal text means this request must be turned down.
      if (*k.refusal != 0) {
        EXPECT_TRUE(d().logged(QStringLiteral("전화걸기 요청 거부: %1 (발신번호: %2) %3")
                                   .arg(k.number, k.cid, QString::fromUtf8(k.refusal))))
            << name.toStdString();
        EXPECT_EQ(dials(), dialsBefore) << name.toStdString();
        EXPECT_EQ(calls(), "ok 0 calls") << name.toStdString();
        continue;
      }
      EXPECT_TRUE(d().until([&] {
        return calls().find(std::string("ani=") + k.cid + " dnis=" + k.number) != std::string::npos;
      })) << name.toStdString()
          << calls();
      t->console("hangup 2001");
      ASSERT_TRUE(d().until([&] { return calls() == "ok 0 calls"; }));
      t->console("state AG01 3");
      ASSERT_TRUE(d().until([&] { return d().desk->agentState() == state::kWaiting; }));
    }
  }
  // No request here opened a dialog, because each came with a caller ID.
  EXPECT_TRUE(fronts.opened.isEmpty());
  // A privileged company may present a mobile number; hyphens are ignored and the caller
  // ID goes out as digits.
  d().session.CompanyID = QStringLiteral("pm62");
  sequence->dialFromCrm({QStringLiteral("0601234567"), QStringLiteral("010-1234-5678")});
  EXPECT_TRUE(d().until([&] {
    return calls().find("ani=01012345678 dnis=0601234567") != std::string::npos;
  })) << calls();
}

TEST_F(MakeCall, TheMakeCallButtonStaysBlockedWhileDialling) {
  d().desk->dialRequested(QStringLiteral("0212345678"), QStringLiteral("0212345678"));
  WriteText(reg::LAST_TRY_CID, QStringLiteral("15881000"));
  // A remembered dial together with the dialling state blocks the button: it logs the refusal with
  // the number and opens no dialog.
  DeskProbe::setAgentState(*d().desk, state::kDialled);
  sequence->makeCallButton();
  EXPECT_TRUE(d().logged(QStringLiteral("전화 거는 중 (0505)... 전화 걸기 안됨: 0212345678")));
  EXPECT_TRUE(fronts.opened.isEmpty());

  DeskProbe::setAgentState(*d().desk, state::kWaiting);
  d().session.C2D = true;
  // Once waiting with click-to-dial on, the button opens the click-to-dial list and presets the
  // caller ID last tried, read from the registry. It also marks the call kind as dialling.
  sequence->makeCallButton();
  EXPECT_EQ(fronts.opened, QStringList{QStringLiteral("c2d")}) << "click-to-dial on";
  EXPECT_EQ(d().desk->outgoing().PresetCID, QStringLiteral("15881000"));
  EXPECT_EQ(d().desk->callKind(), CallKind::Dialling);
  EXPECT_TRUE(d().logged(QStringLiteral("전화걸기: 0212345678")));
}

}  // namespace

int main(int argc, char** argv) {
  // The desk's waits pump Qt events, which need an application object alive for the whole run.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
