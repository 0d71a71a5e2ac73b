// The settings dialog's rules without its window: what the pages open with, the values
// each save writes (order, values, the VMS condition) into the real registry store with
// their session copies, what the next login reads back, the interval's minimum, the
// popup reset and the information text; and a saved option changing what the running
// desk does with the next call from the simulator.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/settings_rules.h"
#include "desk_fixture.h"
#include "registry_fixture.h"

using namespace agentdesk;

namespace {

// "Name=value" for each write, in order.
QStringList describe(const QVector<SettingWrite>& writes) {
  QStringList lines;
  for (const SettingWrite& w : writes) {
    // Integer settings print their number and every other type its text. This lets one string list
    // capture a whole save in order, along with which field each write used.
    const QString value = w.setting->type == RegType::Integer ? QString::number(w.number) : w.text;
    lines << QString::fromLatin1(w.setting->name) + QLatin1Char('=') + value;
  }
  return lines;
}

// Every box of the general page is ticked, including keeping the main window at its current place
// and resetting the ring popup's place.
GeneralPage everythingOn() {
  GeneralPage page;
  page.mainAtCurrentPlace = true;
  page.resetRingPopupPlace = true;
  page.dialInfoView = page.dialInfoViewExit = page.callPopup = page.callPopupAutoClose = true;
  page.callLogDiv = page.personCallServer = page.autoHangup = page.autoRecover = true;
  page.waitCallAutoDisplay = page.busyQueue = page.workState = true;
  return page;
}

// Popup and automatic hang-up are cleared explicitly; the other flags keep GeneralPage's defaults,
// which the expected writes below show as off.
GeneralPage everythingOff() {
  GeneralPage page;
  page.callPopup = page.autoHangup = false;
  return page;
}

using SettingsRules = RegistryFixture;

// C2DIntervalText keeps a whole number of at least five after trimming spaces. Anything else
// becomes "5": below five, zero, negative, fractional, empty, non-numeric, or too large to read as
// a number.
TEST(SettingsRulesInterval, TheIntervalIsANumberOfAtLeastFiveSeconds) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {{"3", "5"},  {"abc", "5"}, {"5", "5"},     {"30", "30"},         {"", "5"},
               {"-8", "5"}, {"4.5", "5"}, {" 12 ", "12"}, {"99999999999", "5"}, {"0", "5"}};
  for (const auto& c : cases)
    EXPECT_EQ(C2DIntervalText(QString::fromUtf8(c.typed)), QString::fromUtf8(c.stored)) << c.typed;
}

// With the current place, both MainX and MainY are written and MainOption is 2. The ring-popup
// reset adds ScreenOption=1, and VMS adds BUSY_QUEUE_YN. Centred without VMS, the save writes
// MainOption=1 and drops all four of those keys. CALL_POPUP_WINK is written as N in both cases.
TEST(SettingsRulesWrites, TheGeneralPageWritesItsValuesInTheirOrder) {
  const QPoint mainTopLeft(320, 40);  // left 320, top 40
  const struct {
    const char* what;
    GeneralPage page;
    int useVms;
    QStringList expected;
  } cases[] = {
      {"current place, ring popup reset, VMS",
       everythingOn(),
       1,
       {"MainX=40", "MainY=320", "MainOption=2", "ScreenOption=1", "DIAL_INFO_VIEW=Y",
        "DIAL_INFO_VIEW_EXIT=Y", "CALL_POPUP_WINK=N", "CALL_POPUP_YN=Y", "CALL_POPUP_AUTO_CLOSE=Y",
        "CALL_LOG_DIV=Y", "PERSON_CALL_SERVER=Y", "AUTO_HANGUP=Y", "AUTO_RECOVER=Y",
        "BUSY_QUEUE_YN=Y", "WaitCall_Auto_Display=Y", "Work_State=Y"}},
      {"centre, no VMS: the stored place and the forced transfer stay",
       everythingOff(),
       0,
       {"MainOption=1", "DIAL_INFO_VIEW=N", "DIAL_INFO_VIEW_EXIT=N", "CALL_POPUP_WINK=N",
        "CALL_POPUP_YN=N", "CALL_POPUP_AUTO_CLOSE=N", "CALL_LOG_DIV=N", "PERSON_CALL_SERVER=N",
        "AUTO_HANGUP=N", "AUTO_RECOVER=N", "WaitCall_Auto_Display=N", "Work_State=N"}},
  };
  // QStringList equality is positional, so a save that writes the right values in a different
  // order fails here.
  for (const auto& c : cases)
    EXPECT_EQ(describe(GeneralPageWrites(c.page, mainTopLeft, c.useVms)), c.expected) << c.what;
}

