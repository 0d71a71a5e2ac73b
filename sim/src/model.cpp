// Invariants:
// - An agent's callId names a call of calls_ exactly while its leg is not None, and that
//   call names the agent as its owner or as its other agent.
// - A call is in queue_ exactly while `queued` is set; a queued call has no owner and no
//   other agent.
// - Every public operation that can free an agent or queue a call ends with Distribute(),
//   and so does Tick() for the agents whose wrap-up has passed, so no queued call that may
//   ring is left waiting beside a free agent in state 3 for longer than a tick.
#include "sim/model.h"

#include <algorithm>

#include "rpc/log.h"

namespace ctisim {

// Known codes are 0–8, 11–18, 21–25 and 31; for example 9, 19 and 30 are refused.
bool IsKnownStateCode(int c) {
  return (c >= 0 && c <= 8) || (c >= 11 && c <= 18) || (c >= 21 && c <= 25) || c == 31;
}

namespace {

// The states an agent returns to after a call: the ones it can be in without one.
int RestorableState(int state) {
  // Codes 1–3 and 11–18 are kept; any other code, such as ringing or talking, becomes
  // kStateWaiting, so an agent never returns to a call state.
  return (state >= 1 && state <= 3) || (state >= 11 && state <= 18) ? state : kStateWaiting;
}

// Accepts one to three ASCII digits with no sign or spaces, so the value is at most 999 and "007"
// gives 7; on failure *code is left untouched.
bool ParseStateCode(const std::string& text, int* code) {
  if (text.empty() || text.size() > 3) return false;
  int value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
  }
  *code = value;
  return true;
}

Event NewEvent(EventKind kind, int session) {
  Event e;
  e.kind = kind;
  e.session = session;
  return e;
}

// OnLbsResp: "1" for a confirmed location request, "0" for a refused one.
Event LocationAnswer(int session, bool confirmed) {
  Event e = NewEvent(EventKind::LbsResp, session);
  e.text = std::string(1, confirmed ? '1' : '0');
  return e;
}

// Used only for the trace line in Emit.
const char* EventName(EventKind kind) {
  switch (kind) {
    case EventKind::LoginOk:
      return "OnLoginOk";
    case EventKind::LoginFail:
      return "OnLoginFail";
    case EventKind::Ring:
      return "OnRing";
    case EventKind::Hangup:
      return "OnHangup";
    case EventKind::ChangeState:
      return "OnChangeState";
    case EventKind::LbsResp:
      return "OnLbsResp";
    case EventKind::HangupNotice:
      return "hang-up notice";
  }
  return "?";
}

}  // namespace

// Every roster agent starts with stateSince at construction time. Call ids count up by one from
// options.firstCallNumber.
CallCentre::CallCentre(Directory* directory, std::vector<AgentInfo> roster,
                       std::vector<ServiceInfo> services, ClockMs clock, ModelOptions options)
    : directory_(directory),
      clock_(std::move(clock)),
      options_(options),
      services_(std::move(services)),
      nextCall_(options.firstCallNumber) {
  const int64_t now = clock_();
  for (AgentInfo& info : roster) {
    Agent a;
    a.info = std::move(info);
    a.stateSince = now;
    agents_.push_back(std::move(a));
  }
}

CallCentre::~CallCentre() = default;

// ---- look-ups ---------------------------------------------------------------------------

