// The widget adapter under offscreen Qt: the one initialisation event, the dispatch timer,
// the painting, and a widget deleted from a handler of its own signals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>

#include "control_support.h"
#include "rpc/errors.h"
#include "rpcctl/control_widget.h"
#include "rpcctl/registration.h"

using rpcctl::ControlWidget;

namespace {

// What a wait for something that must happen allows beyond the widget's own delay: the
// sanitizers on a busy machine slow the event loop down, and a deadline costs nothing
// when the thing happens.
constexpr int kMarginMs = 3000;

class ControlWidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "rpcctl_test_control_widget";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static QApplication* app_;
};
QApplication* ControlWidgetTest::app_ = nullptr;

}  // namespace

TEST_F(ControlWidgetTest, InitializeEventFiresOnceAboutASecondAfterTheFirstResize) {
  ControlWidget widget;
  QSignalSpy initialized(&widget, &ControlWidget::onInitializeEvent);
  widget.resize(200, 60);
  QElapsedTimer clock;
  clock.start();
  widget.show();  // the first resize event reaches the widget
  widget.resize(300, 80);
  ASSERT_TRUE(initialized.wait(ControlWidget::kInitializeDelayMs + kMarginMs));
  EXPECT_GE(clock.elapsed(), ControlWidget::kInitializeDelayMs - 50);

  widget.resize(320, 90);
  widget.hide();
  widget.show();
  widget.resize(100, 40);
  // A second initialisation would come a full delay after these resizes: wait that long.
  EXPECT_FALSE(initialized.wait(ControlWidget::kInitializeDelayMs + 500));
  EXPECT_EQ(initialized.count(), 1);
}

TEST_F(ControlWidgetTest, TimerPassesDeliverServerEventsAsSignals) {
  ctltest::Format format;
  ServerThread server(format.f, ctltest::installHandlers);
  ASSERT_EQ(server.started(), 1);

  ControlWidget widget;
  rpcctl::Control& control = widget.control();
  ASSERT_EQ(control.SetScript(ctltest::kScript), 1);
  control.SetmServerIP("127.0.0.1");
  control.SetmServerPort(server.port());
  // As a desktop does: connect from the initialisation event.
  QObject::connect(&widget, &ControlWidget::onInitializeEvent, [&] { control.RemoteConnect(); });
  QSignalSpy connected(&widget, &ControlWidget::onRemoteConnected);
  QSignalSpy events(&widget, &ControlWidget::onRPCEvent);
  widget.show();
  ASSERT_TRUE(connected.wait(ControlWidget::kInitializeDelayMs + kMarginMs));

  ASSERT_TRUE(server.awaitClient());
  std::atomic<int> ack{0};
  std::thread fire([&] {
    ack = server.run([](S_RPC_SESSION* s) {
      return libRPC_FireEvent(s, libRPC_NextClient(s, nullptr), "OnHangup", nullptr);
    });
  });
  const bool delivered = events.wait(ControlWidget::kDispatchIntervalMs + kMarginMs);
  // Not delivered, the server would wait for the acknowledgement for minutes: closing the
  // connection ends its wait, so the test fails instead of hanging.
  if (!delivered) control.RemoteClose();
  fire.join();
  ASSERT_TRUE(delivered) << "no Dispatch call in the test: only the widget's timer runs passes";
  EXPECT_EQ(events.at(0).at(0).toString(), QStringLiteral("OnHangup"));
  EXPECT_EQ(ack, 1);
}

TEST_F(ControlWidgetTest, PaintsWhiteWithTheTypeNameAtTenTen) {
  ControlWidget widget;
  widget.resize(240, 60);
  const QImage image = widget.grab().toImage();
  const QRgb white = qRgb(255, 255, 255);
  const QFontMetrics metrics(widget.font());
  const QRect text(10, 10, metrics.horizontalAdvance(QStringLiteral(RPCCTL_TYPE_NAME)),
                   metrics.height());
  int inked = 0;
  int outside = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == white) continue;
      (text.contains(x, y) ? inked : outside)++;
    }
  }
  EXPECT_GT(inked, 0) << "the type name is drawn";
  EXPECT_EQ(outside, 0) << "white everywhere else; the text's top-left corner is (10, 10)";
}

