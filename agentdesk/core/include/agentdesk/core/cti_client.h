// The desktop's side of the CTI conversation: the interface script, connecting and
// logging in, one wrapper per remote method with the common call template, the texts
// of the server's result codes, and the agent directory.
//
// Every wrapper runs on the user-interface thread and returns the remote method's result
// (1 and above success) or -1 when it refused to call. The control holds one set of
// staged parameters and results, so wrappers must not interleave: a wrapper requested
// while another one's call waits (the control fires events inside a waiting call, and
// their handlers may ask for wrappers) is run after the outer wrapper has read its own
// result, and returns kCtiDeferred at once.
//
// The call template every wrapper follows:
//   1. The guard: with the phone down (no state, logged out, phone lost) a guarded
//      wrapper logs "<name>() - 전화 끊어저서 리턴 !!!" and returns -1.
//   2. A connection check: without one the wrapper logs that and calls anyway (the
//      control answers with its own code).
//   3. The staged parameters are reset (a failure is logged).
//   4. Each parameter is staged (a failure is logged, with the wrapper's own line where
//      it has one, and the call goes on).
//   5. The remote method is called (a failure is logged, with the wrapper's own line
//      where it has one).
//   6. The result is read; below 1, the wrapper's failure line (if any) is logged with
//      the text of the server's result code. The result is returned.
#pragma once

#include <QString>

#include <deque>
#include <functional>

#include "agentdesk/core/cti_control.h"
#include "agentdesk/core/queue_monitor.h"
#include "agentdesk/data/agent_session.h"
#include "common/prompts.h"

namespace agentdesk {

class DeskLog;

// The result of a wrapper that was put off until the current call returns.
inline constexpr int kCtiDeferred = -1000;

// The CTI server's port: 49700, fixed for the agent; AGENTDESK_CTI_PORT moves it for tests.
inline constexpr int kCtiServerPort = 49700;
int CtiServerPort();

// The text of a CTI server result code.
QString CTIErrorToText(int code);

// The interface script handed to the control.
const char* CtiInterfaceScript();

// Things the wrappers set off in other parts of the desktop.
class CtiSideEffects {
 public:
  virtual ~CtiSideEffects() = default;
  // CTIAnswer with AUTO_HANGUP on: a hang-up notice thread for the call. False when it
  // could not be started.
  virtual bool startHangupNotice() { return true; }
  // CTIHangup: the mute and hold hot spots lose their pressed look.
  virtual void releaseMuteAndHold() {}
  // CTIAnswer: the answered call has not ended (the hang-up notice thread reads this).
  virtual void callAnswered() {}
};

// One queue poll: the server's result (or -1 after a local failure) and the summary read
// from its list; `read` false when there was no list to read (the poll then ends).
struct QueuePoll {
  int result = -1;
  bool read = false;
  QueueSummary summary;
};

class CtiClient {
 public:
  CtiClient(CtiControl& control, AgentSession& session, DeskLog& log, UserPrompts& prompts);

  void setSideEffects(CtiSideEffects* effects) { effects_ = effects; }
  // The state the guard of the wrappers reads (the desk's agent state).
  void setStateSource(std::function<int()> currentState) { state_ = std::move(currentState); }
  // The database agent list the directory is merged with (filled by the login).
  void setDatabaseAgents(const AgentDirectory* agents) { dbAgents_ = agents; }

  // The connection: to the server, logged in, the phone's line confirmed. Up when all
  // three hold. Changed by the login and by the control's connection events.
  bool isRemoteConnected() const { return remoteConnected_; }
  bool isLoggedIn() const { return loggedIn_; }
  bool isPhoneConnected() const { return phoneConnected_; }
  bool isUp() const { return remoteConnected_ && loggedIn_ && phoneConnected_; }
  // The network fault's message was shown for the current loss.
  bool isNetworkFaultShown() const { return networkFaultShown_; }
  // The control connected (not yet logged in), or the connection is gone; the fault's
  // message shown with a loss.
  void connectionReset();
  void remoteConnected();
  void connectionLost();
  // The server confirmed the phone's line (a new login clears the fault), or refused it.
  void phoneConnected();
  void phoneLost() { phoneConnected_ = false; }