bool CallCentre::Digits(const std::string& text, bool allowEmpty) {
  // Empty text passes only when allowEmpty is set; otherwise every character must be an ASCII
  // digit, so "12a" fails.
  if (text.empty()) return allowEmpty;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

CallCentre::Agent* CallCentre::FindAgent(const std::string& id) {
  for (Agent& a : agents_) {
    if (a.info.id == id) return &a;
  }
  return nullptr;
}

const CallCentre::Agent* CallCentre::FindAgent(const std::string& id) const {
  for (const Agent& a : agents_) {
    if (a.info.id == id) return &a;
  }
  return nullptr;
}

// Only logged-in agents match, so the session 0 left by SignOff never finds a signed-off agent.
CallCentre::Agent* CallCentre::AgentOfSession(int session) {
  for (Agent& a : agents_) {
    if (a.loggedIn && a.session == session) return &a;
  }
  return nullptr;
}

// Only logged-in agents count here; Login checks signed-off agents whose phone still holds a call
// on its own.
CallCentre::Agent* CallCentre::LoggedInAt(const std::string& extension) {
  for (Agent& a : agents_) {
    if (a.loggedIn && a.extension == extension) return &a;
  }
  return nullptr;
}

CallCentre::Agent* CallCentre::LoggedInAgent(const std::string& id) {
  Agent* a = FindAgent(id);
  return a != nullptr && a->loggedIn ? a : nullptr;
}

CallCentre::Call* CallCentre::FindCall(const std::string& id) {
  for (Call& c : calls_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Gives null both for an empty callId and for an id that is not in calls_.
CallCentre::Call* CallCentre::CallOf(const Agent& a) {
  return a.callId.empty() ? nullptr : FindCall(a.callId);
}

// The id is the decimal counter before it is incremented, so firstCallNumber 1000 gives "1000",
// then "1001".
std::string CallCentre::NewCallId() { return std::to_string(nextCall_++); }

// An agent answers a dnis when some service for that dnis lists a queue the agent is in, and every
// agent answers a dnis that no service lists. With services A→q1 and A→q2, an agent in q2 answers
// A, an agent in neither does not, and everyone answers an unlisted B.
bool CallCentre::Answers(const Agent& a, const std::string& dnis) const {
  bool served = false;
  for (const ServiceInfo& s : services_) {
    if (s.dnis != dnis) continue;
    served = true;
    if (std::find(a.info.queues.begin(), a.info.queues.end(), s.queue) != a.info.queues.end())
      return true;
  }
  return !served;
}

// The first service with the dnis wins; an unlisted dnis gives an empty number.
std::string CallCentre::ServiceNoOf(const std::string& dnis) const {
  for (const ServiceInfo& s : services_) {
    if (s.dnis == dnis) return s.serviceNo;
  }
  return {};
}

RingData CallCentre::RingDataOf(const Call& c) const {
  RingData r;
  r.callId = c.id;
  r.ani = c.ani;
  r.dnis = c.dnis;
  r.serviceNo = c.serviceNo;
  r.customerClass = c.customerClass;
  // The user data holds ani, dnis and customer class at fixed places, with "x" in the other fields
  // and a closing '~': ani 555, dnis 100 and class G give "x~555~100~x~x~G~".
  r.userData = "x~" + c.ani + "~" + c.dnis + "~x~x~" + c.customerClass + "~";
  return r;
}

// ---- building blocks --------------------------------------------------------------------

void CallCentre::Emit(Event e) {
  // Every event is traced and then queued for TakeEvents in the order it was emitted.
  liblog_WriteFlags(LIBLOG_TRACE, "[MODEL] event %s session=%d code=%d text=[%s] call=[%s]",
                    EventName(e.kind), e.session, e.code, e.text.c_str(), e.ring.callId.c_str());
  events_.push_back(std::move(e));
}

// stateSince is reset here; Distribute uses it to pick the agent longest in its state, and
// Agents() reports it as keepSeconds.
void CallCentre::SetState(Agent& a, int code) {
  a.state = code;
  a.stateSince = clock_();
  Event e = NewEvent(EventKind::ChangeState, a.session);
  e.code = code;
  Emit(std::move(e));
}

void CallCentre::RingAgent(Call& c, Agent& a) {
  // While a recording plays, the state from before it is saved instead, so the agent does not go
  // back to listening after the call.
  a.stateBeforeCall = RestorableState(a.playing ? a.stateBeforePlay : a.state);
  a.playing = false;
  a.callId = c.id;
  a.leg = Leg::Ringing;
  a.muted = false;
  // The state change is queued before OnRing, so the desktop sees ringing first.
  SetState(a, kStateRinging);
  Event e = NewEvent(EventKind::Ring, a.session);
  e.ring = RingDataOf(c);
  Emit(std::move(e));
  liblog_WriteFlags(LIBLOG_INFO, "[MODEL] call %s from %s to %s rings %s at %s", c.id.c_str(),
                    c.ani.c_str(), c.dnis.c_str(), a.info.id.c_str(), a.extension.c_str());
}

// Clears only the agent's side; the Call stays in calls_ and the caller must update or remove it.
// Wrap-up starts here: with wrapUpMs 5000 the agent is passed over by Distribute for five seconds.
void CallCentre::EndLeg(Agent& a, bool notify) {
  a.callId.clear();
  a.leg = Leg::None;
  a.muted = false;
  a.wrapUpUntil = clock_() + options_.wrapUpMs;
  // With notify, OnHangup comes before the state change. Without it, a logged-in agent restores
  // its state quietly, and a signed-off agent keeps its sign-off state.
  if (notify) {
    Event e = NewEvent(EventKind::Hangup, a.session);
    Emit(std::move(e));
    SetState(a, a.stateBeforeCall);
  } else if (a.loggedIn) {
    a.state = a.stateBeforeCall;
    a.stateSince = clock_();
  }
}

// The result depends on the agent's role: either party of an internal call ends it for both, the
// owner completes a transfer or ends the call, and a transfer target only leaves.
void CallCentre::HangupLeg(Agent& a, bool notify) {
  Call* c = CallOf(a);
  if (c == nullptr) return;
  const std::string id = c->id;
  if (c->kind == CallKind::Internal) {
    for (const std::string& party : {c->owner, c->other}) {
      Agent* x = FindAgent(party);
      // The callId check skips a party that is no longer in this call; the other party of an
      // internal call is always notified.
      if (x != nullptr && x->callId == id) EndLeg(*x, x == &a ? notify : true);
    }
    RemoveCall(id);
  } else if (c->owner == a.info.id) {
    if (!c->other.empty()) {  // completes the transfer to the agent it rings
      Agent* target = FindAgent(c->other);
      // The owner's leg ends before ownership moves, so EndLeg still finds the old owner's call.
      EndLeg(a, notify);
      c->owner = c->other;
      c->other.clear();
      c->held = false;
      // The talk time restarts only if the target has already answered. While the target still
      // rings it stays -1, and Answer sets it later because the target is then the owner.
      c->talkingSince = target != nullptr && target->leg == Leg::Talking ? clock_() : -1;
    } else {  // ends the call, or hands it to the outside number consulted
      EndLeg(a, notify);
      RemoveCall(id);
    }
  } else {  // the transfer target leaves; the customer stays with the owner
    EndLeg(a, notify);
    c->other.clear();
  }
  liblog_WriteFlags(LIBLOG_INFO, "[MODEL] %s hung up call %s", a.info.id.c_str(), id.c_str());
}

// Dequeue runs first so queue_ never keeps an id whose call is gone.
void CallCentre::RemoveCall(const std::string& id) {
  Dequeue(id);
  calls_.remove_if([&](const Call& c) { return c.id == id; });
}

// Clears every party and every transfer and location field, so a queued call has no owner, as the
// invariants require.
void CallCentre::Enqueue(Call& c, bool atFront) {
  c.queued = true;
  c.owner.clear();
  c.other.clear();
  c.outsideTarget.clear();
  c.held = false;
  c.talkingSince = -1;
  c.lbsPending = c.lbsAnswered = false;
  // A call queued again keeps its first queuedAt, so its wait keeps counting; TransferToAgentQueue
  // zeroes it to restart the wait.
  if (c.queuedAt == 0) c.queuedAt = clock_();
  // Release queues at the front, so a call taken back from a ringing agent goes ahead of newer
  // calls.
  queue_.insert(atFront ? queue_.begin() : queue_.end(), c.id);
}

// Removes every copy of the id; an id that is not queued changes nothing.
void CallCentre::Dequeue(const std::string& id) {
  if (Call* c = FindCall(id)) c->queued = false;
  queue_.erase(std::remove(queue_.begin(), queue_.end(), id), queue_.end());
}

// Only an inbound call still ringing at its owner goes back to the queue, with autoRoute set so
// Distribute will route it even if it was parked. Every other case hangs up the agent's leg.
void CallCentre::Release(Agent& a, bool notify) {
  Call* c = CallOf(a);
  if (c != nullptr && c->kind == CallKind::Inbound && a.leg == Leg::Ringing &&
      c->owner == a.info.id) {
    EndLeg(a, notify);
    c->autoRoute = true;
    Enqueue(*c, true);
  } else {
    HangupLeg(a, notify);
  }
  // A playing recording stops too, without a state event.
  a.playing = false;
}

// The call is released first so its state restore runs before SignOff overwrites the state with
// code.
void CallCentre::LogOut(Agent& a, bool notify, int code) {
  Release(a, notify);
  SignOff(a, notify, code);
}

// callId and leg are left as they are, so SessionClosed can sign off an agent whose phone keeps
// talking.
void CallCentre::SignOff(Agent& a, bool notify, int code) {
  if (notify) {
    SetState(a, code);
  } else {
    a.state = code;
    a.stateSince = clock_();
  }
  a.loggedIn = false;
  a.session = 0;
  liblog_WriteFlags(LIBLOG_INFO, "[MODEL] %s logged out", a.info.id.c_str());
}

// Repeats passes over queue_ until a pass rings nobody. Each pass rings the first routable call,
// in queue order, that finds a free agent and then starts over. A free agent is logged in,
// waiting, without a call, past wrap-up, and either the call's assigned agent or one that answers
// its dnis.
void CallCentre::Distribute() {
  const int64_t now = clock_();
  for (bool rang = true; rang;) {
    rang = false;
    for (const std::string& queued : queue_) {
      const std::string id = queued;  // Dequeue below changes queue_
      Call* c = FindCall(id);
      // Calls without autoRoute are skipped; they wait for Intercept, or for Release to mark them
      // routable.
      if (c == nullptr || !c->autoRoute) continue;
      Agent* best = nullptr;
      for (Agent& a : agents_) {
        if (!a.loggedIn || a.state != kStateWaiting || !a.callId.empty()) continue;
        if (WrappingUp(a, now)) continue;
        // An assigned call waits for that agent only and never rings anyone else.
        if (!c->assignedTo.empty() ? a.info.id != c->assignedTo : !Answers(a, c->dnis)) continue;
        // Uses a strict comparison, so on equal stateSince the agent earlier in agents_ wins.
        if (best == nullptr || a.stateSince < best->stateSince) best = &a;
      }
      if (best != nullptr) {
        Dequeue(id);  // invalidates the loop's iterator: start over
        c->owner = best->info.id;
        RingAgent(*c, *best);
        rang = true;
        break;
      }
    }
  }
}

// ---- the desktop's methods --------------------------------------------------------------

int CallCentre::Login(int session, const std::string& id, const std::string& password,
                      const std::string& extension) {
  auto refuse = [&](int code) {
    liblog_WriteFlags(LIBLOG_INFO, "[MODEL] login of [%s] at [%s] refused: %d", id.c_str(),
                      extension.c_str(), code);
    return code;
  };
  // The checks run in this order: parameters, the directory's credentials, then extension
  // conflicts, then the extension's digits. A wrong password at a busy extension therefore gives
  // kErrLogin.
  if (id.empty() || extension.empty()) return refuse(kErrParameter);
  AgentInfo info;
  std::vector<ServiceInfo> own;
  std::string error;
  const int checked = directory_->CheckLogin(id, password, &info, &own, &error);
  if (checked != kOk) {
    if (checked == kErrDatabase)
      liblog_WriteFlags(LIBLOG_ERROR, "[MODEL] login check failed: %s", error.c_str());
    // Any refusal other than a database error is reported as kErrLogin.
    return refuse(checked == kErrDatabase ? kErrDatabase : kErrLogin);
  }
  Agent* a = FindAgent(id);
  // The same agent may log in again from its own session but not from another one.
  if (a != nullptr && a->loggedIn && a->session != session) return refuse(kErrAlreadyLoggedIn);
  Agent* atExtension = LoggedInAt(extension);
  if (atExtension != nullptr && atExtension != a) return refuse(kErrExtensionBusy);
  for (const Agent& other : agents_) {
    // A phone still in a call its desktop lost: busy until the call ends.
    if (!other.loggedIn && other.extension == extension && !other.callId.empty())
      return refuse(kErrExtensionBusy);
  }
  if (!Digits(extension, false)) return refuse(kErrPhone);

  // Services from the directory are merged into services_, skipping exact duplicates on dnis,
  // queue and service number, so routing for every agent uses them from now on.
  for (const ServiceInfo& s : own) {
    const bool known = std::any_of(services_.begin(), services_.end(), [&](const ServiceInfo& t) {
      return t.dnis == s.dnis && t.queue == s.queue && t.serviceNo == s.serviceNo;
    });
    if (!known) services_.push_back(s);
  }
  if (a == nullptr) {
    agents_.push_back(Agent{});
    a = &agents_.back();
    a->info = info;
  } else {
    // Empty directory fields keep the roster's values, but the queue list is always replaced.
    if (!info.group.empty()) a->info.group = info.group;
    if (!info.type.empty()) a->info.type = info.type;
    if (!info.homeExtension.empty()) a->info.homeExtension = info.homeExtension;
    a->info.queues = info.queues;
  }
  Agent* previous = AgentOfSession(session);
  // One session holds one agent, so another agent logged in on this session is logged out quietly.
  if (previous != nullptr && previous != a) LogOut(*previous, false, kStateLoggedOut);
  if (a->loggedIn) Release(*a, false);  // logging in again on the same session starts afresh
  a->loggedIn = true;
  a->session = session;
  a->extension = extension;
  a->callerId.clear();
  a->muted = false;
  // A fresh login has no wrap-up, so the agent can take a queued call at once.
  a->wrapUpUntil = 0;
  Event ok = NewEvent(EventKind::LoginOk, session);
  Emit(std::move(ok));
  SetState(*a, options_.loginState);
  liblog_WriteFlags(LIBLOG_INFO, "[MODEL] %s logged in at %s", id.c_str(), extension.c_str());
  // Runs once the agent is in its login state, which may be waiting, so a queued call can ring at
  // once.
  Distribute();
  return kOk;
}

int CallCentre::ChangeState(int session, const std::string& text) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  int code = 0;
  // "3" is accepted; "9" gives kErrStateCode as an unknown code and "abc" as unparsable. Any state
  // change is refused while the agent has a call.
  if (!ParseStateCode(text, &code) || !IsKnownStateCode(code)) return kErrStateCode;
  if (!a->callId.empty()) return kErrStateChange;
  a->playing = false;
  a->wrapUpUntil = 0;  // the desktop's own request ends the wrap-up
  // The two logout codes end the login with events; every other code only sets the state.
  if (code == kStateLoggedOut || code == kStatePhoneLost) {
    LogOut(*a, true, code);
  } else {
    SetState(*a, code);
  }
  Distribute();
  return kOk;
}

int CallCentre::Answer(int session) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  Call* c = CallOf(*a);
  if (c == nullptr || a->leg != Leg::Ringing) return kErrCannotTakeCall;
  a->leg = Leg::Talking;
  SetState(*a, c->kind == CallKind::Internal ? kStateInternalCall : kStateTalking);
  // A transfer target that answers leaves talkingSince alone; it is reset when the target becomes
  // owner in HangupLeg.
  if (c->owner == a->info.id || c->kind == CallKind::Internal) c->talkingSince = clock_();
  return kOk;
}

int CallCentre::Hangup(int session) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  // With no call, HangupLeg does nothing and the result is still kOk.
  HangupLeg(*a, true);
  Distribute();
  return kOk;
}