// optionAtOnce false is written as option 2, and the interval goes through the same five-second
// floor, so "3" is stored as 5. HotKeyWrites writes F6 then F7 from its two flags, and the popup
// reset writes "1" to six place options.
TEST(SettingsRulesWrites, TheOtherPagesWriteTheirOwnValues) {
  C2DPage c2d;
  c2d.c2d = true;
  c2d.optionAtOnce = false;
  c2d.interval = QStringLiteral("3");
  EXPECT_EQ(describe(C2DWrites(c2d)),
            QStringList({"C2D=Y", "C2D_AutoCall=N", "C2D_Auto_Option=2", "C2D_Auto_Interval=5"}));
  EXPECT_EQ(describe(HotKeyWrites(true, false)), QStringList({"F6=Y", "F7=N"}));
  EXPECT_EQ(describe(PopupResetWrites()),
            QStringList({"WaitCallOption=1", "MakeCallOption=1", "Exten_CallOption=1",
                         "ScreenOption=1", "Transfer_CallOption=1", "C2D_Option=1"}));
}

// This runs against the real registry store. BUSY_QUEUE_YN is first stored as true and the place
// as 11/22, then each page is saved centred. Both the running session that ApplySettingWrites
// updated and a fresh session read from the store must then match the page.
TEST_F(SettingsRules, ASavedGeneralPageCountsAtOnceAndIsWhatTheNextLoginReads) {
  WriteFlag(reg::BUSY_QUEUE_YN, true);
  WriteInt(reg::MainX, 11);
  WriteInt(reg::MainY, 22);
  for (const GeneralPage& page : {everythingOn(), everythingOff()}) {
    AgentSession running;
    ReadSessionSettings(running);
    // With UseVMS 0 the save does not write BUSY_QUEUE_YN, so the true stored beforehand must
    // survive in both sessions.
    running.UseVMS = 0;
    GeneralPage centred = page;
    // A centred save writes MainOption "1" and no coordinates, which is why MainX and MainY still
    // read 11 and 22 afterwards.
    centred.mainAtCurrentPlace = false;
    ApplySettingWrites(GeneralPageWrites(centred, QPoint(500, 600), running.UseVMS), running);

    AgentSession next;
    ReadSessionSettings(next);
    for (const AgentSession* s : {&running, &next}) {
      EXPECT_EQ(s->DialInfoView, page.dialInfoView);
      EXPECT_EQ(s->DialInfoViewExit, page.dialInfoViewExit);
      EXPECT_EQ(s->CallPopup, page.callPopup);
      EXPECT_EQ(s->CallPopupAutoClose, page.callPopupAutoClose);
      EXPECT_EQ(s->CallLogDiv, page.callLogDiv);
      EXPECT_EQ(s->PersonCallServer, page.personCallServer);
      EXPECT_EQ(s->AutoHangup, page.autoHangup);
      EXPECT_EQ(s->WaitCallAutoDisplay, page.waitCallAutoDisplay);
      EXPECT_EQ(s->WorkState, page.workState);
      EXPECT_TRUE(s->BusyQueue) << "without VMS the forced transfer keeps its value";
    }
    EXPECT_EQ(ReadText(reg::MainOption), QStringLiteral("1"));
    EXPECT_EQ(ReadInt(reg::MainX), 11) << "the centre keeps the stored place";
    EXPECT_EQ(ReadInt(reg::MainY), 22);
  }
}

