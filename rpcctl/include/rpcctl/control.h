// The RPC client control: one RPC client session behind the control's automation
// properties, methods and events. This is the core without Qt; ControlWidget gives it a
// window, and rpcctl.h gives it to C hosts.
//
// Use. Set the server's address, hand over the interface definition script (SetScript),
// connect (RemoteConnect), then make synchronous calls: InputParamReset, the
// SetInputParam... calls, CallMethod, then the GetReturnData... and GetOutputParam...
// calls. Structured values travel as TKVLists that the control holds under ids 1 to 128
// until the host frees them.
//
// Time and events. The control runs no thread of its own. The host calls Dispatch()
// regularly (the widget does so every 500 ms); connection, closing and server events
// found in a pass reach the host's ControlEvents synchronously from inside it. A waiting
// CallMethod (up to 180 s) runs the same passes, so events can arrive while one of the
// host's own calls is in progress; event parameters are readable only while onRPCEvent
// runs.
//
// Text. Every string the host passes or receives is UTF-8. The control converts it, once,
// to and from the wire code page (CP949 unless SetWireCodePage says otherwise): the
// script, method and parameter names, parameter values, return and output strings, event
// names and parameters, TKVList keys and strings. Error texts are UTF-8 as they are. A
// received text ends at its first NUL: fixed-width values (script types x(n) and 9(n))
// may hold one before their width, and what follows it is not handed over. A byte
// sequence that is not text in its own encoding becomes '?' and the rest of the text is
// converted as usual.
//
// Results. Methods return 1 for success or a negative code (rpcctl/codes.h and the RPC
// library's codes); text results are empty on failure. Nothing throws except
// std::bad_alloc when memory runs out; the C interface turns that into a code as well.
//
// Threads. One thread (the host's user-interface thread) drives a control. A host's event
// handler may call any method of the control, including SetScript (the old session is
// closed and released once the outer call has returned) and CallMethod (see below).
//
// Destroying from a handler. A handler may destroy the control it was called from (delete
// it, or the widget that holds it). The control then fires nothing more and closes its
// connection at once, so that a call waiting on it ends at its next pass; its state is
// released when the outermost of its calls in progress (Dispatch, CallMethod,
// RemoteConnect, FireInitializeEvent) returns. That call still returns a result (a
// negative code for a call cut off this way); the host does not touch the control again.
//
// Calls from a handler while a call waits. A CallMethod made from onRPCEvent while the
// host's own CallMethod waits returns its own result, and its results are readable in the
// handler once it returns; the waiting call's results replace them when that call returns.
// The staged parameters are one set: the waiting call has already sent its own, but a
// handler that stages for its call leaves its staging behind, so the host resets before
// its next call. Event parameters stay those of the event being handled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rpcctl/codes.h"
#include "rpcctl/dispids.h"
#include "rpcctl/export.h"

namespace rpcctl {

// The control's events. Each runs on the thread that drives the control, from inside the
// control method that found it (Dispatch, CallMethod, RemoteConnect, FireInitializeEvent).
// An exception that leaves a handler is logged and dropped.
class RPCCTL_API ControlEvents {
 public:
  virtual ~ControlEvents();
  virtual void onInitializeEvent() {}
  virtual void onRemoteConnected() {}
  virtual void onRemoteClosed() {}
  virtual void onRPCEvent(const std::string& lpEventName) { (void)lpEventName; }
};

// Seconds since 1970, read by the session for heartbeats, reconnecting and call time-outs.
using SessionClock = int64_t (*)(void* context);

class RPCCTL_API Control {
 public:
  // Sets up the control's log for the process (daily files PXL.YYYYMMDD.Log under
  // $XDG_STATE_HOME/Ondrel/rpcctl/LOG, ERROR and INFO lines only) and starts with an
  // empty interface definition, no session and empty tables.
  Control();
  // Releases every TKVList, the staged and received values, the session (closing its
  // connection without onRemoteClosed) and the interface definition.
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Where events go; nullptr (the start) drops them. The object must outlive the control
  // or be replaced first.
  void SetEvents(ControlEvents* events);

  // Properties (dispatch ids 1 and 2): plain stored values, read by RemoteConnect.
  std::string GetmServerIP() const;
  void SetmServerIP(std::string_view ip);
  int32_t GetmServerPort() const;  // 0 until set
  void SetmServerPort(int32_t port);