int CallCentre::Hold(int session) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  Call* c = CallOf(*a);
  if (c == nullptr || a->leg != Leg::Talking) return kErrCannotTakeCall;
  // For the owner of an external call with a transfer pending, Hold cancels the transfer and ends
  // the target's leg with events. Otherwise it toggles held.
  const bool transferring = c->kind != CallKind::Internal && c->owner == a->info.id &&
                            (!c->other.empty() || !c->outsideTarget.empty());
  if (transferring) {  // takes the call back from the transfer
    Agent* target = FindAgent(c->other);
    c->other.clear();
    c->outsideTarget.clear();
    c->held = false;
    if (target != nullptr) EndLeg(*target, true);
    // The target is free again, but it is in wrap-up, so Distribute passes it over until that
    // ends.
    Distribute();
  } else {
    c->held = !c->held;
  }
  return kOk;
}

int CallCentre::Mute(int session) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  if (CallOf(*a) == nullptr || a->leg != Leg::Talking) return kErrCannotTakeCall;
  a->muted = !a->muted;
  return kOk;
}

int CallCentre::SetCallerId(int session, const std::string& callerId) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  // An empty caller id is allowed and clears it, so MakeCall shows the extension again.
  if (!Digits(callerId, true)) return kErrParameter;
  a->callerId = callerId;
  return kOk;
}