// A non-numeric interval is stored and read back as 5 in both sessions. A second save with "30"
// and optionAtOnce true then turns the running session's option to 1 and its interval to 30. The
// opening page shows both, with the interval as text.
TEST_F(SettingsRules, TheClickToDialPageIsReadBackAsSaved) {
  C2DPage page;
  page.c2d = true;
  page.autoCall = true;
  page.optionAtOnce = false;
  page.interval = QStringLiteral("abc");
  AgentSession running;
  ApplySettingWrites(C2DWrites(page), running);
  AgentSession next;
  ReadSessionSettings(next);
  for (const AgentSession* s : {&running, &next}) {
    EXPECT_TRUE(s->C2D);
    EXPECT_TRUE(s->C2DAutoCall);
    EXPECT_EQ(s->C2DAutoOption, 2);
    EXPECT_EQ(s->C2DAutoInterval, 5);
  }
  EXPECT_EQ(ReadText(reg::C2D_Auto_Interval), QStringLiteral("5"));

  page.interval = QStringLiteral("30");
  page.optionAtOnce = true;
  ApplySettingWrites(C2DWrites(page), running);
  EXPECT_EQ(running.C2DAutoInterval, 30);
  EXPECT_EQ(running.C2DAutoOption, 1);
  EXPECT_EQ(OpeningC2DPage(running).interval, QStringLiteral("30"));
  EXPECT_TRUE(OpeningC2DPage(running).optionAtOnce);
}

// The reset writes "1" over each place option that was stored as "2", but leaves MainOption at 2
// and MainX at 70.
TEST_F(SettingsRules, ThePopupResetKeepsTheMainWindowsPlace) {
  WriteText(reg::MainOption, QStringLiteral("2"));
  WriteInt(reg::MainX, 70);
  for (const RegSetting* option :
       {&reg::WaitCallOption, &reg::MakeCallOption, &reg::Exten_CallOption, &reg::ScreenOption,
        &reg::Transfer_CallOption, &reg::C2D_Option})
    WriteText(*option, QStringLiteral("2"));
  AgentSession session;
  ApplySettingWrites(PopupResetWrites(), session);
  for (const RegSetting* option :
       {&reg::WaitCallOption, &reg::MakeCallOption, &reg::Exten_CallOption, &reg::ScreenOption,
        &reg::Transfer_CallOption, &reg::C2D_Option})
    EXPECT_EQ(ReadText(*option), QStringLiteral("1")) << option->name;
  EXPECT_EQ(ReadText(reg::MainOption), QStringLiteral("2"));
  EXPECT_EQ(ReadInt(reg::MainX), 70);
}

// The opening page ticks the current-place box only when the stored MainOption is exactly "2".
// Empty, "1", "3" and " 2" with a leading space all read as centred.
TEST_F(SettingsRules, ThePagesOpenWithTheStoredPlaceAndTheSessionsOptions) {
  const struct {
    const char* mainOption;
    bool currentPlace;
  } places[] = {{"1", false}, {"2", true}, {"", false}, {"3", false}, {" 2", false}};
  for (const auto& c : places) {
    WriteText(reg::MainOption, QString::fromUtf8(c.mainOption));
    // A default AgentSession is passed, so the place box here comes from the store alone.
    EXPECT_EQ(OpeningGeneralPage(AgentSession()).mainAtCurrentPlace, c.currentPlace)
        << '"' << c.mainOption << '"';
  }

  AgentSession session;
  session.BusyQueue = session.WaitCallAutoDisplay = session.WorkState = true;
  session.CallPopup = false;
  session.CallPopupAutoClose = true;  // shown as stored, even without the popup
  // For UseVMS 0, busyQueue and waitCallAutoDisplay open unticked even though the session holds
  // them true; for 1 and 3 they open ticked. workState and both popup flags are shown as the
  // session has them at every edition.
  for (int useVms : {0, 1, 3}) {
    session.UseVMS = useVms;
    const GeneralPage page = OpeningGeneralPage(session);
    EXPECT_EQ(page.busyQueue, useVms >= 1) << useVms;
    EXPECT_EQ(page.waitCallAutoDisplay, useVms >= 1) << useVms;
    EXPECT_TRUE(page.workState);
    EXPECT_FALSE(page.callPopup);
    EXPECT_TRUE(page.callPopupAutoClose);
  }
}