  // The caller ID the next dial or transfer sends (logged and set by the transfers).
  const QString& outboundCid() const { return outboundCid_; }
  void setOutboundCid(const QString& cid) { outboundCid_ = cid; }

  int CTIConnect();
  int CTILogin();
  // A desktop recovering by itself after a network fault: connects and logs in like
  // CTIConnect and CTILogin but shows no message box. Returns the login's answer (1 and
  // above: accepted; the server's negative code when it refused), or the control's
  // negative code when no connection could be made.
  int reconnectAndLogin();
  // With automatic recovery on, a connection silent for this long is probed (a get of
  // the agent-ID property) and, unanswered as long again, taken as lost.
  static constexpr int kSilenceSeconds = 10;
  // The message of a login the server refused with `code`.
  static QString LoginFailureText(int code);
  int CTIAnswer();
  int CTIChangeState(int code);
  int CTISetCallerID(const QString& callerId);
  int CTIMakecall(const QString& target, int mode, int recordFlag, int outboundType);
  int CTITransferCall(const QString& target, int mode);
  int CTITransferCall_Qx(const QString& target, const QString& agentId, int mode);
  int CTIIntercept_Qx(const QString& target, const QString& agentId, int mode);
  int CTIMute();
  int CTIHold();
  int CTIHangup();
  int CTIForceHangup(const QString& agentId);
  int CTIForceIntercept(const QString& agentId, const QString& target);
  int CTIPlay_RecordFile(const QString& agentId, const QString& extension, const QString& index);
  int CTIPlay_RecordFile_Stop(const QString& agentId, const QString& extension);
  int Play_RecordFile(const QString& agentId, const QString& extension, const QString& index);
  int CTIAgentLbcPlay();
  int GetAgentListV2();
  // The queue poll. Put off (kCtiDeferred, nothing read) while another wrapper's call
  // waits.
  QueuePoll GetQueueSimpleInfoV1();

  // The agent directory that GetAgentListV2 rebuilds.
  const AgentDirectory& directory() const { return directory_; }
  // True while a wrapper's staging, call and reading are in progress.
  bool busy() const { return busy_; }

 private:
  // Points the control at the server, with the silence watch that recovery needs.
  void prepareConnection();
  // The Login call itself: its answer, the logged-in flag set from it.
  int login();
  struct Param {
    QString name = {};
    QString text = {};
    int number = 0;
    bool isInt = false;
    bool quiet = false;  // no log line when staging fails
  };
  struct Call {
    const char* name = "";    // the wrapper's message name
    const char* method = "";  // the remote method
    std::vector<Param> params = {};
    bool guarded = true;
    bool logCallFailure = true;
    QString failureText = {};    // step 6's line; empty: no line
    QString stagingDetail = {};  // CTIChangeState's own staging line
    QString callDetail = {};     // step 5's line of the wrapper's own; empty: the common one
  };

  // Runs the call template; kCtiDeferred when another wrapper is in progress.
  int run(const Call& call, const std::function<int()>& retry);
  bool refusedByGuard(const char* name);
  // Steps 2 to 5 of the call template (above).
  void stageAndCall(const Call& call);
  void log(const QString& text);
  void drainDeferred();

  bool remoteConnected_ = false;
  bool loggedIn_ = false;
  bool phoneConnected_ = false;
  bool networkFaultShown_ = false;
  QString outboundCid_;
  CtiControl& control_;
  AgentSession& session_;
  DeskLog& log_;
  UserPrompts& prompts_;
  CtiSideEffects defaultEffects_;
  CtiSideEffects* effects_ = &defaultEffects_;
  std::function<int()> state_ = [] { return -1; };
  const AgentDirectory* dbAgents_ = nullptr;
  AgentDirectory directory_;
  bool busy_ = false;
  std::deque<std::function<void()>> deferred_;
};

}  // namespace agentdesk
