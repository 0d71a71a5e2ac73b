// The RPC client control (rpcctl) as the desktop's CtiControl. The control's own window
// behaviour is kept without a window: the first time it is made visible, a one-shot
// timer fires the initialisation event a second later and a 500 ms timer then runs one
// dispatch pass per tick, on the thread that owns this object. Besides the tick, the
// connection is watched: when the server writes (a ring), the passes run at once, so an
// event reaches the agent in a frame rather than up to half a second later. The two
// timers ("controlInitialize", "controlDispatch") come from a timer factory, so that a
// test can leave the tick unfired and see what the watch alone delivers.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

#include "agentdesk/core/cti_control.h"
#include "agentdesk/core/desk_timer.h"

namespace rpcctl {
class Control;
}

namespace agentdesk {

class RpcctlControl final : public QObject, public CtiControl {
  Q_OBJECT

 public:
  explicit RpcctlControl(QObject* parent = nullptr);
  explicit RpcctlControl(TimerFactory& timers, QObject* parent = nullptr);
  ~RpcctlControl() override;

  void setEvents(CtiControlEvents* events) override;
  void setVisible(bool visible) override;
  void setServer(const QString& ip, int port) override;
  void setSilenceLimit(const QString& property, int seconds) override;
  int SetScript(const QString& script) override;
  int RemoteConnect() override;
  int IsConnected() override;
  int InputParamReset() override;
  int SetInputParamString(const QString& name, const QString& value) override;
  int SetInputParamInt(const QString& name, int value) override;
  int CallMethod(const QString& method) override;
  int GetReturnDataInt() override;
  int GetOutputParamInt(const QString& name) override;
  int TKVListCreateFromOutputParam(const QString& name) override;
  QString TKVListGetString(int list, const QString& key) override;
  int TKVListGetInt(int list, const QString& key) override;
  int TKVListFree(int list) override;
  QString GetEventParamString(const QString& name) override;
  QString ErrorCodeToText(int code) override;

  // The session's clock (seconds since 1970), for tests: see SessionSecondsOf.
  void setSessionClock(int64_t (*clock)(void*), void* context);
  // Runs one dispatch pass now (what a tick of the dispatch timer does).
  int dispatch();

 private:
  class Forwarder;
  std::unique_ptr<rpcctl::Control> control_;
  std::unique_ptr<Forwarder> forwarder_;
  // Runs passes until one finds nothing more, then watches the (perhaps new) connection.
  void dispatchPending();
  void watchConnection();
  // After a call: what it read behind its answer is drained from the event loop.
  void afterCall();

  std::unique_ptr<DeskTimer> initTimer_;
  std::unique_ptr<DeskTimer> dispatchTimer_;
  bool initialised_ = false;
  bool active_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
  int watchedFd_ = -1;
  bool drainQueued_ = false;
};

}  // namespace agentdesk
