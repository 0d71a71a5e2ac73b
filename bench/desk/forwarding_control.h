// The real control as the desk sees it, every call passed through: the benchmarks derive
// from it to note the calls they measure.
#pragma once

#include "agentdesk/core/cti_control.h"

namespace bench {

// Each override hands the call to the real control unchanged and returns its result. A subclass
// overrides only the calls it wants to note, and it should still forward them, or the desk stops
// reaching the server.
class ForwardingControl : public agentdesk::CtiControl {
 public:
  // Only a reference is kept, so the real control must outlive this wrapper. The recovery
  // benchmark does this by declaring its RpcctlControl before its StateWatch.
  explicit ForwardingControl(agentdesk::CtiControl& real) : real_(real) {}

  // Events are registered on the real control, so they reach the handler directly and never pass
  // through this class.
  void setEvents(agentdesk::CtiControlEvents* events) override { real_.setEvents(events); }
  void setVisible(bool visible) override { real_.setVisible(visible); }
  void setServer(const QString& ip, int port) override { real_.setServer(ip, port); }
  void setSilenceLimit(const QString& property, int seconds) override {
    real_.setSilenceLimit(property, seconds);
  }
  int SetScript(const QString& script) override { return real_.SetScript(script); }
  int RemoteConnect() override { return real_.RemoteConnect(); }
  int IsConnected() override { return real_.IsConnected(); }
  int InputParamReset() override { return real_.InputParamReset(); }
  int SetInputParamString(const QString& name, const QString& value) override {
    return real_.SetInputParamString(name, value);
  }
  int SetInputParamInt(const QString& name, int value) override {
    return real_.SetInputParamInt(name, value);
  }
  // Parameters set earlier through SetInputParam* were already forwarded, so they sit in the real
  // control; the real CallMethod is what sends them.
  int CallMethod(const QString& method) override { return real_.CallMethod(method); }
  int GetReturnDataInt() override { return real_.GetReturnDataInt(); }
  int GetOutputParamInt(const QString& name) override { return real_.GetOutputParamInt(name); }
  int TKVListCreateFromOutputParam(const QString& name) override {
    return real_.TKVListCreateFromOutputParam(name);
  }
  QString TKVListGetString(int list, const QString& key) override {
    return real_.TKVListGetString(list, key);
  }
  int TKVListGetInt(int list, const QString& key) override {
    return real_.TKVListGetInt(list, key);
  }
  int TKVListFree(int list) override { return real_.TKVListFree(list); }
  QString GetEventParamString(const QString& name) override {
    return real_.GetEventParamString(name);
  }
  QString ErrorCodeToText(int code) override { return real_.ErrorCodeToText(code); }

 protected:
  // This is protected so that subclasses can forward after noting a call.
  agentdesk::CtiControl& real_;
};

}  // namespace bench
