/*
 * Turns one operator command line into a single reply line that starts with "ok" or "err". Execute
 * splits the line into words, chooses the command by the first word and checks the number and
 * shape of the arguments. A malformed command gets the usage text from the same Commands table
 * that help lists. Commands about calls and agents go to the CallCentre model. The dial request,
 * the hang-up notice, dropping desktops and quitting go through the ConsoleHooks, and the counts
 * those hooks return appear in the reply.
 */
#include "sim/console.h"

#include <sstream>

#include "sim/side_texts.h"

namespace ctisim {

namespace {

// Texts that go into the ring's user data and the queue lists may not carry their
// separators.
bool Plain(const std::string& token) { return token.find_first_of("~|") == std::string::npos; }

// Picks the noun by the count, so Plural(1, "call", "calls") gives "1 call", and 0 or 2 give "0
// calls" and "2 calls".
std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Looks the command up by name in Commands(), so help and the error replies share one usage text;
// a name that is not in the table gives a bare "err".
std::string Usage(const char* name) {
  for (const Console::Command& c : Console::Commands()) {
    if (std::string(c.name) == name) return std::string("err usage: ") + c.usage;
  }
  return "err";
}

// Builds one agent as a single line such as "X ext=- out state=0 keep=12s". The call and wrap-up
// parts appear only when the agent has a call or has wrap-up time left.
std::string Describe(const AgentView& a) {
  std::string out = a.id + " ext=" + (a.extension.empty() ? "-" : a.extension) +
                    (a.loggedIn ? " in" : " out") + " state=" + std::to_string(a.state) +
                    " keep=" + std::to_string(a.keepSeconds) + "s";
  if (!a.callId.empty()) out += " call=" + a.callId;
  if (a.wrapUpLeftMs > 0) out += " wrapup=" + std::to_string(a.wrapUpLeftMs) + "ms";
  return out;
}

// A negative result code of at most three digits.
bool ErrorCode(const std::string& text, int* code) {
  // Takes '-' followed by one to three digits, so "-7" and "-123" pass while "-", "-1234" and "7"
  // fail. "-0" has the right shape but fails the final test because it is not negative. Three
  // digits keep std::stoi in range.
  if (text.size() < 2 || text.size() > 4 || text[0] != '-' ||
      text.find_first_not_of("0123456789", 1) != std::string::npos) {
    return false;
  }
  *code = std::stoi(text);
  return *code < 0;
}

std::string Describe(const CallView& c) {
  // Leaves out the agent, other, for, class and service parts when they are empty; ani and dnis
  // are always written, even when empty.
  std::string out = c.id + " " + c.status;
  if (!c.agent.empty()) out += " agent=" + c.agent;
  if (!c.other.empty()) out += " other=" + c.other;
  if (!c.assignedTo.empty()) out += " for=" + c.assignedTo;
  out += " ani=" + c.ani + " dnis=" + c.dnis;
  if (!c.customerClass.empty()) out += " class=" + c.customerClass;
  if (!c.serviceNo.empty()) out += " service=" + c.serviceNo;
  return out;
}

std::string SendDial(const ConsoleHooks& hooks, const std::vector<std::string>& items) {
  // DialRequestText returns nullopt when the desktop would decode the text back to different
  // items, and then nothing is sent. Otherwise the reply counts the desktops the hook reports as
  // having taken the text.
  const std::optional<std::string> text = DialRequestText(items);
  if (!text)
    return "err the desktop would not decode this request back (its encoding ends in a genuine 'M')";
  return "ok sent to " + Plural(hooks.sendDialRequest(*text), "desktop", "desktops");
}

}  // namespace

Console::Console(CallCentre* model, ConsoleHooks hooks) : model_(model), hooks_(std::move(hooks)) {}

const std::vector<Console::Command>& Console::Commands() {
  // Built once, on the first call. The order here is the order help lists, and the names are what
  // Usage matches against.
  static const std::vector<Command> commands = {
      {"ring", "ring <dnis> <ani> [class]",
       "a call from <ani> to <dnis> rings the agent in state 3 that answers the number, or waits in "
       "the queue until one does"},
      {"queue", "queue <dnis> <ani> [class|-] [agent]",
       "a call parked in the queue (kept for <agent> when given) until an agent picks it up"},
      {"hangup", "hangup <ext|call-id>",
       "the far side hangs up the call of the agent at <ext> (or the call with that ID); an answered "
       "call's agent also gets a hang-up notice"},
      {"dialreq", "dialreq <ext> <cid|-> <number>",
       "sends the dial request <ext>, <cid>, <number> (- : no caller ID) to the desktops on the "
       "dial-request port"},
      {"dialraw", "dialraw <item> [item...]",
       "sends a dial request made of the items exactly as given"},
      {"hangupnote", "hangupnote <ext>",
       "sends the hang-up notice for <ext> to the desktops on the hang-up port"},
      {"lbs", "lbs <ok|fail>",
       "answers the waiting location requests with OnLbsResp \"1\" (ok) or \"0\" (fail)"},
      {"state", "state <agent> <code>",
       "sets the agent's state as the server (0 and 31 log it out)"},
      {"loginfail", "loginfail <agent> [code]",
       "the logged-in agent's phone could not be attached: its desktop gets OnLoginFail "
       "with <code> (default -7) and the agent is logged out in state 31"},
      {"drop", "drop [calls]",
       "closes every desktop's RPC connection; with \"calls\" the calls the agents talk on stay "
       "up on their phones, whose extensions refuse a login as busy (-5) until the call ends"},
      {"agents", "agents",
       "lists the agents: extension, logged in or out, state, time in it, call"},
      {"calls", "calls", "lists the calls"},
      {"help", "help", "lists the commands"},
      {"quit", "quit", "stops the simulator"},
  };
  return commands;
}

std::string Console::Execute(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  // Splits on any whitespace, so repeated spaces are ignored and no single argument can contain a
  // space.
  for (std::string token; in >> token;) w.push_back(token);
  if (w.empty()) return "err empty command";
  const std::string& cmd = w[0];
  const size_t args = w.size() - 1;

  if (cmd == "ring") {
    // Takes two or three arguments. Each must be free of '~' and '|', because they go into the
    // ring's user data and the queue lists.
    if (args < 2 || args > 3 || !Plain(w[1]) || !Plain(w[2]) || (args == 3 && !Plain(w[3])))
      return Usage("ring");
    const RingOutcome r = model_->Ring(w[1], w[2], args == 3 ? w[3] : "");
    // An empty agent in the outcome means no agent was rung and the call waits in the queue.
    if (r.agent.empty()) return "ok call " + r.callId + " queued";
    // Looks the agent up again only to add its extension to the reply; if the agent is not listed,
    // the reply falls back to its bare id.
    for (const AgentView& a : model_->Agents()) {
      if (a.id == r.agent) return "ok call " + r.callId + " rings " + a.id + " at " + a.extension;
    }
    return "ok call " + r.callId + " rings " + r.agent;
  }
  if (cmd == "queue") {
    if (args < 2 || args > 4 || !Plain(w[1]) || !Plain(w[2]) || (args >= 3 && !Plain(w[3])))
      return Usage("queue");
    // '-' stands for no class, so an agent can still be named: "queue 100 200 - X" parks a call
    // without a class that is kept for X.
    const std::string customerClass = args >= 3 && w[3] != "-" ? w[3] : "";
    const std::string agent = args == 4 ? w[4] : "";
    const std::string id = model_->Park(w[1], w[2], customerClass, agent);
    // The model's empty id is reported as an unknown agent.
    if (id.empty()) return "err unknown agent " + agent;
    return "ok call " + id + " queued";
  }
  if (cmd == "hangup") {
    if (args != 1) return Usage("hangup");
    // The argument may be an extension or a call id. The model returns the id of the call it
    // ended, or an empty string when nothing matched.
    const std::string id = model_->FarEndHangup(w[1]);
    if (id.empty()) return "err no call at or with " + w[1];
    return "ok call " + id + " ended";
  }
  if (cmd == "dialreq") {
    if (args != 3) return Usage("dialreq");
    // A '-' caller ID gives the two-item form (extension, number); otherwise the caller ID sits
    // between them in the three-item form.
    if (w[2] == "-") return SendDial(hooks_, {w[1], w[3]});
    return SendDial(hooks_, {w[1], w[2], w[3]});
  }
  if (cmd == "dialraw") {
    if (args < 1) return Usage("dialraw");
    // Each word after the command becomes one item, in order.
    return SendDial(hooks_, std::vector<std::string>(w.begin() + 1, w.end()));
  }
  if (cmd == "hangupnote") {
    if (args != 1) return Usage("hangupnote");
    return "ok sent to " +
           Plural(hooks_.sendHangupNotice(HangupNoticeText(w[1])), "desktop", "desktops");
  }
  if (cmd == "lbs") {
    if (args != 1 || (w[1] != "ok" && w[1] != "fail")) return Usage("lbs");
    // Passes true for "ok". A zero count means no request was waiting, and that is reported as an
    // error rather than "ok answered 0 requests".
    const int answered = model_->AnswerLocation(w[1] == "ok");
    if (answered == 0) return "err no location request waits";
    return "ok answered " + Plural(answered, "request", "requests");
  }
  if (cmd == "state") {
    // The code must be one to three decimal digits, so it lies in 0..999 and std::stoi cannot
    // throw.
    if (args != 2 || w[2].empty() || w[2].size() > 3 ||
        w[2].find_first_not_of("0123456789") != std::string::npos) {
      return Usage("state");
    }
    const std::string why = model_->ForceState(w[1], std::stoi(w[2]));
    if (!why.empty()) return "err " + why;
    return "ok " + w[1] + " " + w[2];
  }
  if (cmd == "loginfail") {
    // kErrPhone is used when no code is given; ErrorCode overwrites it only when the text is
    // valid.
    int code = kErrPhone;
    if (args < 1 || args > 2 || (args == 2 && !ErrorCode(w[2], &code))) return Usage("loginfail");
    const std::string why = model_->PhoneAttachFailed(w[1], code);
    if (!why.empty()) return "err " + why;
    return "ok " + w[1] + " login failed with " + std::to_string(code);
  }
  if (cmd == "drop") {
    // Only "drop" and "drop calls" are accepted.
    if (args > 1 || (args == 1 && w[1] != "calls")) return Usage("drop");
    std::string kept;
    // KeepTalkingCalls runs before dropDesktops, so the calls are marked to stay up before the
    // connections are closed.
    if (args == 1) kept = ", " + Plural(model_->KeepTalkingCalls(), "call", "calls") + " kept";
    return "ok dropped " + Plural(hooks_.dropDesktops(), "connection", "connections") + kept;
  }
  if (cmd == "agents") {
    if (args != 0) return Usage("agents");
    const std::vector<AgentView> agents = model_->Agents();
    std::string out = "ok " + Plural(static_cast<int>(agents.size()), "agent", "agents");
    // The first entry follows ": " and the others follow "; ", as in "ok 2 agents: X; Y". With no
    // agents the reply is just "ok 0 agents".
    for (size_t i = 0; i < agents.size(); ++i) out += (i == 0 ? ": " : "; ") + Describe(agents[i]);
    return out;
  }
  if (cmd == "calls") {
    if (args != 0) return Usage("calls");
    const std::vector<CallView> calls = model_->Calls();
    std::string out = "ok " + Plural(static_cast<int>(calls.size()), "call", "calls");
    for (size_t i = 0; i < calls.size(); ++i) out += (i == 0 ? ": " : "; ") + Describe(calls[i]);
    return out;
  }
  if (cmd == "help") {
    std::string out = "ok commands:";
    for (const Command& c : Commands()) out += std::string(" ") + c.usage + ";";
    // Removes the ';' that follows the last usage.
    out.pop_back();
    return out;
  }
  if (cmd == "quit") {
    // The quit hook is optional; without it the reply still says bye but nothing stops.
    if (hooks_.quit) hooks_.quit();
    return "ok bye";
  }
  return "err unknown command '" + cmd + "' (try help)";
}

}  // namespace ctisim
