// The C interface: a handle around the C++ control, text copied into callers' buffers, and
// no exception leaving a function.
//
// A handler may destroy the handle it was called from: the control's destructor defers
// the release of its state to the outermost call in progress (rpcctl/control.h), and no
// function touches the handle once the control's call has returned.
#include <exception>
#include <new>
#include <string>

#include "about_dialog.h"
#include "rpc/errors.h"
#include "rpcctl/control.h"
#include "rpcctl/rpcctl.h"

namespace {

// Turns each ControlEvents call into one call of the host's C function, with the event's id and,
// for onRPCEvent only, its name; the other three pass "".
class CallbackEvents : public rpcctl::ControlEvents {
 public:
  // Function and user pointer are replaced together; a null function makes send skip every later
  // event, including ones fired later in the call already running.
  void set(rpcctl_EventFn fn, void* user) {
    fn_ = fn;
    user_ = user;
  }
  void onInitializeEvent() override { send(RPCCTL_EVENT_onInitializeEvent, ""); }
  void onRemoteConnected() override { send(RPCCTL_EVENT_onRemoteConnected, ""); }
  void onRemoteClosed() override { send(RPCCTL_EVENT_onRemoteClosed, ""); }
  // The pointer comes from a string owned by the caller of onRPCEvent and is valid only until the
  // handler returns, so a handler that keeps the name must copy it.
  void onRPCEvent(const std::string& name) override { send(RPCCTL_EVENT_onRPCEvent, name.c_str()); }

 private:
  void send(int id, const char* name) {
    if (fn_ != nullptr) fn_(user_, id, name);
  }
  rpcctl_EventFn fn_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace

// When a handler calls rpcctl_Destroy, this struct is freed at once; the control's state may
// outlive it, but it has already dropped its pointer to `events`, so no later event reaches freed
// memory.
struct rpcctl_control {
  CallbackEvents events;
  rpcctl::Control control;  // destroyed first: it lets go of `events` before they go

  // Wired before the handle is returned, so every event fired through the control goes through
  // `events`.
  rpcctl_control() { control.SetEvents(&events); }
};

namespace {

constexpr int kNoHandle = RPC_ERR_OTHER;
constexpr int kFailed = RPC_ERR_MEMORY_ALLOC;

// Runs `f` on the control: -10999 without a handle, -10901 when anything is thrown.
template <typename F>
auto call(rpcctl_control* h, F f) noexcept -> decltype(f(h->control)) {
  using R = decltype(f(h->control));
  // For functions returning short, the cast keeps the value: -10999 and -10901 both fit in
  // int16_t.
  if (h == nullptr) return static_cast<R>(kNoHandle);
  try {
    // The template is noexcept, so anything escaping would end the process; the catch covers
    // bad_alloc from text conversion as well as anything else thrown below.
    return f(h->control);
  } catch (...) {
    return static_cast<R>(kFailed);
  }
}

// Copies `text` as the header describes and returns its whole length.
int copyOut(const std::string& text, char* buf, int size) {
  // The full length is returned even when the copy is cut: a 10-byte result into size 4 copies at
  // most 3 bytes plus the zero and returns 10.
  if (buf != nullptr && size > 0) libRPC_CopyText(buf, size, text.c_str());
  return static_cast<int>(text.size());
}

// String results: the text into the buffer and its length; an empty buffer and 0 without
// a handle or when anything is thrown.
template <typename F>
int textCall(rpcctl_control* h, char* buf, int size, F f) noexcept {
  // Cleared first so the buffer holds empty text on every failure path, including a null handle.
  if (buf != nullptr && size > 0) buf[0] = '\0';
  if (h == nullptr) return 0;
  try {
    return copyOut(f(h->control), buf, size);
  } catch (...) {
    if (buf != nullptr && size > 0) buf[0] = '\0';
    return 0;
  }
}

// Building a std::string_view from a null pointer is undefined, so every C string argument passes
// through here first.
const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

extern "C" {

// Any exception from allocation or from the control's constructor is caught; NULL is the only
// failure result.
rpcctl_control* rpcctl_Create(void) {
  try {
    return new rpcctl_control();
  } catch (...) {
    return nullptr;
  }
}

// Deleting NULL does nothing; called from a handler, the control defers release of its state to
// the outermost call still running.
void rpcctl_Destroy(rpcctl_control* ctl) { delete ctl; }

int rpcctl_Dispatch(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control& c) { return c.Dispatch(); });
}

// Set directly rather than through call(): it touches only the events object and cannot throw.
void rpcctl_SetEventHandler(rpcctl_control* ctl, rpcctl_EventFn fn, void* user) {
  if (ctl != nullptr) ctl->events.set(fn, user);
}

int rpcctl_SetWireCodePage(rpcctl_control* ctl, const char* codePage) {
  return call(ctl, [&](rpcctl::Control& c) { return c.SetWireCodePage(orEmpty(codePage)); });
}

int rpcctl_GetWireCodePage(rpcctl_control* ctl, char* buf, int size) {
  return textCall(ctl, buf, size, [](rpcctl::Control& c) { return c.GetWireCodePage(); });
}

int rpcctl_GetmServerIP(rpcctl_control* ctl, char* buf, int size) {
  return textCall(ctl, buf, size, [](rpcctl::Control& c) { return c.GetmServerIP(); });
}

// The lambda returns 0 only so that call() has a result type to deduce; the value is discarded,
// and a thrown exception is swallowed.
void rpcctl_SetmServerIP(rpcctl_control* ctl, const char* ip) {
  call(ctl, [&](rpcctl::Control& c) {
    c.SetmServerIP(orEmpty(ip));
    return 0;
  });
}

int rpcctl_GetmServerPort(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control& c) { return c.GetmServerPort(); });
}

