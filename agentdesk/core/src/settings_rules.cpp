/*
 * Maps the agent session to the settings pages and back. The Opening functions fill a page from
 * the session and stored settings, and the Writes functions turn a page into SettingWrite records,
 * which ApplySettingWrites stores and mirrors into the session. Each record names a stored setting
 * and carries either a text or a number, plus optional pointers to the session bool or int member
 * that should follow it.
 */
#include "agentdesk/core/settings_rules.h"

#include <QStringList>

#include <algorithm>

#include "agentdesk/data/desk_version.h"

namespace agentdesk {
namespace {

constexpr int kMinimumInterval = 5;

QString yn(bool on) { return on ? QStringLiteral("Y") : QStringLiteral("N"); }

// The bool is stored as "Y" or "N"; with a null member the value is only stored.
SettingWrite flag(const RegSetting& setting, bool on, bool AgentSession::*copy) {
  SettingWrite w;
  w.setting = &setting;
  w.text = yn(on);
  w.flag = copy;
  return w;
}

SettingWrite text(const RegSetting& setting, const QString& value) {
  SettingWrite w;
  w.setting = &setting;
  w.text = value;
  return w;
}

SettingWrite integer(const RegSetting& setting, int value) {
  SettingWrite w;
  w.setting = &setting;
  w.number = value;
  return w;
}

}  // namespace

GeneralPage OpeningGeneralPage(const AgentSession& s) {
  GeneralPage page;
  // MainOption "2" ticks the box for opening where the window was last placed; any other value
  // leaves it unticked.
  page.mainAtCurrentPlace = ReadText(reg::MainOption) == QLatin1String("2");
  page.dialInfoView = s.DialInfoView;
  page.dialInfoViewExit = s.DialInfoViewExit;
  page.callPopup = s.CallPopup;
  page.callPopupAutoClose = s.CallPopupAutoClose;
  page.callLogDiv = s.CallLogDiv;
  page.personCallServer = s.PersonCallServer;
  page.autoHangup = s.AutoHangup;
  page.autoRecover = s.AutoRecover;
  // VMS-only options show as off when the edition does not offer them.
  const bool vms = VmsOptionsOffered(s.UseVMS);
  page.waitCallAutoDisplay = vms && s.WaitCallAutoDisplay;
  page.busyQueue = vms && s.BusyQueue;
  page.workState = s.WorkState;
  return page;
}

C2DPage OpeningC2DPage(const AgentSession& s) {
  C2DPage page;
  page.c2d = s.C2D;
  page.autoCall = s.C2DAutoCall;
  page.optionAtOnce = s.C2DAutoOption == 1;
  page.interval = QString::number(s.C2DAutoInterval);
  return page;
}

QVector<SettingWrite> GeneralPageWrites(const GeneralPage& page, const QPoint& mainTopLeft,
                                        int useVms) {
  QVector<SettingWrite> writes;
  if (page.mainAtCurrentPlace) {
    // The main window keeps its top in MainX and its left in MainY (and reads them so).
    writes << integer(reg::MainX, mainTopLeft.y()) << integer(reg::MainY, mainTopLeft.x())
           << text(reg::MainOption, QStringLiteral("2"));
  } else {
    writes << text(reg::MainOption, QStringLiteral("1"));  // the stored place stays
  }
  // ScreenOption is reset to "1" only when asked; otherwise it is left out of the writes.
  if (page.resetRingPopupPlace) writes << text(reg::ScreenOption, QStringLiteral("1"));

  using S = AgentSession;
  writes << flag(reg::DIAL_INFO_VIEW, page.dialInfoView, &S::DialInfoView)
         << flag(reg::DIAL_INFO_VIEW_EXIT, page.dialInfoViewExit, &S::DialInfoViewExit)
         << flag(reg::CALL_POPUP_WINK, false, nullptr)  // the popup no longer blinks
         << flag(reg::CALL_POPUP_YN, page.callPopup, &S::CallPopup)
         << flag(reg::CALL_POPUP_AUTO_CLOSE, page.callPopupAutoClose, &S::CallPopupAutoClose)
         << flag(reg::CALL_LOG_DIV, page.callLogDiv, &S::CallLogDiv)
         << flag(reg::PERSON_CALL_SERVER, page.personCallServer, &S::PersonCallServer)
         << flag(reg::AUTO_HANGUP, page.autoHangup, &S::AutoHangup)
         << flag(reg::AUTO_RECOVER, page.autoRecover, &S::AutoRecover);
  // BUSY_QUEUE_YN is written only when offered, while WaitCall_Auto_Display is always written with
  // the page's value.
  if (VmsOptionsOffered(useVms)) writes << flag(reg::BUSY_QUEUE_YN, page.busyQueue, &S::BusyQueue);
  writes << flag(reg::WaitCall_Auto_Display, page.waitCallAutoDisplay, &S::WaitCallAutoDisplay)
         << flag(reg::Work_State, page.workState, &S::WorkState);
  return writes;
}

QVector<SettingWrite> HotKeyWrites(bool f6, bool f7) {
  return {flag(reg::F6, f6, &AgentSession::HotKeyF6), flag(reg::F7, f7, &AgentSession::HotKeyF7)};
}

QVector<SettingWrite> C2DWrites(const C2DPage& page) {
  SettingWrite option =
      text(reg::C2D_Auto_Option, page.optionAtOnce ? QStringLiteral("1") : QStringLiteral("2"));
  // The session member receives the stored text as a number, so C2DAutoOption becomes 1 or 2.
  option.count = &AgentSession::C2DAutoOption;
  SettingWrite interval = text(reg::C2D_Auto_Interval, C2DIntervalText(page.interval));
  interval.count = &AgentSession::C2DAutoInterval;
  return {flag(reg::C2D, page.c2d, &AgentSession::C2D),
          flag(reg::C2D_AutoCall, page.autoCall, &AgentSession::C2DAutoCall), option, interval};
}

QVector<SettingWrite> PopupResetWrites() {
  QVector<SettingWrite> writes;
  // All six place options go back to "1", the same value the general page writes to ScreenOption
  // when it resets the ring popup place.
  for (const RegSetting* option :
       {&reg::WaitCallOption, &reg::MakeCallOption, &reg::Exten_CallOption, &reg::ScreenOption,
        &reg::Transfer_CallOption, &reg::C2D_Option})
    writes << text(*option, QStringLiteral("1"));
  return writes;
}

void ApplySettingWrites(const QVector<SettingWrite>& writes, AgentSession& session) {
  for (const SettingWrite& w : writes) {
    // Integer settings take the number field and every other type takes the text. The session
    // mirror always comes from the text, so a bool member becomes true only for "Y".
    if (w.setting->type == RegType::Integer)
      WriteInt(*w.setting, w.number);
    else
      WriteText(*w.setting, w.text);
    if (w.flag != nullptr) session.*w.flag = w.text == QLatin1String("Y");
    if (w.count != nullptr) session.*w.count = w.text.toInt();
  }
}

// Returns whole seconds, at least 5: "3" gives "5", " 12 " gives "12", and empty or non-numeric
// text gives "5".
QString C2DIntervalText(const QString& typed) {
  bool ok = false;
  const int seconds = typed.trimmed().toInt(&ok);
  return QString::number(ok ? std::max(seconds, kMinimumInterval) : kMinimumInterval);
}

QString EditionTitle(int useVms) {
  static const char* const kTitles[] = {
      "Orvanta CTI Agent  [ Standard ]",
      "Orvanta CTI Agent  [ Queue ]",
      "Orvanta CTI Agent  [ Queue Plus ]",
      "Orvanta CTI Agent  [ Enterprise ]",
  };
  // useVms is clamped to the table, so -1 shows the first title and 7 the last.
  return QString::fromUtf8(kTitles[std::clamp(useVms, 0, 3)]);
}

QString SettingsInfoText(const AgentSession& s) {
  const QString lines[] = {
      QStringLiteral("  회사 ID     : %1              ").arg(s.CompanyID),
      QStringLiteral("  회사 이름  : %1              ").arg(s.CompanyName),
      QStringLiteral("  버전        : %1              ").arg(QString::fromLatin1(kDeskVersion)),
      QStringLiteral("  상담원 ID : %1                ").arg(s.AgentID),
      QStringLiteral("  내선번호  : %1                ").arg(s.ExtensionNo),
  };
  QString text = EditionTitle(s.UseVMS);
  // After the edition title, each line follows a blank line made of two CRLFs.
  for (const QString& line : lines) text += QStringLiteral("\r\n\r\n") + line;
  return text;
}

}  // namespace agentdesk
