// Window messages from worker threads run on the user-interface thread while the sender
// waits; from the user-interface thread they run at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

#include "agentdesk/core/window_messages.h"

using namespace agentdesk;

// The worker's send returns only after the handler has run on the main thread. That is why
// handledBeforeReturn must be true and the handler must see the arguments the worker passed.
TEST(WindowMessages, AWorkerWaitsWhileTheHandlerRunsOnTheUiThread) {
  MessageBridge bridge;
  QThread* handledOn = nullptr;
  MessageArgs handedOver;
  std::atomic<bool> handled{false};
  bridge.setHandler([&](WindowMessage m, const MessageArgs& args) {
    EXPECT_EQ(m, WindowMessage::DialFromThread);
    handledOn = QThread::currentThread();
    handedOver = args;
    handled = true;
    return true;
  });
  std::atomic<bool> sent{false};
  bool handledBeforeReturn = false;
  std::thread worker([&] {
    bridge.send(WindowMessage::DialFromThread,
                {QStringLiteral("01012345678"), QStringLiteral("0212345678")});
    handledBeforeReturn = handled;
    sent = true;
  });
  while (!sent) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_TRUE(handledBeforeReturn);
  EXPECT_EQ(handledOn, QThread::currentThread());
  EXPECT_EQ(handedOver.dialNumber, QStringLiteral("01012345678"));
  EXPECT_EQ(handedOver.outboundCID, QStringLiteral("0212345678"));
}

// Sent from the main thread, the handler runs inside send itself, with no event processing. The
// message reaches it as the enum whose integer value is 2034.
TEST(WindowMessages, FromTheUiThreadTheHandlerRunsAtOnce) {
  MessageBridge bridge;
  int code = 0;
  bridge.setHandler([&](WindowMessage m, const MessageArgs&) {
    code = static_cast<int>(m);
    return true;
  });
  bridge.send(WindowMessage::WaitCall);
  EXPECT_EQ(code, 2034);
}

// sendIf asks the condition on the main thread and calls the handler only if the condition holds,
// returning whether it did. With allow false it returns false and the handler count stays 0.
TEST(WindowMessages, AConditionalMessageAsksAndActsOnTheUiThreadInOneGo) {
  MessageBridge bridge;
  int handled = 0;
  bridge.setHandler([&](WindowMessage, const MessageArgs&) {
    ++handled;
    return true;
  });
  QThread* askedOn = nullptr;
  bool allow = false;
  auto condition = [&] {
    askedOn = QThread::currentThread();
    return allow;
  };
  std::atomic<int> answers{0};
  bool first = true;
  bool second = false;
  std::thread worker([&] {
    first = bridge.sendIf(WindowMessage::Hangup, {}, condition);
    ++answers;
  });
  while (answers < 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_FALSE(first);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(askedOn, QThread::currentThread());
  // allow is changed on the main thread between the two workers; this is the thread that reads it
  // when the condition is evaluated.
  allow = true;
  std::thread again([&] {
    second = bridge.sendIf(WindowMessage::Hangup, {}, condition);
    ++answers;
  });
  while (answers < 2) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  again.join();
  EXPECT_TRUE(second);
  EXPECT_EQ(handled, 1);
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
