// TfrmRingPopup_PM62: the ring popup ("콜팝업정보"). Who calls, the dialled number and
// its service with the guidance text, the customer's class, the customer's calls of the
// business day, and a memo that becomes the call's record. For services with a location
// app it grows a location panel and starts the map window at the caller's position.
// A frameless, always-on-top window owned by the main window; a new one opens for every
// ring and frees itself when it closes.
//
// The popup opens at once with what the ring carried; the customer's calls and the
// location row come from the ring's database lookup (AgentDesk::ringLookedUp), read on
// a worker thread, and fill it when they arrive. A lookup that failed is shown in the
// popup itself, never in a box over the ring.
#pragma once

#include <QWidget>

#include <functional>

#include "agentdesk/core/ring_data.h"
#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/db_connection.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace agentdesk {

class AgentDesk;
struct CurrentCall;
class Clock;
class DeskLog;
class HotSpotBar;
class TdmMySql_PM62;
class UserPrompts;
struct AgentSession;

class TfrmRingPopup_PM62 final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kSize{690, 449};
  static constexpr QSize kLocationSize{690, 518};

  struct Services {
    AgentDesk* desk;  // the ring lookup's results, the map's shown and auto-close states, the
                      // service reload
    AgentSession* session;
    DeskLog* log;
    UserPrompts* prompts;
    TdmMySql_PM62* dataModule;  // the memo's save
    const Clock* clock;         // the business day
    // Hands a popup record to the local command server (message 13625, 2601); false
    // when it could not be sent (the sender has told the agent).
    std::function<bool(const QByteArray& record)> forwardRecord;
  };

  // Shows `call` (the ring's call, as the desk filled it).
  TfrmRingPopup_PM62(Services services, const CurrentCall& call, QWidget* mainWindow);
  ~TfrmRingPopup_PM62() override;

  // The memo holds text that was not saved (the hang-up's automatic close spares it).
  bool memoUnsaved() const;
  void bOKClick();
  void bCallData_SendClick();
  // The ring's lookup came back: the calls of the day and the location row fill the
  // popup of that call (once); a failure shows in the popup.
  void lookedUp(const RingData& result);
  // A double click on "착신번호": the service of the DNIS read again.
  void reloadService();
  // A double click on the provider's label: the map window opens at its default place.
  void resetMapPosition();

  // For tests and the demo.
  QLineEdit* callId() const { return eCallID_; }
  QLineEdit* ani() const { return eANI_; }
  QLineEdit* serviceName() const { return eServiceName_; }
  QLineEdit* serviceNo() const { return eServiceNo_; }
  QLabel* guidance() const { return blGuidance_; }
  QLabel* classLabel() const { return glInfo_; }
  QLabel* providerLabel() const { return glLocation_info_; }
  QLabel* countLabel() const { return Label1_; }
  // What the popup says about its lookup: empty once filled, the failure when one failed.
  QLabel* lookupNote() const { return lookupNote_; }
  QTableWidget* callLog() const { return adsg_CallLog_; }
  QPlainTextEdit* memo() const { return Memo1_; }
  QLineEdit* address() const { return eDream_Addr_; }
  QLineEdit* mapLevel() const { return eMap_Level_; }
  QCheckBox* mapAutoClose() const { return cbMapAutoClose_; }
  QCheckBox* mapSize() const { return cbMapSize_; }
  QPushButton* sendButton() const { return bCallData_Send_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void FormShow(const CurrentCall& call);
  void showTodaysCalls(const QVector<TodaysCall>& calls);
  void showMapSettings();
  void showLocation(const LocationRow& row, bool found);
  void closeQuery();

  Services s_;
  DbConnection db_;
  QString callId_;
  QString aniDigits_;
  int popupLinkPos_ = 0;
  QString savedMemo_;
  bool lookedUp_ = false;
  HotSpotBar* strip_ = nullptr;
  QLabel* title_ = nullptr;
  QLineEdit* eCallID_ = nullptr;
  QLineEdit* eANI_ = nullptr;
  QLineEdit* eDNIS_ = nullptr;
  QLabel* dnisLabel_ = nullptr;
  QLineEdit* eServiceNo_ = nullptr;
  QLineEdit* eServiceName_ = nullptr;
  QLabel* blGuidance_ = nullptr;
  QLabel* glInfo_ = nullptr;
  QPlainTextEdit* Memo1_ = nullptr;
  QPushButton* bOK_ = nullptr;
  QPushButton* bClose_ = nullptr;
  QPushButton* bCallData_Send_ = nullptr;
  QTableWidget* adsg_CallLog_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* lookupNote_ = nullptr;
  QWidget* Panel1_ = nullptr;
  QLabel* glLocation_info_ = nullptr;
  QLineEdit* eDream_Addr_ = nullptr;
  QLineEdit* eDream_Bal_ = nullptr;
  QLineEdit* eMap_Level_ = nullptr;
  QCheckBox* cbMapAutoClose_ = nullptr;
  QCheckBox* cbMapSize_ = nullptr;
};

}  // namespace agentdesk
