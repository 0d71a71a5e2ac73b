/*
 * Passes window messages to a single handler through handOff_. send discards the outcome, while
 * sendIf checks its condition inside the handed-off call and reports false when the hand-off gives
 * no value.
 */
#include "agentdesk/core/window_messages.h"

namespace agentdesk {

MessageBridge::MessageBridge(QObject* parent) : QObject(parent), handOff_(this) {}

void MessageBridge::send(WindowMessage message, const MessageArgs& args) {
  handOff_.call([this, message, args] { return deliver(message, args); });
}

bool MessageBridge::sendIf(WindowMessage message, const MessageArgs& args,
                           const std::function<bool()>& condition) {
  return handOff_
      .call([this, message, args, condition] { return deliverIf(message, args, condition); })
      .value_or(false);
}

bool MessageBridge::deliverIf(WindowMessage message, const MessageArgs& args,
                              const std::function<bool()>& condition) {
  return condition() && deliver(message, args);
}

bool MessageBridge::deliver(WindowMessage message, const MessageArgs& args) {
  // With no handler set, the message counts as not delivered.
  return handler_ && handler_(message, args);
}

}  // namespace agentdesk