void rpcctl_SetmServerPort(rpcctl_control* ctl, int port) {
  call(ctl, [&](rpcctl::Control& c) {
    c.SetmServerPort(port);
    return 0;
  });
}

// A handler may call this during another call; the control then closes the old session and
// releases it only when that call ends.
int rpcctl_SetScript(rpcctl_control* ctl, const char* lpScriptSource) {
  return call(ctl, [&](rpcctl::Control& c) { return c.SetScript(orEmpty(lpScriptSource)); });
}

// onRemoteConnected may reach the host's handler before this returns.
int rpcctl_RemoteConnect(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control& c) { return c.RemoteConnect(); });
}

int rpcctl_RemoteClose(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control& c) { return c.RemoteClose(); });
}

int rpcctl_IsConnected(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control& c) { return c.IsConnected(); });
}

int rpcctl_InputParamReset(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control& c) { return c.InputParamReset(); });
}

int rpcctl_SetInputParamInt(rpcctl_control* ctl, const char* lpParamName, int iData) {
  return call(ctl,
              [&](rpcctl::Control& c) { return c.SetInputParamInt(orEmpty(lpParamName), iData); });
}

int rpcctl_SetInputParamString(rpcctl_control* ctl, const char* lpParamName, const char* lpData) {
  return call(ctl, [&](rpcctl::Control& c) {
    return c.SetInputParamString(orEmpty(lpParamName), orEmpty(lpData));
  });
}

int rpcctl_SetInputParamTKVList(rpcctl_control* ctl, const char* lpParamName, short siTKVListID) {
  return call(ctl, [&](rpcctl::Control& c) {
    return c.SetInputParamTKVList(orEmpty(lpParamName), siTKVListID);
  });
}

int rpcctl_GetOutputParamInt(rpcctl_control* ctl, const char* lpParamName) {
  return call(ctl, [&](rpcctl::Control& c) { return c.GetOutputParamInt(orEmpty(lpParamName)); });
}

int rpcctl_GetOutputParamString(rpcctl_control* ctl, const char* lpParamName, char* buf, int size) {
  return textCall(ctl, buf, size,
                  [&](rpcctl::Control& c) { return c.GetOutputParamString(orEmpty(lpParamName)); });
}