int CallCentre::MakeCall(int session, const std::string& target) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  if (!a->callId.empty()) return kErrCannotTakeCall;
  if (!Digits(target, false) || target == a->extension) return kErrParameter;
  Agent* callee = LoggedInAt(target);
  // A number where no agent is logged in becomes an outbound call.
  if (callee != nullptr && !callee->callId.empty()) return kErrExtensionBusy;

  Call c;
  c.id = NewCallId();
  c.owner = a->info.id;
  c.startedAt = clock_();
  c.dnis = target;
  c.kind = callee != nullptr ? CallKind::Internal : CallKind::Outbound;
  // Internal calls always show the extension; outbound calls show the caller id when one is set.
  c.ani = callee != nullptr || a->callerId.empty() ? a->extension : a->callerId;
  if (callee != nullptr) c.other = callee->info.id;
  // calls_ holds a copy; RingAgent below uses calls_.back(), and the local c only supplies the id.
  calls_.push_back(c);
  a->stateBeforeCall = RestorableState(a->playing ? a->stateBeforePlay : a->state);
  a->playing = false;
  a->callId = c.id;
  a->muted = false;
  // In an internal call the caller talks at once while the callee rings. An outbound call starts
  // dialling, and Tick moves it to alerting and connected.
  if (callee != nullptr) {
    a->leg = Leg::Talking;
    SetState(*a, kStateInternalCall);
    RingAgent(calls_.back(), *callee);
  } else {
    a->leg = Leg::Dialling;
    SetState(*a, kStateDialling);
  }
  liblog_WriteFlags(LIBLOG_INFO, "[MODEL] %s dials %s (call %s)", a->info.id.c_str(),
                    target.c_str(), c.id.c_str());
  return kOk;
}

