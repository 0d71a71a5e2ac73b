/*
 * Adapts the rpcctl control to the desktop's CtiControl: each method turns QString into UTF-8
 * std::string, forwards to the control and turns text results back. The Forwarder relays the
 * control's events to whatever CtiControlEvents was set. Visibility drives the timers: the first
 * show arms the one-shot initialisation timer, which then starts the dispatch tick and sets
 * active_. Dispatch passes run from the tick, from a socket notifier when the connection turns
 * readable, and from one queued drain after calls that may have read ahead. watchConnection keeps
 * the notifier on the control's current descriptor only while active.
 */
#include "agentdesk/control/rpcctl_control.h"

#include <rpcctl/control.h>

namespace agentdesk {
namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// The program's timers: QTimers on the thread that owns the control.
TimerFactory& QtTimers() {
  // A function-local static: one factory, made on first use, serves every control built with the
  // default constructor.
  static QtTimerFactory factory;
  return factory;
}
QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Hands the control's events on as the desktop's.
class RpcctlControl::Forwarder final : public rpcctl::ControlEvents {
 public:
  CtiControlEvents* events = nullptr;
  // Until setEvents is called, or after setEvents(nullptr), each event is dropped here.
  void onInitializeEvent() override {
    if (events != nullptr) events->onInitializeEvent();
  }
  void onRemoteConnected() override {
    if (events != nullptr) events->onRemoteConnected();
  }
  void onRemoteClosed() override {
    if (events != nullptr) events->onRemoteClosed();
  }
  void onRPCEvent(const std::string& name) override {
    if (events != nullptr) events->onRPCEvent(fromUtf8(name));
  }
};

RpcctlControl::RpcctlControl(QObject* parent) : RpcctlControl(QtTimers(), parent) {}

RpcctlControl::RpcctlControl(TimerFactory& timers, QObject* parent)
    : QObject(parent),
      control_(std::make_unique<rpcctl::Control>()),
      forwarder_(std::make_unique<Forwarder>()),
      initTimer_(timers.make("controlInitialize")),
      dispatchTimer_(timers.make("controlDispatch")) {
  // The control keeps a raw pointer to the forwarder; the destructor clears it.
  control_->SetEvents(forwarder_.get());
  initTimer_->setInterval(1000);
  dispatchTimer_->setInterval(500);
  initTimer_->onTimeout([this] {
    // Stopping first makes the initialisation fire only once, and lets setVisible tell by
    // isActive() that it has already run.
    initTimer_->stop();  // once
    dispatchTimer_->start();
    active_ = true;
    control_->FireInitializeEvent();
    afterCall();
  });
  dispatchTimer_->onTimeout([this] {
    control_->Dispatch();
    afterCall();
  });
}

void RpcctlControl::dispatchPending() {
  // A pass that handled nothing, or failed, ends the loop; the 64-pass cap keeps a connection that
  // never runs dry from holding the event loop.
  constexpr int kNothingHandled = 2;
  for (int pass = 0; pass < 64; ++pass) {
    const int rc = control_->Dispatch();
    if (rc == kNothingHandled || rc < 0) break;
  }
  watchConnection();
}

void RpcctlControl::watchConnection() {
  // Hidden or not yet initialised gives -1, which drops the notifier. An unchanged descriptor
  // returns early; a reconnect that gives, say, 12 in place of 9 replaces the notifier.
  const int fd = active_ ? control_->SocketDescriptor() : -1;
  if (fd == watchedFd_) return;
  notifier_.reset();
  watchedFd_ = fd;
  if (fd < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { dispatchPending(); });
}

// A call may have read the bytes of events that came behind its answer. They wait in the
// control, not in the socket, so the notifier would not see them before more bytes came
// (or the next tick). The passes run from the event loop, never inside the call, which
// may itself be made from an event handler.
void RpcctlControl::afterCall() {
  watchConnection();
  // drainQueued_ folds several calls made from one handler into a single queued drain.
  if (!active_ || drainQueued_) return;
  drainQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        drainQueued_ = false;
        // Checked again: the control may have been hidden between queueing and running.
        if (active_) dispatchPending();
      },
      Qt::QueuedConnection);
}

// forwarder_ is destroyed before control_ (reverse declaration order), so the control must not
// keep pointing at it.
RpcctlControl::~RpcctlControl() { control_->SetEvents(nullptr); }

void RpcctlControl::setEvents(CtiControlEvents* events) { forwarder_->events = events; }

void RpcctlControl::setVisible(bool visible) {
  if (!visible) {
    initTimer_->stop();
    dispatchTimer_->stop();
    active_ = false;
    watchConnection();
    return;
  }
  // A later show starts the tick directly; while the initialisation timer is still pending it is
  // left to start the tick itself.
  if (!initialised_) {
    initialised_ = true;
    initTimer_->start();
  } else if (!initTimer_->isActive()) {
    dispatchTimer_->start();
    active_ = true;
    watchConnection();
  }
}

void RpcctlControl::setServer(const QString& ip, int port) {
  control_->SetmServerIP(utf8(ip));
  control_->SetmServerPort(port);
}

int RpcctlControl::SetScript(const QString& script) { return control_->SetScript(utf8(script)); }
int RpcctlControl::RemoteConnect() {
  const int rc = control_->RemoteConnect();
  afterCall();
  return rc;
}
int RpcctlControl::IsConnected() { return control_->IsConnected(); }
int RpcctlControl::InputParamReset() { return control_->InputParamReset(); }

int RpcctlControl::SetInputParamString(const QString& name, const QString& value) {
  return control_->SetInputParamString(utf8(name), utf8(value));
}

int RpcctlControl::SetInputParamInt(const QString& name, int value) {
  return control_->SetInputParamInt(utf8(name), value);
}

int RpcctlControl::CallMethod(const QString& method) {
  const int rc = control_->CallMethod(utf8(method));
  afterCall();  // the call's passes may have reconnected
  return rc;
}
int RpcctlControl::GetReturnDataInt() { return control_->GetReturnDataInt(); }

int RpcctlControl::GetOutputParamInt(const QString& name) {
  return control_->GetOutputParamInt(utf8(name));
}

int RpcctlControl::TKVListCreateFromOutputParam(const QString& name) {
  return control_->TKVListCreateFromOutputParam(utf8(name));
}

QString RpcctlControl::TKVListGetString(int list, const QString& key) {
  // The control takes list handles as int16_t.
  return fromUtf8(control_->TKVListGetString(static_cast<int16_t>(list), utf8(key)));
}

int RpcctlControl::TKVListGetInt(int list, const QString& key) {
  return control_->TKVListGetInt(static_cast<int16_t>(list), utf8(key));
}

int RpcctlControl::TKVListFree(int list) {
  return control_->TKVListFree(static_cast<int16_t>(list));
}

QString RpcctlControl::GetEventParamString(const QString& name) {
  return fromUtf8(control_->GetEventParamString(utf8(name)));
}

QString RpcctlControl::ErrorCodeToText(int code) {
  return fromUtf8(control_->ErrorCodeToText(code));
}

void RpcctlControl::setSilenceLimit(const QString& property, int seconds) {
  control_->SetSilenceLimit(utf8(property), seconds);
}

void RpcctlControl::setSessionClock(int64_t (*clock)(void*), void* context) {
  control_->SetSessionClock(clock, context);
}

// One pass without the queued drain; only the watch is brought up to date.
int RpcctlControl::dispatch() {
  const int rc = control_->Dispatch();
  watchConnection();
  return rc;
}

}  // namespace agentdesk
