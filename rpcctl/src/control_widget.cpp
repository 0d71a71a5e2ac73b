/*
 * Qt widget that hosts the control. A Relay turns the control's events into the widget's signals.
 * The first resize starts a one-shot timer. Its timeout starts a periodic timer that calls the
 * control's Dispatch, then fires the initialize event. Painting draws the type name on white. The
 * destructor stops both timers and detaches the relay from the control.
 */
#include "rpcctl/control_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "about_dialog.h"
#include "property_page.h"
#include "rpcctl/registration.h"

namespace rpcctl {

// Turns the control's events into the widget's signals.
class ControlWidget::Relay : public ControlEvents {
 public:
  explicit Relay(ControlWidget* widget) : widget_(widget) {}
  void onInitializeEvent() override { emit widget_->onInitializeEvent(); }
  void onRemoteConnected() override { emit widget_->onRemoteConnected(); }
  void onRemoteClosed() override { emit widget_->onRemoteClosed(); }
  void onRPCEvent(const std::string& name) override {
    emit widget_->onRPCEvent(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }

 private:
  ControlWidget* widget_;
};

ControlWidget::ControlWidget(QWidget* parent)
    : QWidget(parent), relay_(std::make_unique<Relay>(this)) {
  // relay_ owns the relay, and the destructor clears this pointer before relay_ is destroyed, so
  // the control is not left pointing at a freed relay.
  control_.SetEvents(relay_.get());
  initializeTimer_.setSingleShot(true);
  initializeTimer_.setInterval(kInitializeDelayMs);
  dispatchTimer_.setInterval(kDispatchIntervalMs);
  connect(&initializeTimer_, &QTimer::timeout, this, &ControlWidget::initializeTimeout);
  // Dispatch runs from the Qt event loop every kDispatchIntervalMs, but only after
  // initializeTimeout has started this timer.
  connect(&dispatchTimer_, &QTimer::timeout, this, [this] { control_.Dispatch(); });
}

ControlWidget::~ControlWidget() {
  initializeTimer_.stop();
  dispatchTimer_.stop();
  control_.SetEvents(nullptr);
}

void ControlWidget::AboutBox() { runAboutBox(this); }

void ControlWidget::ShowPropertyPage() {
  PropertyPage page(this);
  page.exec();
}

void ControlWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Widgets are resized many times, and sized_ makes only the first resize schedule
  // initialization.
  if (sized_) return;
  sized_ = true;
  initializeTimer_.start();
}

void ControlWidget::initializeTimeout() {
  // The timer starts first: a handler of onInitializeEvent may delete the widget.
  dispatchTimer_.start();
  control_.FireInitializeEvent();
}

void ControlWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(Qt::black);
  // (10, 10) is the text's top-left corner; Qt places text by its baseline.
  painter.drawText(10, 10 + painter.fontMetrics().ascent(), QStringLiteral(RPCCTL_TYPE_NAME));
}

}  // namespace rpcctl
