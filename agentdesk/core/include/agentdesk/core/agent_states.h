// The agent state codes the CTI server reports, what the desktop shows for each, and the
// split of a ring's user data.
#pragma once

#include <QString>

#include <cstdint>

namespace agentdesk {

// Codes the desktop names (the server sends them as decimal text).
namespace state {
inline constexpr int kNone = -1;  // nothing received since the last login
inline constexpr int kNotANumber = -100;
inline constexpr int kLoggedOut = 0;
inline constexpr int kWaiting = 3;
inline constexpr int kRinging = 7;
inline constexpr int kAfterWork = 15;
inline constexpr int kPhoneLost = 31;
inline constexpr int kDialled = 33;  // set by the desktop itself after dialling
}  // namespace state

// The call-control panel that shows in the bar (Hotimage_Visible kinds).
enum class CallPanel { Unchanged = 0, Dial = 1, CallControl = 2, Answer = 3 };

struct StateLook {
  const char* label;
  int colourClass;
  uint32_t colour;  // 0x00BBGGRR of the state button's gradient and mirror ends
  bool bold;
  CallPanel panel;
};

// The row of a code (the last row for codes without one of their own).
StateLook LookOfState(int code);
// The label (CTIStateCodeToString without the colours).
QString CTIStateCodeToString(int code);
// The state text of the server as a code: a decimal number, else -100.
int StateCodeOf(const QString& text);

// True for the states in which the phone cannot be used: logged out, phone lost, none.
inline bool IsPhoneDown(int code) {
  return code == state::kPhoneLost || code == state::kLoggedOut || code == state::kNone;
}

// What the agent is doing beside the call's state. It keeps the waiting-customers window
// shut while the agent dials, chooses a colleague or picks a call up, and tells the
// manual-state timer whether a pick-up is under way.
enum class CallKind {
  None,
  ManualWait,     // the agent asked for the waiting state
  Dialling,       // a number is dialled, or the history area is open
  ChoosingAgent,  // the organisation chart or the transfer dialog is open
  PickingUp,      // the server accepted a pick-up
};

// Fields of a ring's user data ("~"-separated): 1 the caller, 2 the dialled number, 5 the
// customer class. A field counts only when a "~" follows it.
struct CallData {
  QString ANI;
  QString DNIS;
  QString CustomerClassCode;
};
CallData Divide_CallData(const QString& userData);

}  // namespace agentdesk
