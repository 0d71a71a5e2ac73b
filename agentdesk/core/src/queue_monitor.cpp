/*
 * Watches the CTI queue for the agent desk: each timerMonitor tick polls the queue summary,
 * DecideQueue turns it and a snapshot of desk and session state into a QueueOutcome, and poll
 * applies that outcome. Applying it means logging, starting or stopping the alarm sound, blinking,
 * and emitting the waiting-list and panel signals. The alarm loops through a replay timer while
 * alarmOn_ holds, and step_ records the last alarm action so that a playback error is logged
 * against it.
 */
#include "agentdesk/core/queue_monitor.h"

#include <QFileInfo>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/desk_timer.h"
#include "agentdesk/data/sound_player.h"

namespace agentdesk {

// Splits on '|' and strips leading spaces only, so trailing ones stay: " a| b" gives "a" and "b".
// An empty list gives no entries rather than one empty entry.
QStringList SplitQueueList(const QString& list) {
  if (list.isEmpty()) return {};
  QStringList entries = list.split(QLatin1Char('|'));
  for (QString& e : entries) {
    qsizetype blanks = 0;
    while (blanks < e.size() && e.at(blanks) == QLatin1Char(' ')) ++blanks;
    e.remove(0, blanks);
  }
  return entries;
}

// Counts entries exactly equal to agentId, so "A1|A2| A1" searched for "A1" gives 2.
int Divide_AgentIDS_Search_Data(const QString& agentIds, const QString& agentId) {
  int count = 0;
  for (const QString& e : SplitQueueList(agentIds)) {
    if (e == agentId) ++count;
  }
  return count;
}

// Returns the services index of the first listed DNIS that the collection knows, or -1 when none
// is known or the list is empty.
int FirstOwnService(const QString& dnisNumbers, const TMyCollection& services) {
  for (const QString& dnis : SplitQueueList(dnisNumbers)) {
    const int index = services.IndexOfDnisNo(dnis);
    if (index >= 0) return index;
  }
  return -1;
}

// The three lists are matched by position, and total counts the service entries even when rows are
// skipped. Rows come out in reverse list order; a position whose DNIS has no digits or no known
// service is left out, and a missing ANI entry gives an empty string.
WaitingList BuildWaitingList(const QueueSummary& summary, const TMyCollection& services) {
  WaitingList list;
  const QStringList dnis = SplitQueueList(summary.dnisNumbers);
  const QStringList ani = SplitQueueList(summary.aniNumbers);
  const QStringList srv = SplitQueueList(summary.serviceNumbers);
  list.total = static_cast<int>(srv.size());
  for (qsizetype j = srv.size() - 1; j >= 0; --j) {
    QString digits;
    for (const QChar c : dnis.value(j)) {
      if (c.isDigit()) digits += c;
    }
    const int index = digits.isEmpty() ? -1 : services.IndexOfDnisNo(digits);
    if (index < 0) continue;
    const TMyCollectionItem& service = services.item(index);
    list.rows.push_back({service.ServiceName, service.CellColors, srv.value(j), ani.value(j)});
  }
  return list;
}

namespace {

// What the window does in a poll where calls wait.
void decideWindow(const QueueSummary& s, const QueueInputs& in, QueueOutcome& out) {
  // Without VMS or a service collection the window is left as it was.
  if (in.useVMS < 1 || in.services == nullptr) return;
  if (in.callKind == CallKind::Dialling || in.callKind == CallKind::ChoosingAgent ||
      in.callKind == CallKind::PickingUp) {
    out.window = QueueOutcome::Window::Close;  // dialling, choosing a colleague, picking up
    return;
  }
  // The window shows only when it is asked for or set to appear by itself, and not while the agent
  // has shut it; an empty row set closes it instead.
  if (!(in.queueWindowRequested || in.waitCallAutoDisplay) || in.queueWindowSuppressed) return;
  out.waiting = BuildWaitingList(s, *in.services);
  out.window =
      out.waiting.rows.isEmpty() ? QueueOutcome::Window::Close : QueueOutcome::Window::Show;
}

}  // namespace

QueueOutcome DecideQueue(const QueueSummary& s, const QueueInputs& in) {
  QueueOutcome out;
  out.alarmOn = in.alarmOn;
  // Own waiting calls are counted only with VMS; otherwise ownCount is 0.
  out.ownCount = in.useVMS >= 1 ? Divide_AgentIDS_Search_Data(s.agentIds, in.agentId) : 0;
  if (!in.connected) return out;
  // The alarm sounds only when the option is on and the file was found; alarmOn still follows the
  // queue when it does not.
  const bool sound = in.alarmOption && in.alarmFileExists;
  if (s.queued + out.ownCount > 0) {
    if (in.currentState == 7) return out;  // ringing: the panel keeps its rows
    out.log << QStringLiteral(
                   "iTKVList: %1, agent:%2,login:%3, ready:%4, queue: %5,   priority_queue:%6, "
                   "queue_pertime: %7, s_dnis_numbers: %8")
                   .arg(in.result)
                   .arg(s.agents)
                   .arg(s.agentsLoggedIn)
                   .arg(s.agentsReady)
                   .arg(s.queued)
                   .arg(s.highPriority)
                   .arg(s.perTime)
                   .arg(s.dnisNumbers);
    decideWindow(s, in, out);
    out.serviceIndex = in.services != nullptr ? FirstOwnService(s.dnisNumbers, *in.services) : -1;
    // With no service collection serviceIndex is -1, so a non-empty DNIS list also takes this
    // branch. Calls waiting with an empty DNIS list take the other branch and keep the alarm on.
    if (out.serviceIndex == -1 && !s.dnisNumbers.isEmpty()) {
      // Calls wait, none of them for the agent's services.
      if (sound && in.alarmOn) {
        out.alarm = QueueOutcome::Alarm::Stop;
        out.log << QStringLiteral("알람을 STOP .....STOP ( Queue > 0 )");
      }
      out.alarmOn = false;
    } else {
      if (sound && !in.alarmOn) {
        out.alarm = QueueOutcome::Alarm::Start;
        out.log << QStringLiteral("알람을 Play .....PLAY");
      }
      out.alarmOn = true;
      out.toggleBlink = true;
    }
  } else {
    // Nothing waits: a waiting-customers window the agent dismissed may show again for
    // the next caller, whether or not an alarm was playing.
    out.clearQueueWindowSuppressed = true;
    if (sound && in.alarmOn) {
      out.alarm = QueueOutcome::Alarm::Stop;
      out.log << QStringLiteral("알람을 STOP .....STOP ( Queue = 0 )");
    }
    out.alarmOn = false;
    if (in.useVMS >= 1) out.window = QueueOutcome::Window::Close;
  }
  // Pads to two digits: 3 gives "03", and 123 stays "123".
  const auto figure = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  out.rows << (out.ownCount > 0 ? QStringLiteral(" 내  고객:  %1 명  ").arg(figure(out.ownCount))
                                : QStringLiteral(" 대기고객:  %1 명  ").arg(figure(s.queued)));
  out.rows << QStringLiteral(" 상담대기:  %1 명  ").arg(figure(s.agentsReady));
  out.rows << QStringLiteral(" 로 그 인 :  %1 명  ").arg(figure(s.agentsLoggedIn));
  out.rowsChanged = true;
  return out;
}

// True only when the first row is the all-queued row and its digits make a positive number: "
// 대기고객:  03 명  " gives 3, so true. The own-calls row always gives false.
bool WaitingCustomersShown(const QStringList& rows) {
  const QString first = rows.value(0);
  QString digits;
  for (const QChar c : first) {
    if (c.isDigit()) digits += c;
  }
  return first.contains(QStringLiteral("대기고객")) && digits.toInt() > 0;
}

QueueMonitor::QueueMonitor(AgentDesk& desk, AgentSession& session, const TMyCollection& services,
                           DeskLog& log, TimerFactory& timers, SoundPlayer* alarm, QObject* parent)
    : QObject(parent),
      desk_(desk),
      session_(session),
      services_(services),
      log_(log),
      alarm_(alarm),
      replay_(timers.make("timerAlarmReplay")) {
  // Registers poll on the desk's monitor timer; the destructor clears it so the timer never calls
  // a destroyed monitor.
  desk_.timer("timerMonitor").onTimeout([this] { poll(); });
  replay_->onTimeout([this] {
    replay_->stop();
    // A replay that comes due after the alarm was switched off, or with no player, does nothing.
    if (!alarmOn_ || alarm_ == nullptr) return;
    step_ = AlarmStep::Replay;
    alarm_->play(session_.QueueAlarmFile);
    log_.AddLog(QStringLiteral("MediaPlayer1Notify 이벤트.....PLAY"));
  });
  if (alarm_ != nullptr) {
    // A normal end plays the file again after 500 ms: the alarm loops until a poll stops it.
    connect(alarm_, &SoundPlayer::finished, this, [this] {
      if (alarmOn_) replay_->start(500);
    });
    connect(alarm_, &SoundPlayer::failed, this, &QueueMonitor::alarmFailed);
  }
}

QueueMonitor::~QueueMonitor() { desk_.timer("timerMonitor").onTimeout(nullptr); }

// Caches whether the alarm file exists. poll uses only the cached value, so this must run again
// after QueueAlarmFile changes.
void QueueMonitor::checkAlarmFile() {
  alarmFileExists_ =
      !session_.QueueAlarmFile.isEmpty() && QFileInfo::exists(session_.QueueAlarmFile);
}

void QueueMonitor::startAlarm() {
  // step_ is set before playing so that a failure reported by the player is logged as a first
  // play.
  step_ = AlarmStep::Play;
  if (alarm_ != nullptr) alarm_->play(session_.QueueAlarmFile);
}

void QueueMonitor::stopAlarm(AlarmStep step) {
  step_ = step;
  // Stopping the replay timer first keeps a pending replay from restarting the sound.
  replay_->stop();
  if (alarm_ != nullptr) {
    alarm_->stop();
    alarm_->close();
  }
}

void QueueMonitor::poll() {
  CtiClient& cti = desk_.cti();
  // With no connection or no readable queue info, nothing changes, not even the panel.
  if (!cti.isUp()) return;
  const QueuePoll queue = cti.GetQueueSimpleInfoV1();
  if (!queue.read) return;
  const QueueSummary& summary = queue.summary;
  QueueInputs in;
  in.result = queue.result;
  in.connected = cti.isUp();
  in.currentState = desk_.agentState();
  in.useVMS = session_.UseVMS;
  in.agentId = session_.AgentID;
  in.services = &services_;
  in.alarmOption = session_.QueueAlarm;
  in.alarmFileExists = alarmFileExists_;
  in.alarmOn = alarmOn_;
  in.callKind = desk_.callKind();
  in.queueWindowRequested = desk_.isQueueWindowRequested();
  in.waitCallAutoDisplay = session_.WaitCallAutoDisplay;
  in.queueWindowSuppressed = desk_.isQueueWindowShut();
  const QueueOutcome out = DecideQueue(summary, in);
  for (const QString& line : out.log) log_.AddLog(line);
  if (out.alarm == QueueOutcome::Alarm::Start) startAlarm();
  if (out.alarm == QueueOutcome::Alarm::Stop) {
    // The stop is tagged by whether calls still wait, and alarmFailed uses that tag to decide
    // whether its error is logged.
    stopAlarm(summary.queued + out.ownCount > 0 ? AlarmStep::StopWhileQueued
                                                : AlarmStep::StopQueueEmpty);
  }
  alarmOn_ = out.alarmOn;
  if (out.toggleBlink) desk_.toggleBlinkPhase();
  if (out.clearQueueWindowSuppressed) desk_.setQueueWindowShut(false);
  if (out.rowsChanged) rows_ = out.rows;
  if (out.window == QueueOutcome::Window::Show) emit waitingShown(out.waiting);
  if (out.window == QueueOutcome::Window::Close) emit waitingClosed();
  // Sent after every poll that read the queue, including those that left the rows unchanged.
  emit panelChanged();
}

void QueueMonitor::alarmFailed(const QString& error) {
  switch (step_) {
    case AlarmStep::Play:
      log_.AddLog(QStringLiteral("알람을 Play--- ERROR ") + error);
      break;
    case AlarmStep::Replay:
      log_.AddLog(QStringLiteral("[mp_pm62Notify] 알람을 Play--- ERROR ") + error);
      break;
    case AlarmStep::StopWhileQueued:
      log_.AddLog(QStringLiteral("알람을 STOP--- ERROR ") + error);
      break;
    case AlarmStep::StopQueueEmpty:  // the emptied queue's stop swallows its errors
    case AlarmStep::None:
      break;
  }
}

}  // namespace agentdesk