int CallCentre::Transfer(int session, const std::string& target) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  Call* c = CallOf(*a);
  // Only the talking owner of an external call may transfer it, and only when no transfer is
  // pending.
  if (c == nullptr || c->kind == CallKind::Internal || c->owner != a->info.id ||
      a->leg != Leg::Talking || !c->other.empty() || !c->outsideTarget.empty()) {
    return kErrCannotTakeCall;
  }
  if (!Digits(target, false) || target == a->extension) return kErrParameter;
  Agent* t = LoggedInAt(target);
  if (t != nullptr && !t->callId.empty()) return kErrExtensionBusy;
  // The customer is held while the target is consulted. Ringing an agent target sets other; an
  // outside number is only recorded, and the owner's hang-up then removes the call.
  c->held = true;
  if (t != nullptr) {
    c->other = t->info.id;
    RingAgent(*c, *t);
  } else {
    c->outsideTarget = target;
  }
  return kOk;
}

int CallCentre::TransferToAgentQueue(int session, const std::string&, const std::string& agentId) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  Call* c = CallOf(*a);
  if (c == nullptr || c->kind == CallKind::Internal || c->owner != a->info.id ||
      a->leg != Leg::Talking || !c->other.empty() || !c->outsideTarget.empty()) {
    return kErrCannotTakeCall;
  }
  Agent* b = LoggedInAgent(agentId);
  if (b == nullptr) return kErrNotLoggedIn;
  if (b == a) return kErrParameter;
  // The owner's leg ends with events. The call then queues at the back, assigned to b, with
  // priority and a restarted wait, and it rings only when b is free.
  EndLeg(*a, true);
  c->assignedTo = b->info.id;
  c->autoRoute = true;
  c->priority = true;
  c->queuedAt = 0;
  Enqueue(*c, false);
  Distribute();
  return kOk;
}

int CallCentre::Intercept(int session, const std::string& callerNumber,
                          const std::string& agentId) {
  if (AgentOfSession(session) == nullptr) return kErrNotLoggedIn;
  Agent* x = LoggedInAgent(agentId);
  if (x == nullptr) return kErrNotLoggedIn;
  if (!x->callId.empty()) return kErrCannotTakeCall;
  // Takes the first queued call in queue order whose ani matches, whatever its autoRoute or
  // assignment, and rings x with it.
  for (const std::string& queued : queue_) {
    const std::string id = queued;  // Dequeue below changes queue_
    Call* c = FindCall(id);
    if (c == nullptr || c->ani != callerNumber) continue;
    Dequeue(id);
    c->owner = x->info.id;
    c->assignedTo.clear();
    RingAgent(*c, *x);
    return kOk;
  }
  return kErrQueueCallGone;
}

int CallCentre::ForceHangup(int session, const std::string& agentId) {
  if (AgentOfSession(session) == nullptr) return kErrNotLoggedIn;
  Agent* x = LoggedInAgent(agentId);
  if (x == nullptr) return kErrNotLoggedIn;
  HangupLeg(*x, true);
  Distribute();
  return kOk;
}

