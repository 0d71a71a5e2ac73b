// The call-centre model of the CTI server simulator.
//
// Agents log in at an extension and carry a state code; calls come in (from the
// operator or the scenario), ring a waiting agent or wait in the queue, and are answered,
// held, muted, transferred, picked up and hung up from either side; agents also dial out
// and call each other. The model does no I/O: every operation returns the server's result
// code and leaves the events for the desktops in an outbox (TakeEvents). Time comes from
// the clock it is given (milliseconds, any epoch). Not thread-safe: one thread drives it.
//
// Rules of this simulator (the parts the desktop does not fix):
// - A desktop connection is a "session" (an int the caller chooses, never 0). A session
//   has at most one agent logged in; an agent is logged in on at most one session, and
//   one agent uses an extension at a time.
// - A ring goes to the logged-in agent in state 3 without a call that answers the
//   call's service (an agent answers a service when the service's queue is one of its
//   queues; a dialled number of no service may go to any agent), the one waiting longest
//   first; without one the call waits in the queue and rings the next agent that comes to
//   state 3. Calls the operator parks with "queue" wait until an agent picks them up.
// - Ringing is state 7; an answered inbound or transferred call is state 4, a call
//   between two agents 21 (both sides); dialling out goes 22, then 23 after
//   `outboundAlertMs`, then 24 (connected) after `outboundAnswerMs`.
// - When an agent's part in a call ends it gets OnHangup and returns to the state it
//   had before the call (usually 3). Hanging up without a call succeeds and does nothing.
// - After its part in a call ends an agent wraps up for `wrapUpMs`: no call rings it
//   meanwhile (a call for it waits in the queue), so that the desktop's after-call state
//   request (15) finds it free. A state change from the desktop or the operator ends the
//   wrap-up at once.
// - A refused login answers its result code and nothing else. OnLoginFail says that the
//   phone could not be attached after a successful login (the operator's PhoneAttachFailed):
//   the agent is logged out again, in state 31, and may log in anew.
// - A logged-out agent (session closed, state 0 or 31) gives back a call that is only
//   ringing at it to the head of the queue; a call it talks on ends, unless the operator
//   marked it to stay (KeepTalkingCalls, before dropping the desktops): then the call stays
//   up on the phone and the extension refuses a login as busy (-5) until the call ends.
// - TransferEx holds the customer and rings the target agent (or consults an outside
//   number); the transferring agent's Hangup completes the transfer, its Hold takes the
//   call back. TransferQx passes the call at once to the queue of the named agent, which
//   rings that agent when it comes to state 3. InterceptQx picks the first waiting call of
//   the given caller number and rings the asking agent. ForceIntercept moves an agent's
//   call to the agent at the given extension; ForceHangup hangs up an agent's call.
// - AgentRecordFile puts the agent in state 25 until AgentPlayStop.
// - AgentLbsPlay records a location request for the agent's call; the operator (or the
//   scenario) answers it with OnLbsResp "1" or "0". One request per call is answered.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "sim/directory.h"

