// The rules of the settings dialog, free of widgets: what its pages show when it opens,
// which registry values each save button writes (in the order it writes them) with the
// session copies the running desktop reads, the click-to-dial interval's minimum, the
// reset of the popup windows' places and the text of the information box.
//
// Each save writes a value and its session copy together, so a change counts at once
// wherever the desktop reads the session; the hot keys and the personal call server
// are set up at program start and count from the next start.
#pragma once

#include <QPoint>
#include <QString>
#include <QVector>

#include "agentdesk/data/agent_session.h"
#include "common/config_keys.h"

namespace agentdesk {

// The general page as the agent leaves it (or as it opens).
struct GeneralPage {
  bool mainAtCurrentPlace = false;   // "현재 위치" rather than "화면 가운데"
  bool resetRingPopupPlace = false;  // one-shot: the ring popup opens centred again
  bool dialInfoView = false;
  bool dialInfoViewExit = false;
  bool callPopup = true;
  bool callPopupAutoClose = false;
  bool callLogDiv = false;
  bool personCallServer = false;
  bool autoHangup = true;
  bool autoRecover = false;
  bool waitCallAutoDisplay = false;
  bool busyQueue = false;
  bool workState = false;
};

// The click-to-dial page.
struct C2DPage {
  bool c2d = false;
  bool autoCall = false;
  bool optionAtOnce = true;  // option 1 ("전화 끊어지고 바로 걸기"), else option 2
  QString interval;          // seconds as typed
};

// Forced transfer and the automatic display of waiting customers are offered only when
// the system information allows it (use_vms at least 1).
inline bool VmsOptionsOffered(int useVms) { return useVms >= 1; }

// The pages as they open: MainOption "2" chooses the current place (anything else the
// centre), the flags are the session's copies; without the VMS options their two boxes
// stay unchecked.
GeneralPage OpeningGeneralPage(const AgentSession& session);
C2DPage OpeningC2DPage(const AgentSession& session);

// One registry value a save writes, with the session copy that goes with it (none for
// the window places and the value nobody reads).
struct SettingWrite {
  const RegSetting* setting = nullptr;
  QString text;                        // string values
  int number = 0;                      // integer values (setting->type == RegType::Integer)
  bool AgentSession::*flag = nullptr;  // set to text == "Y"
  int AgentSession::*count = nullptr;  // set to the text's number
};

// "확 인" of the general page. `mainTopLeft` is the main window's place on the screen;
// the stored values keep the main window's top in MainX and its left in MainY.
QVector<SettingWrite> GeneralPageWrites(const GeneralPage& page, const QPoint& mainTopLeft,
                                        int useVms);
// "  수정" of the hot-key page.
QVector<SettingWrite> HotKeyWrites(bool f6, bool f7);
// "  수정" of the click-to-dial page.
QVector<SettingWrite> C2DWrites(const C2DPage& page);
// "모든 팝업 창 초기화": every call window and the ring popup open at their default places
// again; the main window's place is kept.
QVector<SettingWrite> PopupResetWrites();

// Writes the values in their order and sets their session copies.
void ApplySettingWrites(const QVector<SettingWrite>& writes, AgentSession& session);

// The automatic dialling interval as stored: the typed number of seconds, 5 when it is
// not a number, never below 5.
QString C2DIntervalText(const QString& typed);

// The information box: the installation's edition (by use_vms 0 to 3; a value outside
// reads as the nearest of them), then the company, the desktop's own version, the agent
// and the extension.
QString EditionTitle(int useVms);
QString SettingsInfoText(const AgentSession& session);

}  // namespace agentdesk