TEST(SettingsRulesInfo, TheInformationNamesTheEditionCompanyVersionAgentAndExtension) {
  AgentSession s;
  s.CompanyID = QStringLiteral("DEMO01");
  s.CompanyName = QStringLiteral("오르반타 콜센터");
  s.AgentID = QStringLiteral("AG01");
  s.ExtensionNo = QStringLiteral("2001");
  s.InstalledVersion = QStringLiteral("1.99");  // the installation's, not the program's
  s.UseVMS = 2;
  // The text is the edition title followed by five lines, each preceded by "\r\n\r\n" and padded
  // with trailing spaces. The version shown is 2.06 rather than the session's 1.99.
  EXPECT_EQ(SettingsInfoText(s),
            EditionTitle(2) + QStringLiteral("\r\n\r\n  회사 ID     : DEMO01              "
                                             "\r\n\r\n  회사 이름  : 오르반타 콜센터              "
                                             "\r\n\r\n  버전        : 2.06              "
                                             "\r\n\r\n  상담원 ID : AG01                "
                                             "\r\n\r\n  내선번호  : 2001                "));
  QStringList titles;
  for (int useVms = 0; useVms <= 3; ++useVms) titles << EditionTitle(useVms);
  titles.removeDuplicates();
  // Editions 0 to 3 each have a distinct title; -1 shows edition 0's title and 9 shows edition
  // 3's.
  EXPECT_EQ(titles.size(), 4) << "one title per edition";
  EXPECT_EQ(EditionTitle(-1), EditionTitle(0));
  EXPECT_EQ(EditionTitle(9), EditionTitle(3));
}

// The running desk reads the session's copy at each ring: a saved "콜팝업정보 활성화"
// decides the next call's popup without a new login.
TEST_F(SettingsRules, TheRunningDeskFollowsASavedPopupOption) {
  // A local CallWindows stub that counts ring popups and reports each one as shown.
  struct Windows final : CallWindows {
    int popups = 0;
    bool showRingPopup(const CurrentCall&) override {
      ++popups;
      return true;
    }
  };
  agentdesk::testing::SimDesk t;
  agentdesk::testing::Desk& d = t.d;
  Windows windows;
  d.desk->setCallWindows(&windows);
  ASSERT_TRUE(d.loginAndWait());

  int rings = 0;
  // The off, on, off order fails both a popup that is never shown and one that keeps showing after
  // its option is cleared.
  for (bool popup : {false, true, false}) {
    // Starting from the opening page built from the session means each save changes only the popup
    // box.
    GeneralPage page = OpeningGeneralPage(d.session);
    page.callPopup = popup;
    // The writes update both the registry and d.session, and the desk reads the session at each
    // ring.
    ApplySettingWrites(GeneralPageWrites(page, QPoint(), d.session.UseVMS), d.session);
    const int before = windows.popups;
    t.console("ring 0270001000 01012345678");
    ++rings;
    ASSERT_TRUE(d.until([&] { return d.desk->isRinging(); })) << rings;
    // The popup count is compared against its value before this ring, so each ring is judged on
    // its own popup.
    EXPECT_EQ(windows.popups - before, popup ? 1 : 0) << "ring " << rings;
    t.console("hangup 2001");
    ASSERT_TRUE(d.until([&] { return !d.desk->isRinging(); }));
    // After the hang-up the agent clicks wait, so the next ring finds the desk in kWaiting.
    d.desk->mWaitCallClick();
    ASSERT_TRUE(d.until([&] { return d.desk->agentState() == state::kWaiting; }));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