int CallCentre::ForceIntercept(int session, const std::string& agentId, const std::string& target) {
  if (AgentOfSession(session) == nullptr) return kErrNotLoggedIn;
  Agent* x = LoggedInAgent(agentId);
  if (x == nullptr) return kErrNotLoggedIn;
  Call* c = CallOf(*x);
  // x must own an external call that is ringing or talking, not still dialling.
  if (c == nullptr || c->kind == CallKind::Internal || c->owner != x->info.id ||
      x->leg == Leg::Dialling) {
    return kErrCannotTakeCall;
  }
  Agent* t = LoggedInAt(target);
  if (t == nullptr) return kErrNoPhone;
  if (t == x) return kErrParameter;
  if (!t->callId.empty()) return kErrExtensionBusy;
  // A consulted agent still in the call is ended with events before the owner's leg ends.
  if (Agent* consulted = FindAgent(c->other); consulted != nullptr && consulted->callId == c->id) {
    c->other.clear();
    EndLeg(*consulted, true);
  }
  c->other.clear();
  c->outsideTarget.clear();
  EndLeg(*x, true);
  c->owner = t->info.id;
  c->held = false;
  c->talkingSince = -1;
  // The new owner rings with held cleared and no talk time until it answers.
  RingAgent(*c, *t);
  Distribute();
  return kOk;
}

int CallCentre::PlayRecording(int session, const std::string& agentId,
                              const std::string& recordIndex) {
  if (AgentOfSession(session) == nullptr) return kErrNotLoggedIn;
  Agent* x = LoggedInAgent(agentId);
  if (x == nullptr) return kErrNotLoggedIn;
  if (recordIndex.empty()) return kErrParameter;
  if (!x->callId.empty()) return kErrCannotTakeCall;
  // A second play while one is running keeps the state saved by the first.
  if (!x->playing) {
    x->stateBeforePlay = RestorableState(x->state);
    x->playing = true;
    SetState(*x, kStateListening);
  }
  return kOk;
}

int CallCentre::StopRecording(int session, const std::string& agentId) {
  if (AgentOfSession(session) == nullptr) return kErrNotLoggedIn;
  Agent* x = LoggedInAgent(agentId);
  if (x == nullptr) return kErrNotLoggedIn;
  if (x->playing) {
    x->playing = false;
    SetState(*x, x->stateBeforePlay);
    // Distribute runs because the restored state may be waiting.
    Distribute();
  }
  return kOk;
}

int CallCentre::RequestLocation(int session) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return kErrNotLoggedIn;
  Call* c = CallOf(*a);
  if (c == nullptr) return kErrCannotTakeCall;
  // Only the first request starts the timer; once the call has an answer, later requests change
  // nothing but still return kOk.
  if (!c->lbsPending && !c->lbsAnswered) {
    c->lbsPending = true;
    c->lbsSince = clock_();
  }
  return kOk;
}

std::vector<AgentView> CallCentre::AgentList(const std::string& group, const std::string& queue,
                                             bool loggedInOnly) const {
  std::vector<AgentView> out;
  for (const AgentView& v : Agents()) {
    // Each view comes from agents_, so the look-up finds an agent.
    const AgentInfo& info = FindAgent(v.id)->info;
    if (!group.empty() && info.group != group) continue;
    if (!queue.empty() &&
        std::find(info.queues.begin(), info.queues.end(), queue) == info.queues.end())
      continue;
    if (loggedInOnly && !v.loggedIn) continue;
    out.push_back(v);
  }
  return out;
}

QueueSummary CallCentre::Summary() const {
  QueueSummary q;
  const int64_t now = clock_();
  for (const Agent& a : agents_) {
    ++q.agents;
    if (!a.loggedIn) continue;
    ++q.loggedIn;
    // Counts agents as ready by Distribute's test for a free agent, without the routing part.
    if (a.state == kStateWaiting && a.callId.empty() && !WrappingUp(a, now)) ++q.ready;
  }
  for (const std::string& id : queue_) {
    auto it = std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.id == id; });
    if (it == calls_.end()) continue;
    ++q.queued;
    if (it->priority) ++q.highPriority;
    // With a window of 60000, a call queued 45 seconds ago counts and one queued 90 seconds ago
    // does not.
    if (now - it->queuedAt <= options_.perTimeWindowMs) ++q.perTime;
    // Whole seconds rounded down: a wait of 2999 ms counts as 2.
    q.longestWaitSeconds =
        std::max(q.longestWaitSeconds, static_cast<int>((now - it->queuedAt) / 1000));
    q.dnis.push_back(it->dnis);
    q.ani.push_back(it->ani);
    q.serviceNo.push_back(it->serviceNo);
    if (!it->assignedTo.empty()) q.agentIds.push_back(it->assignedTo);
  }
  return q;
}