namespace ctisim {

// The server's result codes.
inline constexpr int kOk = 1;
inline constexpr int kErrParameter = -1;
inline constexpr int kErrDatabase = -2;
inline constexpr int kErrLogin = -3;
inline constexpr int kErrAlreadyLoggedIn = -4;
inline constexpr int kErrExtensionBusy = -5;
inline constexpr int kErrPhone = -7;
inline constexpr int kErrNotLoggedIn = -8;
inline constexpr int kErrNoPhone = -9;
inline constexpr int kErrStateChange = -10;
inline constexpr int kErrCannotTakeCall = -11;
inline constexpr int kErrQueueCallGone = -13;
inline constexpr int kErrStateCode = -14;
inline constexpr int kErrOther = -99;

// Agent state codes.
inline constexpr int kStateLoggedOut = 0;
inline constexpr int kStateLoggedIn = 1;
inline constexpr int kStateInitial = 2;
inline constexpr int kStateWaiting = 3;
inline constexpr int kStateTalking = 4;
inline constexpr int kStateRinging = 7;
inline constexpr int kStateInternalCall = 21;
inline constexpr int kStateDialling = 22;
inline constexpr int kStateAlerting = 23;
inline constexpr int kStateConnected = 24;
inline constexpr int kStateListening = 25;
inline constexpr int kStatePhoneLost = 31;

// True for the codes the desktop knows: 0 to 8, 11 to 18, 21 to 25 and 31.
bool IsKnownStateCode(int code);

using ClockMs = std::function<int64_t()>;

struct ModelOptions {
  int loginState = kStateLoggedIn;  // reported after a login: 1 or 2
  int64_t outboundAlertMs = 1000;   // 22 -> 23
  int64_t outboundAnswerMs = 3000;  // 22 -> 24, counted from the dial
  int64_t farEndHangupMs = 0;       // a talking call ends from the far side after this; 0: never
  int lbsAutoAnswer = 0;            // 0: the operator answers; 1: "1"; 2: "0"
  int64_t lbsAutoAnswerMs = 1000;   // delay of the automatic answer
  int64_t perTimeWindowMs = 60000;  // the queue figure "per time" counts calls queued this recently
  int64_t firstCallNumber = 100001;
  int64_t wrapUpMs = 3000;  // after a call no call rings the agent for this long
};

enum class EventKind { LoginOk, LoginFail, Ring, Hangup, ChangeState, LbsResp, HangupNotice };

struct RingData {
  std::string callId;
  std::string ani;
  std::string dnis;
  std::string userData;  // "x~ANI~DNIS~x~x~class~"
  std::string serviceNo;
  std::string customerClass;
};

struct Event {
  EventKind kind = EventKind::LoginOk;
  int session = 0;   // the desktop connection it is for (HangupNotice: none)
  int code = 0;      // LoginFail: the error code; ChangeState: the state
  std::string text;  // LbsResp: the return code; HangupNotice: the extension
  RingData ring;     // Ring
};

struct AgentView {
  std::string id, group, type, extension;  // extension: the login's, else the home one
  bool loggedIn = false;
  int state = 0;
  int64_t keepSeconds = 0;  // time in the current state
  std::string callId;
  int64_t wrapUpLeftMs = 0;  // wrap-up time left; 0 when it wraps up no call
};

struct CallView {
  std::string id;
  std::string status;  // "queued", "ringing", "talking", "dialling", "held", "consulting"
  std::string agent;   // the agent that has the customer; empty while queued
  std::string other;   // the second agent (called colleague or transfer target)
  std::string ani, dnis, customerClass, serviceNo;
  std::string assignedTo;  // queued for this agent
};

struct QueueSummary {
  int agents = 0, loggedIn = 0, ready = 0, queued = 0, highPriority = 0, perTime = 0;
  int longestWaitSeconds = 0;
  // One entry per queued call, in queue order.
  std::vector<std::string> dnis, ani, serviceNo;
  // One entry per queued call that waits for a particular agent.
  std::vector<std::string> agentIds;
};

// What the operator's ring led to.
struct RingOutcome {
  std::string callId;
  std::string agent;  // empty when the call waits in the queue
};

class CallCentre {
 public:
  // `directory` checks logins and must outlive the model. The roster and services are the
  // directory's Load result.
  CallCentre(Directory* directory, std::vector<AgentInfo> roster, std::vector<ServiceInfo> services,
             ClockMs clock, ModelOptions options = {});
  ~CallCentre();
  CallCentre(const CallCentre&) = delete;
  CallCentre& operator=(const CallCentre&) = delete;

  // ---- the desktop's methods; each returns the result code ----
  // Empty ID or extension: -1; unknown or wrong password: -3; directory failure: -2; the
  // agent logged in on another session: -4; another agent at the extension: -5; an
  // extension that is not all digits: -7. Success fires OnLoginOk and OnChangeState with
  // the login state; a refusal fires nothing (the desktop has the code).
  int Login(int session, const std::string& id, const std::string& password,
            const std::string& extension);
  // A known state code (else -14), not while a call is up (-10). 0 and 31 log out.
  int ChangeState(int session, const std::string& code);
  int Answer(int session);  // -11 when nothing rings
  int Hangup(int session);
  int Hold(int session);                                      // -11 without a talking call
  int Mute(int session);                                      // -11 without a talking call
  int SetCallerId(int session, const std::string& callerId);  // digits or empty, else -1
  int MakeCall(int session, const std::string& target);
  int Transfer(int session, const std::string& target);
  int TransferToAgentQueue(int session, const std::string& target, const std::string& agentId);
  int Intercept(int session, const std::string& callerNumber, const std::string& agentId);
  int ForceHangup(int session, const std::string& agentId);
  int ForceIntercept(int session, const std::string& agentId, const std::string& target);
  int PlayRecording(int session, const std::string& agentId, const std::string& recordIndex);
  int StopRecording(int session, const std::string& agentId);
  int RequestLocation(int session);
  // The agent list, filtered by group and queue when those are not empty and to the
  // logged-in agents when `loggedInOnly`.
  std::vector<AgentView> AgentList(const std::string& group, const std::string& queue,
                                   bool loggedInOnly) const;
  QueueSummary Summary() const;
  // The desktop's connection is gone: its agent is logged out without events to it.
  void SessionClosed(int session);

