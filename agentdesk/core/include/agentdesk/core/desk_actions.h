// The actions another program hands the running desktop: `agentdesk --action NAME [ARG]`
// sends "action NAME [ARG]" over the desktop's single-instance socket, and the desktop
// answers "<status> <text>". The status is also the command's exit status.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace agentdesk {

enum class ActionStatus {
  Taken = 0,      // done, or sent to the server
  Refused = 1,    // not in this state; the text says why
  NoDesktop = 2,  // no desktop of this user runs (the command's own finding)
  Unknown = 3,    // no such action, or its argument is missing or wrong
};

struct DeskAction {
  QString name;
  QString argument;  // dial: the number
  friend bool operator==(const DeskAction&, const DeskAction&) = default;
};

struct ActionReply {
  ActionStatus status = ActionStatus::Taken;
  QString text;
  friend bool operator==(const ActionReply&, const ActionReply&) = default;
};

// ready, aftercall, answer, hangup, hold, mute, dial, transfer, show, hide, state.
const QStringList& DeskActionNames();

// The reply for an action whose name is unknown or whose argument is wrong; nullopt when
// the action may run (dial takes a number of 2 to 20 digits, the others nothing).
std::optional<ActionReply> ActionMisuse(const DeskAction& action);

QByteArray DeskActionRequest(const DeskAction& action);
// nullopt when `request` is not "action NAME [ARG]".
std::optional<DeskAction> ParseDeskActionRequest(const QByteArray& request);

QByteArray ActionReplyText(const ActionReply& reply);
// A reply that does not parse reads as refused, with the text as it came.
ActionReply ParseActionReply(const QByteArray& text);

}  // namespace agentdesk
