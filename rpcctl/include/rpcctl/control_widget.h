// The control as a Qt widget: the window behaviour around the core Control.
//
// - The first resize event (Qt sends it when the widget is first shown) starts a one-shot
//   timer of 1000 ms; when it fires, onInitializeEvent is emitted once and a repeating
//   500 ms timer starts, each tick running one dispatch pass of the control. Later
//   resizes change nothing.
// - The widget paints itself white with the type name at (10, 10).
// - AboutBox and ShowPropertyPage open small modal dialogs.
//
// The four events of the control come out as the signals below, emitted on the widget's
// thread from inside the tick or the control method that found them. A handler may delete
// the widget: its control then behaves as one destroyed from a handler (rpcctl/control.h),
// and the tick or control method in progress returns without touching the widget. Only the
// thread that owns the widget may use it or its control.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "rpcctl/control.h"
#include "rpcctl/export.h"

namespace rpcctl {

class RPCCTL_API ControlWidget : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kInitializeDelayMs = 1000;
  static constexpr int kDispatchIntervalMs = 500;

  explicit ControlWidget(QWidget* parent = nullptr);
  ~ControlWidget() override;

  Control& control() { return control_; }

  // The about dialog (dispatch id -552) and the property page, both modal.
  void AboutBox();
  void ShowPropertyPage();

 signals:
  void onInitializeEvent();
  void onRemoteConnected();
  void onRemoteClosed();
  void onRPCEvent(const QString& lpEventName);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class Relay;

  void startInitializeTimer();
  void initializeTimeout();

  Control control_;
  std::unique_ptr<Relay> relay_;
  QTimer initializeTimer_;
  QTimer dispatchTimer_;
  bool sized_ = false;
};

}  // namespace rpcctl
