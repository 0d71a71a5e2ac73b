#include "agentdesk/core/window_messages.h"

#include <QThread>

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

void MessageBridge::deliver(WindowMessage message, const MessageArgs& args) {
  if (handler_) handler_(message, args);
}

}  // namespace agentdesk