// A host may delete the widget from a handler of its signals (the sanitizers watch the way
// out of the tick or call that emitted it). Each case deletes it from another place.
TEST_F(ControlWidgetTest, DeletedFromOnInitializeEventItsTimersGoWithIt) {
  auto* widget = new ControlWidget;
  bool deleted = false;
  QObject::connect(widget, &ControlWidget::onInitializeEvent, [&] {
    delete widget;
    deleted = true;
  });
  widget->show();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return deleted; }, ControlWidget::kInitializeDelayMs + kMarginMs));
  QTest::qWait(ControlWidget::kDispatchIntervalMs + 100);  // when the first tick would come
}

TEST_F(ControlWidgetTest, DeletedFromOnRPCEventDuringATimerTickItsConnectionCloses) {
  ctltest::Format format;
  ServerThread server(format.f, ctltest::installHandlers);
  ASSERT_EQ(server.started(), 1);
  auto* widget = new ControlWidget;
  rpcctl::Control& control = widget->control();
  ASSERT_EQ(control.SetScript(ctltest::kScript), 1);
  control.SetmServerIP("127.0.0.1");
  control.SetmServerPort(server.port());
  ASSERT_EQ(control.RemoteConnect(), 1);
  int emitted = 0;
  QObject::connect(widget, &ControlWidget::onRPCEvent, [&] {
    ++emitted;
    delete widget;
    widget = nullptr;
  });
  widget->show();

  ASSERT_TRUE(server.awaitClient());
  std::atomic<int> ack{0};
  std::thread fire([&] {
    ack = server.run([](S_RPC_SESSION* s) {
      return libRPC_FireEvent(s, libRPC_NextClient(s, nullptr), "OnHangup", nullptr);
    });
  });
  const bool deleted = QTest::qWaitFor(
      [&] { return widget == nullptr; },
      ControlWidget::kInitializeDelayMs + ControlWidget::kDispatchIntervalMs + kMarginMs);
  // Not deleted by its handler, the widget goes now: its connection closes, which ends the
  // server's wait for the acknowledgement, so the test fails instead of hanging.
  delete widget;
  fire.join();
  ASSERT_TRUE(deleted);
  EXPECT_EQ(emitted, 1);
  EXPECT_EQ(ack, RPC_ERR_DISCONNECTED) << "the connection closed before it acknowledged";
  EXPECT_TRUE(ctltest::waitForClients(server, 0));
}

TEST_F(ControlWidgetTest, DeletedFromOnRPCEventDuringTheHostsCallTheCallReturns) {
  ctltest::FiringPeer peer("OnHangup");
  auto* widget = new ControlWidget;
  rpcctl::Control* control = &widget->control();
  ASSERT_EQ(control->SetScript(ctltest::kScript), 1);
  control->SetmServerIP("127.0.0.1");
  control->SetmServerPort(peer.port());
  ASSERT_EQ(control->RemoteConnect(), 1);
  QObject::connect(widget, &ControlWidget::onRPCEvent, [&] {
    delete widget;
    widget = nullptr;
  });
  QElapsedTimer clock;
  clock.start();
  const int rc = control->CallMethod("Answer");
  EXPECT_LT(clock.elapsed(), 2000) << "the call ended with the connection, not at its time-out";
  EXPECT_LT(rc, 0) << "no answer came";
  EXPECT_EQ(widget, nullptr);
  delete widget;
  EXPECT_TRUE(peer.sawClose()) << "the control closed its connection";
  EXPECT_FALSE(peer.acknowledged());
}
