// TfrmSetting_PM62: the settings dialog "환경 설정", 425 × 580 pixels, frameless and
// above the desktop's bar. Its skin is the dark strip on top (hot spots "Info", "LogView" and
// "종료"; dragging the strip or any free spot of the dialog moves it) above a row of buttons
// ("자주하는 질문", "원격지원", "콜서버" and the installed version) and three pages:
//
//   "일반 설정"            the main window's place at login, the ring popup, dial
//                          information, history, personal call server and call options;
//                          "모든 팝업 창 초기화", "벨" and "확 인"
//   "  단축키(핫키)   "    the F6 and F7 keys; "  수정"
//   "   C2D    "           the click-to-dial window and its automatic dialling; "  수정"
//
// Each control carries the name of the option it stands for (cbCallPopup_YN, bOK, ...)
// as its object name. The rules behind the pages are in core/settings_rules.h; the
// dialog shows them and calls them. Each save button saves its own page only and closes
// the dialog; nothing is saved on close. The buttons that start something ("원격지원",
// "자주하는 질문", "콜서버", "벨", "LogView") close it too; the popup reset, the notices and
// "Info" leave it open. Closing frees the dialog (WA_DeleteOnClose), so it is created
// with new and opened through SettingsWindows, which keeps at most one.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

#include "agentdesk/data/agent_session.h"
#include "common/prompts.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace agentdesk {

class HotSpotBar;
class HotkeyBindings;

class TfrmSetting_PM62 final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 425;
  static constexpr int kHeight = 580;

  // What the dialog starts beyond its own pages. Empty functions do nothing.
  struct Actions {
    std::function<void()> showCallServer;     // "콜서버": the local command server's window
    std::function<void()> openBellTest;       // "벨"
    std::function<void()> openLogView;        // hot spot "LogView"
    QString programFolder;                    // where remotehelp and faqview are
    const HotkeyBindings* hotkeys = nullptr;  // what the hot-key page lists
  };

  // `session` and `prompts` outlive the dialog; `mainWindow` owns it, and its place is
  // what "현재 위치" stores.
  TfrmSetting_PM62(AgentSession& session, UserPrompts& prompts, Actions actions,
                   QWidget* mainWindow);

  HotSpotBar* skin() const { return skin_; }
  QTabWidget* pages() const { return pages_; }

 public slots:
  void bOKClick();
  void bHotKey_SaveClick();
  void bC2D_SaveClick();
  void bPopup_InitClick();
  void bBell_TestClick();
  void bLogViewClick();
  void bInfoClick();
  void bRemoteClick();
  void bCallServerClick();
  void AdvGlowButton1Click();

 private:
  void buildTop(QWidget* body);
  QWidget* buildGeneralPage();
  QWidget* buildHotKeyPage();
  void showHotkeys();
  QWidget* buildC2DPage();
  void FormCreate();
  void cbPersonCallServerMouseUp();
  void onSkinHotSpot(const QString& name);

  AgentSession& session_;
  UserPrompts& prompts_;
  Actions actions_;

  HotSpotBar* skin_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QPushButton* AdvGlowButton1 = nullptr;
  QPushButton* bRemote = nullptr;
  QPushButton* bCallServer = nullptr;
  QLabel* Label1 = nullptr;

  QRadioButton* rbCenter = nullptr;
  QRadioButton* rbUser = nullptr;
  QCheckBox* cbCallPopup_YN = nullptr;
  QCheckBox* cbCallPopup_Auto_Close = nullptr;
  QCheckBox* cbRingPopup = nullptr;
  QCheckBox* cbDialInfoView = nullptr;
  QCheckBox* cbDialInfoView_AutoExit = nullptr;
  QCheckBox* cbCallLog_Divide = nullptr;
  QCheckBox* cbPersonCallServer = nullptr;
  QCheckBox* cbAuto_Hangup = nullptr;
  QCheckBox* cbAuto_Recover = nullptr;
  QCheckBox* cbWaitCall_Auto_Display = nullptr;
  QCheckBox* cbBusyQueue_YN = nullptr;
  QCheckBox* cbWork_State = nullptr;

  QCheckBox* cbWait_F6 = nullptr;
  QCheckBox* cbWork_F7 = nullptr;
  QTableWidget* hotkeyTable_ = nullptr;  // each action's key, what holds it, its command

  QCheckBox* cbC2D = nullptr;
  QCheckBox* cbC2D_AutoCall = nullptr;
  QGroupBox* gbAutoCallOption = nullptr;
  QRadioButton* rbAuto_Call_Option_1 = nullptr;
  QRadioButton* rbAuto_Call_Option_2 = nullptr;
  QLineEdit* eATI = nullptr;
  QPushButton* bC2D_Save = nullptr;
};

}  // namespace agentdesk