void CallCentre::SessionClosed(int session) {
  Agent* a = AgentOfSession(session);
  if (a == nullptr) return;
  // The call is kept only when KeepTalkingCalls marked the agent and it is still talking; the mark
  // is cleared either way.
  const bool keepCall = a->keepCallOnClose && a->leg == Leg::Talking;
  a->keepCallOnClose = false;
  if (keepCall) {
    // The phone keeps its call; only the desktop is gone.
    SignOff(*a, false, kStateLoggedOut);
    liblog_WriteFlags(LIBLOG_INFO, "[MODEL] call %s stays up at %s", a->callId.c_str(),
                      a->extension.c_str());
    return;
  }
  LogOut(*a, false, kStateLoggedOut);
  Distribute();
}

int CallCentre::KeepTalkingCalls() {
  int kept = 0;
  for (Agent& a : agents_) {
    if (a.loggedIn && a.leg == Leg::Talking) {
      // Marks each talking agent so that closing its session signs it off but leaves the call up;
      // returns how many were marked.
      a.keepCallOnClose = true;
      ++kept;
    }
  }
  return kept;
}

// ---- the operator -----------------------------------------------------------------------

RingOutcome CallCentre::Ring(const std::string& dnis, const std::string& ani,
                             const std::string& customerClass) {
  // A new inbound call always queues at the back first, and Distribute then decides whether it
  // rings. The returned owner is empty while it waits.
  Call c;
  c.id = NewCallId();
  c.ani = ani;
  c.dnis = dnis;
  c.customerClass = customerClass;
  c.serviceNo = ServiceNoOf(dnis);
  c.autoRoute = true;
  calls_.push_back(c);
  Enqueue(calls_.back(), false);
  Distribute();
  const Call* placed = FindCall(c.id);
  liblog_WriteFlags(LIBLOG_INFO, "[MODEL] call %s from %s to %s %s", c.id.c_str(), ani.c_str(),
                    dnis.c_str(), placed->queued ? "waits in the queue" : "rings");
  return {c.id, placed->owner};
}

std::string CallCentre::Park(const std::string& dnis, const std::string& ani,
                             const std::string& customerClass, const std::string& agentId) {
  // An unknown agent id creates no call and returns an empty id; an empty agentId parks the call
  // unassigned.
  if (!agentId.empty() && FindAgent(agentId) == nullptr) return {};
  Call c;
  c.id = NewCallId();
  c.ani = ani;
  c.dnis = dnis;
  c.customerClass = customerClass;
  c.serviceNo = ServiceNoOf(dnis);
  // autoRoute stays false, so Distribute skips the call until Intercept or Release.
  c.assignedTo = agentId;
  calls_.push_back(c);
  Enqueue(calls_.back(), false);
  liblog_WriteFlags(LIBLOG_INFO, "[MODEL] call %s from %s to %s parked in the queue", c.id.c_str(),
                    ani.c_str(), dnis.c_str());
  return c.id;
}

std::string CallCentre::FarEndHangup(const std::string& extensionOrCallId) {
  Call* c = nullptr;
  // The argument is tried first as the extension of a logged-in agent, then as a call id; a value
  // that is both resolves as an extension.
  if (Agent* a = LoggedInAt(extensionOrCallId)) c = CallOf(*a);
  if (c == nullptr) c = FindCall(extensionOrCallId);
  if (c == nullptr) return {};
  std::string id = c->id;
  Agent* owner = FindAgent(c->owner);
  // The notice goes out only when the owner is talking on an external call; it carries the
  // extension and session 0.
  if (c->kind != CallKind::Internal && owner != nullptr && owner->callId == id &&
      owner->leg == Leg::Talking) {
    Event notice = NewEvent(EventKind::HangupNotice, 0);
    notice.text = owner->extension;
    Emit(std::move(notice));
  }
  for (const std::string& party : {c->owner, c->other}) {
    Agent* x = FindAgent(party);
    // Parties who are no longer logged in, with a phone that kept its call, are ended without
    // events.
    if (x != nullptr && x->callId == id) EndLeg(*x, x->loggedIn);
  }
  RemoveCall(id);
  liblog_WriteFlags(LIBLOG_INFO, "[MODEL] the far side ended call %s", id.c_str());
  Distribute();
  return id;
}

std::string CallCentre::ForceState(const std::string& agentId, int code) {
  Agent* a = FindAgent(agentId);
  if (a == nullptr) return "unknown agent " + agentId;
  if (!a->loggedIn) return "agent " + agentId + " is not logged in";
  if (!IsKnownStateCode(code)) return "unknown state code " + std::to_string(code);
  // The logout codes are allowed even during a call, because LogOut releases it first; every other
  // code needs the agent to have no call. An empty result means success.
  if (code == kStateLoggedOut || code == kStatePhoneLost) {
    LogOut(*a, true, code);
  } else {
    if (!a->callId.empty()) return "agent " + agentId + " has a call";
    a->playing = false;
    a->wrapUpUntil = 0;
    SetState(*a, code);
  }
  Distribute();
  return {};
}