  // ---- the operator ----
  // A call from `ani` to `dnis` rings a waiting agent or waits in the queue.
  RingOutcome Ring(const std::string& dnis, const std::string& ani,
                   const std::string& customerClass);
  // A call parked in the queue (for `agentId` when given): the call ID, or empty when that
  // agent is unknown.
  std::string Park(const std::string& dnis, const std::string& ani,
                   const std::string& customerClass, const std::string& agentId);
  // The far side hangs up the call of the agent at `extensionOrCallId`, or the call with
  // that ID: its ID, or empty when there is none. Agents with a part in it get OnHangup;
  // a hang-up notice is queued for the extension of the agent that had the customer.
  std::string FarEndHangup(const std::string& extensionOrCallId);
  // Sets an agent's state as the server: empty on success, else why not.
  std::string ForceState(const std::string& agentId, int code);
  // The phone of a logged-in agent without a call could not be attached: its desktop gets
  // OnLoginFail with `code` (a negative result code) and the agent is logged out in state
  // 31 without further events. Empty on success, else why not.
  std::string PhoneAttachFailed(const std::string& agentId, int code);
  // The calls the agents talk on now stay up on their phones when their desktops' sessions
  // close (a network fault: the phone is a device of its own). How many.
  int KeepTalkingCalls();
  // Answers the waiting location requests: how many.
  int AnswerLocation(bool confirmed);
  // Moves time-driven things on: outbound progress, far-side hang-ups, automatic
  // location answers.
  void Tick();

  std::vector<AgentView> Agents() const;
  std::vector<CallView> Calls() const;
  const std::vector<ServiceInfo>& Services() const;
  // Events since the last call, oldest first.
  std::vector<Event> TakeEvents();

 private:
  enum class Leg { None, Ringing, Talking, Dialling };
  enum class CallKind { Inbound, Outbound, Internal };

  struct Agent {
    AgentInfo info;
    bool loggedIn = false;
    int session = 0;
    std::string extension;
    int state = kStateLoggedOut;
    int64_t stateSince = 0;
    std::string callId;  // the call it rings, talks or dials on
    Leg leg = Leg::None;
    int stateBeforeCall = kStateWaiting;
    bool muted = false;
    std::string callerId;  // from SetCallerID, for its next outbound call
    bool playing = false;  // a recording plays to it (state 25)
    int stateBeforePlay = kStateWaiting;
    int64_t wrapUpUntil = 0;       // no call rings it before this time
    bool keepCallOnClose = false;  // its call stays up when its session closes
  };

  struct Call {
    std::string id;
    CallKind kind = CallKind::Inbound;
    std::string ani, dnis, customerClass, serviceNo;
    std::string owner;          // the agent that has the customer, or the calling agent
    std::string other;          // the called colleague, or the agent a transfer rings
    std::string outsideTarget;  // an outside number consulted for a transfer
    bool held = false;
    bool queued = false;
    bool autoRoute = false;  // a queued call rings the next free agent by itself
    bool priority = false;
    std::string assignedTo;  // a queued call waits for this agent
    int64_t queuedAt = 0;
    int64_t startedAt = 0;      // dial time of an outbound call
    int64_t talkingSince = -1;  // -1 while nobody talks with the customer
    bool lbsPending = false;
    bool lbsAnswered = false;
    int64_t lbsSince = 0;
  };

  Agent* FindAgent(const std::string& id);
  const Agent* FindAgent(const std::string& id) const;
  Agent* AgentOfSession(int session);
  Agent* LoggedInAt(const std::string& extension);
  Agent* LoggedInAgent(const std::string& id);
  Call* FindCall(const std::string& id);
  Call* CallOf(const Agent& a);
  std::string NewCallId();
  bool Answers(const Agent& a, const std::string& dnis) const;
  std::string ServiceNoOf(const std::string& dnis) const;
  RingData RingDataOf(const Call& c) const;

  void Emit(Event e);
  void SetState(Agent& a, int code);
  void RingAgent(Call& c, Agent& a);
  void EndLeg(Agent& a, bool notify);
  void HangupLeg(Agent& a, bool notify);
  void RemoveCall(const std::string& id);
  void Enqueue(Call& c, bool atFront);
  void Dequeue(const std::string& id);
  void Release(Agent& a, bool notify);
  void LogOut(Agent& a, bool notify, int code);  // Release, then SignOff
  // Logged out in state `code`, whatever call its phone has.
  void SignOff(Agent& a, bool notify, int code);
  void Distribute();
  bool WrappingUp(const Agent& a, int64_t now) const { return now < a.wrapUpUntil; }
  static bool Digits(const std::string& text, bool allowEmpty);

  Directory* directory_;
  ClockMs clock_;
  ModelOptions options_;
  std::deque<Agent> agents_;  // roster order; references stay valid as agents are added
  std::vector<ServiceInfo> services_;
  std::list<Call> calls_;
  std::vector<std::string> queue_;  // call IDs in queue order
  std::vector<Event> events_;
  int64_t nextCall_;
};

}  // namespace ctisim
