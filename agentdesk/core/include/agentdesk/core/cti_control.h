// What the desktop uses of the RPC client control, as an interface: the program and the
// tests adapt the real control (RpcctlControl) to it; a test may put a control of its own
// in its place to inject failures a real server cannot produce.
//
// Everything runs on the user-interface thread. Events are delivered to the listener
// from inside the control's operations: from its dispatch timer, and from inside a
// waiting CallMethod.
#pragma once

#include <QString>

namespace agentdesk {

class CtiControlEvents {
 public:
  virtual ~CtiControlEvents() = default;
  virtual void onInitializeEvent() = 0;
  virtual void onRemoteConnected() = 0;
  virtual void onRemoteClosed() = 0;
  virtual void onRPCEvent(const QString& eventName) = 0;
};

class CtiControl {
 public:
  virtual ~CtiControl() = default;

  virtual void setEvents(CtiControlEvents* events) = 0;
  // The control's visibility: made visible the first time, it fires onInitializeEvent
  // about a second later and starts dispatching every 500 ms; hidden, it stops.
  virtual void setVisible(bool visible) = 0;

  virtual void setServer(const QString& ip, int port) = 0;  // mServerIP, mServerPort
  // Counts a connection that has carried nothing for `seconds`, and then not answered a
  // get of `property` within `seconds` more, as closed (0: never).
  virtual void setSilenceLimit(const QString& property, int seconds) = 0;
  virtual int SetScript(const QString& script) = 0;
  virtual int RemoteConnect() = 0;
  virtual int IsConnected() = 0;
  virtual int InputParamReset() = 0;
  virtual int SetInputParamString(const QString& name, const QString& value) = 0;
  virtual int SetInputParamInt(const QString& name, int value) = 0;
  virtual int CallMethod(const QString& method) = 0;
  virtual int GetReturnDataInt() = 0;
  virtual int GetOutputParamInt(const QString& name) = 0;
  virtual int TKVListCreateFromOutputParam(const QString& name) = 0;
  virtual QString TKVListGetString(int list, const QString& key) = 0;
  virtual int TKVListGetInt(int list, const QString& key) = 0;
  virtual int TKVListFree(int list) = 0;
  virtual QString GetEventParamString(const QString& name) = 0;
  virtual QString ErrorCodeToText(int code) = 0;
};

}  // namespace agentdesk