std::string CallCentre::PhoneAttachFailed(const std::string& agentId, int code) {
  Agent* a = FindAgent(agentId);
  if (a == nullptr) return "unknown agent " + agentId;
  if (!a->loggedIn) return "agent " + agentId + " is not logged in";
  if (!a->callId.empty()) return "agent " + agentId + " has a call";
  if (code >= 0) return "the error code must be negative";
  Event e = NewEvent(EventKind::LoginFail, a->session);
  e.code = code;
  Emit(std::move(e));
  // OnLoginFail goes out with the negative code before the quiet logout in kStatePhoneLost.
  LogOut(*a, false, kStatePhoneLost);
  liblog_WriteFlags(LIBLOG_INFO, "[MODEL] the phone of %s could not be attached: %d",
                    agentId.c_str(), code);
  return {};
}

int CallCentre::AnswerLocation(bool confirmed) {
  int answered = 0;
  for (Call& c : calls_) {
    if (!c.lbsPending) continue;
    c.lbsPending = false;
    c.lbsAnswered = true;
    ++answered;
    Agent* owner = FindAgent(c.owner);
    // The request counts as answered even when the owner is gone; only the event is skipped.
    if (owner == nullptr || !owner->loggedIn) continue;
    Emit(LocationAnswer(owner->session, confirmed));
  }
  return answered;
}

void CallCentre::Tick() {
  const int64_t now = clock_();
  std::vector<std::string> ended;
  for (Call& c : calls_) {
    Agent* owner = FindAgent(c.owner);
    // Dialling progresses by the time since startedAt. With alert at 2000 and answer at 5000, the
    // call is alerting after 3 s and connected after 5 s. A tick late enough for both emits both
    // changes.
    if (c.kind == CallKind::Outbound && owner != nullptr && owner->callId == c.id &&
        owner->leg == Leg::Dialling) {
      const int64_t elapsed = now - c.startedAt;
      // The state check stops alerting from being emitted again on each tick.
      if (elapsed >= options_.outboundAlertMs && owner->state == kStateDialling)
        SetState(*owner, kStateAlerting);
      if (elapsed >= options_.outboundAnswerMs) {
        owner->leg = Leg::Talking;
        c.talkingSince = now;
        SetState(*owner, kStateConnected);
      }
    }
    if (options_.farEndHangupMs > 0 && c.kind != CallKind::Internal && c.talkingSince >= 0 &&
        now - c.talkingSince >= options_.farEndHangupMs) {
      // Ids are collected and ended after the loop, because FarEndHangup removes calls from
      // calls_.
      ended.push_back(c.id);
    }
    // lbsAutoAnswer 0 turns this off, 1 confirms, and any other value refuses.
    if (options_.lbsAutoAnswer != 0 && c.lbsPending &&
        now - c.lbsSince >= options_.lbsAutoAnswerMs) {
      c.lbsPending = false;
      c.lbsAnswered = true;
      if (owner != nullptr && owner->loggedIn) {
        Emit(LocationAnswer(owner->session, options_.lbsAutoAnswer == 1));
      }
    }
  }
  for (const std::string& id : ended) FarEndHangup(id);
  Distribute();
}

// ---- views ------------------------------------------------------------------------------

std::vector<AgentView> CallCentre::Agents() const {
  const int64_t now = clock_();
  std::vector<AgentView> out;
  for (const Agent& a : agents_) {
    AgentView v;
    v.id = a.info.id;
    v.group = a.info.group;
    v.type = a.info.type;
    // A logged-out agent shows its home extension.
    v.extension = a.loggedIn ? a.extension : a.info.homeExtension;
    v.loggedIn = a.loggedIn;
    v.state = a.state;
    // Integer division gives whole seconds rounded down.
    v.keepSeconds = (now - a.stateSince) / 1000;
    v.callId = a.callId;
    // wrapUpLeftMs is set only while a logged-in agent is wrapping up.
    if (a.loggedIn && WrappingUp(a, now)) v.wrapUpLeftMs = a.wrapUpUntil - now;
    out.push_back(std::move(v));
  }
  return out;
}

std::vector<CallView> CallCentre::Calls() const {
  std::vector<CallView> out;
  for (const Call& c : calls_) {
    CallView v;
    v.id = c.id;
    v.agent = c.owner;
    // other shows either the consulted agent or the outside number.
    v.other = !c.other.empty() ? c.other : c.outsideTarget;
    v.ani = c.ani;
    v.dnis = c.dnis;
    v.customerClass = c.customerClass;
    v.serviceNo = c.serviceNo;
    v.assignedTo = c.assignedTo;
    const Agent* owner = FindAgent(c.owner);
    // Status is chosen in this order: queued or ownerless, then the owner's ringing or dialling,
    // then a pending transfer, then held or talking.
    if (c.queued || owner == nullptr) {
      v.status = "queued";
    } else if (owner->leg == Leg::Ringing) {
      v.status = "ringing";
    } else if (owner->leg == Leg::Dialling) {
      v.status = "dialling";
    } else if (c.kind != CallKind::Internal && !v.other.empty()) {
      v.status = "consulting";
    } else {
      v.status = c.held ? "held" : "talking";
    }
    out.push_back(std::move(v));
  }
  return out;
}

const std::vector<ServiceInfo>& CallCentre::Services() const { return services_; }

std::vector<Event> CallCentre::TakeEvents() {
  std::vector<Event> out;
  // The swap hands the events over and leaves events_ empty, so each event is delivered once.
  out.swap(events_);
  return out;
}

}  // namespace ctisim