// List ids and errors share the short result; call()'s error codes arrive as negative shorts.
short rpcctl_TKVListCreateFromOutputParam(rpcctl_control* ctl, const char* lpParamName) {
  return call(ctl, [&](rpcctl::Control& c) {
    return c.TKVListCreateFromOutputParam(orEmpty(lpParamName));
  });
}

int rpcctl_GetReturnDataInt(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control& c) { return c.GetReturnDataInt(); });
}

int rpcctl_GetReturnDataString(rpcctl_control* ctl, char* buf, int size) {
  return textCall(ctl, buf, size, [](rpcctl::Control& c) { return c.GetReturnDataString(); });
}

int rpcctl_GetEventParamInt(rpcctl_control* ctl, const char* lpParamName) {
  return call(ctl, [&](rpcctl::Control& c) { return c.GetEventParamInt(orEmpty(lpParamName)); });
}

int rpcctl_GetEventParamString(rpcctl_control* ctl, const char* lpParamName, char* buf, int size) {
  return textCall(ctl, buf, size,
                  [&](rpcctl::Control& c) { return c.GetEventParamString(orEmpty(lpParamName)); });
}

short rpcctl_TKVListCreateFromEventParam(rpcctl_control* ctl, const char* lpParamName) {
  return call(
      ctl, [&](rpcctl::Control& c) { return c.TKVListCreateFromEventParam(orEmpty(lpParamName)); });
}

// Handlers may run and even destroy the handle during the call; call() returns the result without
// touching `h` again.
int rpcctl_CallMethod(rpcctl_control* ctl, const char* lpMethodName) {
  return call(ctl, [&](rpcctl::Control& c) { return c.CallMethod(orEmpty(lpMethodName)); });
}

short rpcctl_TKVListCreate(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control& c) { return c.TKVListCreate(); });
}

int rpcctl_TKVListFree(rpcctl_control* ctl, short siTKVList) {
  return call(ctl, [&](rpcctl::Control& c) { return c.TKVListFree(siTKVList); });
}

int rpcctl_TKVListFreeAll(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control& c) { return c.TKVListFreeAll(); });
}

int rpcctl_TKVListAddInt(rpcctl_control* ctl, short siTKVList, const char* lpKey, int iValue) {
  return call(
      ctl, [&](rpcctl::Control& c) { return c.TKVListAddInt(siTKVList, orEmpty(lpKey), iValue); });
}

int rpcctl_TKVListAddString(rpcctl_control* ctl, short siTKVList, const char* lpKey,
                            const char* lpValue) {
  return call(ctl, [&](rpcctl::Control& c) {
    return c.TKVListAddString(siTKVList, orEmpty(lpKey), orEmpty(lpValue));
  });
}

int rpcctl_TKVListGetInt(rpcctl_control* ctl, short siTKVList, const char* lpKey) {
  return call(ctl, [&](rpcctl::Control& c) { return c.TKVListGetInt(siTKVList, orEmpty(lpKey)); });
}

int rpcctl_TKVListGetString(rpcctl_control* ctl, short siTKVList, const char* lpKey, char* buf,
                            int size) {
  return textCall(ctl, buf, size, [&](rpcctl::Control& c) {
    return c.TKVListGetString(siTKVList, orEmpty(lpKey));
  });
}

// The control is not used and the dialog has no parent; an unusable Qt context returns -10999, the
// same code as a null handle.
int rpcctl_AboutBox(rpcctl_control* ctl) {
  return call(ctl, [](rpcctl::Control&) { return rpcctl::runAboutBox(nullptr) ? 1 : kNoHandle; });
}

// Goes through textCall, so a handle is required even though the text depends only on the code.
int rpcctl_ErrorCodeToText(rpcctl_control* ctl, int iErrorCode, char* buf, int size) {
  return textCall(ctl, buf, size,
                  [&](rpcctl::Control& c) { return c.ErrorCodeToText(iErrorCode); });
}

}  // extern "C"
