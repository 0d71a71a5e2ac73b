// The queue monitor's decision: from one answer of GetQueueSimpleInfoV1 and the desk's
// state, what the queue panel shows, whether the alarm starts or stops, and which of the
// agent's services a waiting call belongs to. A plain function of plain values, so that
// the panel and the alarm only carry it out.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include "agentdesk/core/agent_states.h"
#include "agentdesk/data/agent_session.h"

namespace agentdesk {

// The keys of the answer, with the numbered families joined (base, _1 to _4).
struct QueueSummary {
  int agents = 0;
  int agentsLoggedIn = 0;
  int agentsReady = 0;
  int queued = 0;
  int highPriority = 0;
  int perTime = 0;
  QString dnisNumbers;
  QString aniNumbers;
  QString agentIds;
  QString serviceNumbers;
};

// One customer of the waiting-customers window.
struct WaitingRow {
  QString serviceName;
  int colour = 0;  // the service's cell colour
  QString serviceNumber;
  QString customer;  // the caller's number
};

// The rows of the waiting-customers window: the entries of the service-number list from
// the last to the first whose DNIS entry (its digits) is one of the agent's services.
// `total` is the number of entries of the service-number list. An entry missing from a
// shorter list reads as empty.
struct WaitingList {
  QVector<WaitingRow> rows;
  int total = 0;
};
WaitingList BuildWaitingList(const QueueSummary& summary, const TMyCollection& services);

struct QueueInputs {
  int result = 1;          // the call's result code
  bool connected = false;  // the CTI client is up (connected, logged in, phone line)
  int currentState = -1;   // the desk's agent state
  int useVMS = 0;
  QString agentId;
  const TMyCollection* services = nullptr;
  bool alarmOption = false;      // QueueAlarm
  bool alarmFileExists = false;  // checked once at the first showing
  bool alarmOn = false;          // AlarmOn before this poll
  // The waiting-customers window's flags.
  CallKind callKind = CallKind::None;
  bool queueWindowRequested = false;
  bool waitCallAutoDisplay = false;
  bool queueWindowSuppressed = false;
};

struct QueueOutcome {
  enum class Alarm { Keep, Start, Stop };
  bool rowsChanged = false;  // rows holds the panel's new rows
  QStringList rows;
  Alarm alarm = Alarm::Keep;
  bool alarmOn = false;  // AlarmOn after this poll
  bool toggleBlink = false;
  bool clearQueueWindowSuppressed = false;
  int serviceIndex = -1;  // the agent's service of the first waiting call, or -1
  int ownCount = 0;
  QStringList log;  // lines for AddLog, in order
  // The waiting-customers window (only with the queue feature, UseVMS >= 1).
  enum class Window { Keep, Show, Close };
  Window window = Window::Keep;
  WaitingList waiting;  // its rows when shown
};

// The entries of a "|" list, blanks at the start of each entry dropped.
QStringList SplitQueueList(const QString& list);
// How many entries of the agent-ID list equal the agent's ID.
int Divide_AgentIDS_Search_Data(const QString& agentIds, const QString& agentId);
// The position in `services` of the service of the first waiting call whose DNIS is one
// of the agent's services, or -1.
int FirstOwnService(const QString& dnisNumbers, const TMyCollection& services);

QueueOutcome DecideQueue(const QueueSummary& summary, const QueueInputs& in);
// True when the queue panel's rows (DecideQueue's) show customers of the queue waiting:
// the first row is the waiting customers' row with a count above zero.
bool WaitingCustomersShown(const QStringList& rows);

class AgentDesk;
class DeskLog;
class DeskTimer;
class SoundPlayer;
class TimerFactory;

// Carries the decision out once a second: polls while the phone is connected, keeps the
// panel's rows and AlarmOn, plays the alarm (again 500 ms after each normal end, until a
// poll stops it) and toggles the desk's blink phase. Windows draw from rows(), alarmOn()
// and the desk's flags when panelChanged() is emitted.
class QueueMonitor final : public QObject {
  Q_OBJECT

 public:
  QueueMonitor(AgentDesk& desk, AgentSession& session, const TMyCollection& services, DeskLog& log,
               TimerFactory& timers, SoundPlayer* alarm, QObject* parent = nullptr);
  ~QueueMonitor() override;

  // Whether the alarm file exists; checked once, at the main window's first showing.
  void checkAlarmFile();
  void poll();

  const QStringList& rows() const { return rows_; }
  bool alarmOn() const { return alarmOn_; }

 signals:
  void panelChanged();
  // The waiting-customers window is to show these rows, or to close.
  void waitingShown(const WaitingList& list);
  void waitingClosed();

 private:
  // The player's last step, which a reported failure belongs to (its log line).
  enum class AlarmStep { None, Play, Replay, StopWhileQueued, StopQueueEmpty };
  void startAlarm();
  void stopAlarm(AlarmStep step);
  void alarmFailed(const QString& error);

  AgentDesk& desk_;
  AgentSession& session_;
  const TMyCollection& services_;
  DeskLog& log_;
  SoundPlayer* alarm_;
  std::unique_ptr<DeskTimer> replay_;
  bool alarmFileExists_ = false;
  bool alarmOn_ = false;
  AlarmStep step_ = AlarmStep::None;
  QStringList rows_;
};

}  // namespace agentdesk
