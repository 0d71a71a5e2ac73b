#include "agentdesk/core/window_messages.h"

#include <QThread>

#include <atomic>

namespace agentdesk {

MessageBridge::MessageBridge(QObject* parent) : QObject(parent) {}

void MessageBridge::send(WindowMessage message, const MessageArgs& args) {
  if (QThread::currentThread() == thread()) {
    deliver(message, args);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, message, args] { deliver(message, args); }, Qt::BlockingQueuedConnection);
}

bool MessageBridge::sendIf(WindowMessage message, const MessageArgs& args,
                           const std::function<bool()>& condition) {
  if (QThread::currentThread() == thread()) return deliverIf(message, args, condition);
  // Atomic although the blocking invocation already orders it: the hand-off happens in
  // Qt's own semaphore, which a thread checker cannot see.
  std::atomic<bool> held{false};
  QMetaObject::invokeMethod(
      this, [&] { held = deliverIf(message, args, condition); }, Qt::BlockingQueuedConnection);
  return held;
}

bool MessageBridge::deliverIf(WindowMessage message, const MessageArgs& args,
                              const std::function<bool()>& condition) {
  return condition() && deliver(message, args);
}

bool MessageBridge::deliver(WindowMessage message, const MessageArgs& args) {
  return handler_ && handler_(message, args);
}

}  // namespace agentdesk