  // Parses the script. On failure returns the parser's code and keeps the session it had.
  // On success replaces the session with a new one for the script (an old connection is
  // closed without onRemoteClosed) and returns 1.
  int SetScript(std::string_view lpScriptSource);
  // -1 without session; else connects to mServerIP:mServerPort: 1, -10020 when the
  // session is already a client, -10027 when the connection fails (the session then
  // keeps trying every 30 s from Dispatch).
  int RemoteConnect();
  int RemoteClose();  // -1 without session, else the library's result
  int IsConnected();  // -1 without session, else 1 or 0

  // Staging for the next call. Nothing is cleared by a call; the host resets first.
  int InputParamReset();  // empties the staged parameters and lists; 1
  int SetInputParamInt(std::string_view lpParamName, int32_t iData);  // 1 or -10080 (name staged)
  int SetInputParamString(std::string_view lpParamName, std::string_view lpData);  // 1 or -10080
  // Records that list siTKVListID goes under lpParamName (a recorded name gets the new
  // id); it is packed by CallMethod. 1; -2 bad id, -3 no list, -5 map full, -10005 when
  // the name takes more than 128 bytes in the wire code page.
  int SetInputParamTKVList(std::string_view lpParamName, int16_t siTKVListID);

  // Results of the last call.
  int32_t GetOutputParamInt(std::string_view lpParamName);         // 0 when absent or not int
  std::string GetOutputParamString(std::string_view lpParamName);  // "" when absent or not text
  // A new TKVList from a variant output parameter: its id; the lookup's code (-10009
  // absent, -10007 or -10008 another type), -6 when it does not unpack, -7 table full.
  int16_t TKVListCreateFromOutputParam(std::string_view lpParamName);
  int32_t GetReturnDataInt();         // 0 when not int
  std::string GetReturnDataString();  // "" when not text

  // Parameters of the event being delivered, inside onRPCEvent only. Outside:
  // GetEventParamInt and TKVListCreateFromEventParam give -10009, the string "".
  int32_t GetEventParamInt(std::string_view lpParamName);  // 0 when absent or not int
  std::string GetEventParamString(std::string_view lpParamName);
  int16_t TKVListCreateFromEventParam(std::string_view lpParamName);

  // Packs the staged lists into the staged parameters and calls the method. The server's
  // result, a negative library code, -1 without session, or the staging error (-10080
  // when a list's name is already staged, as in a second call without InputParamReset).
  int CallMethod(std::string_view lpMethodName);

  // TKVLists held by the control.
  int16_t TKVListCreate();             // the first free id, or -7
  int TKVListFree(int16_t siTKVList);  // 1 or -2
  int TKVListFreeAll();                // 1
  // Removes the first element with the key (any type) and appends the value. 1; -2 bad
  // id; -8 when the key takes more than 255 bytes on the wire or memory runs out.
  int TKVListAddInt(int16_t siTKVList, std::string_view lpKey, int32_t iValue);
  int TKVListAddString(int16_t siTKVList, std::string_view lpKey, std::string_view lpValue);
  // First element of the key with the getter's type: the value, 0 / "" when none; -2 / ""
  // for a bad id.
  int32_t TKVListGetInt(int16_t siTKVList, std::string_view lpKey);
  std::string TKVListGetString(int16_t siTKVList, std::string_view lpKey);

  // The text of a control code (-1 to -7) or of a library code; -8 and unknown codes get
  // the library's "(Unknown)-ErrorCode=<code>" text.
  std::string ErrorCodeToText(int iErrorCode) const;

  // Not automation members: what a window (or a host without one) drives.
  // One dispatch pass of the session: its result, or -1 without session.
  int Dispatch();
  // The descriptor of the session's connection (-1 while there is none), for a host that
  // runs Dispatch as soon as it becomes readable instead of waiting for its next tick.
  // Bytes may already be read ahead: such a host runs passes until one returns 2.
  int SocketDescriptor() const;
  // Fires onInitializeEvent (the widget's one-shot timer does this once).
  void FireInitializeEvent();

  // The wire code page, an iconv name ("CP949" at the start). 1, or -10005 (the old one
  // stays) for a name iconv does not know or a code page that is not ASCII-compatible.
  int SetWireCodePage(std::string_view codePage);
  std::string GetWireCodePage() const;

  // Replaces the time source of the current and every later session (nullptr: the
  // system clock), so that tests and simulations can move time without waiting.
  void SetSessionClock(SessionClock clock, void* context);

  // Watches the current and every later session's connection for silence: after
  // `seconds` without anything received, a get of `propertyName` (a property of the
  // script) goes out; when nothing comes within `seconds` more, the connection counts as
  // closed (onRemoteClosed, then the session's own reconnecting). 0 turns it off.
  void SetSilenceLimit(std::string_view propertyName, int seconds);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace rpcctl
