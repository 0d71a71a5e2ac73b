/* The RPC client control for hosts in any language: a C interface over an opaque handle.
 *
 * One function per automation property accessor and method, named rpcctl_<Name>, with the
 * results of the C++ control (rpcctl/control.h, which states each one's contract), plus
 * rpcctl_Create, rpcctl_Destroy, rpcctl_Dispatch and rpcctl_SetEventHandler.
 *
 * Text is UTF-8 both ways; the control converts it to and from the wire code page.
 * String results are copied into the caller's buffer: at most size - 1 bytes, cut before
 * a character that would not fit, and a terminating zero (when size > 0). The function
 * returns the length of the whole result in bytes, so a result >= size means the copy was
 * cut; buf may be NULL with size 0 to ask for the length. A NULL string argument counts
 * as "".
 *
 * A NULL handle makes the integer functions return -10999 (the library's "other error")
 * and the string functions return 0 with an empty buffer. Running out of memory gives
 * -10901 and empty text.
 *
 * The control runs no thread: call rpcctl_Dispatch regularly (every 500 ms, as a window
 * timer would). Events reach the handler from inside rpcctl_Dispatch, rpcctl_CallMethod
 * and rpcctl_RemoteConnect, on the calling thread. A handler may call any function of the
 * handle, including rpcctl_Destroy: the control then closes its connection and stops
 * events, and what it holds is freed when the outermost call returns (that call still
 * returns a result). As always, the handle is not used after rpcctl_Destroy. Use a handle
 * from one thread only. */
#ifndef RPCCTL_RPCCTL_H
#define RPCCTL_RPCCTL_H

#include "rpcctl/codes.h"
#include "rpcctl/dispids.h"
#include "rpcctl/export.h"
#include "rpcctl/registration.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rpcctl_control rpcctl_control;

/* eventId is one of rpcctl_event_id; eventName is the server event's name for
 * RPCCTL_EVENT_onRPCEvent and "" for the others. Both live only during the call. */
typedef void (*rpcctl_EventFn)(void* user, int eventId, const char* eventName);

/* Life. rpcctl_Create returns NULL only when memory runs out. */
RPCCTL_API rpcctl_control* rpcctl_Create(void);
RPCCTL_API void rpcctl_Destroy(rpcctl_control* ctl);
/* One dispatch pass: its result, or -1 without session. */
RPCCTL_API int rpcctl_Dispatch(rpcctl_control* ctl);
/* fn NULL stops the events. */
RPCCTL_API void rpcctl_SetEventHandler(rpcctl_control* ctl, rpcctl_EventFn fn, void* user);
/* The wire code page (an iconv name, "CP949" at the start): 1 or -10005. */
RPCCTL_API int rpcctl_SetWireCodePage(rpcctl_control* ctl, const char* codePage);
RPCCTL_API int rpcctl_GetWireCodePage(rpcctl_control* ctl, char* buf, int size);

/* Properties. */
RPCCTL_API int rpcctl_GetmServerIP(rpcctl_control* ctl, char* buf, int size);
RPCCTL_API void rpcctl_SetmServerIP(rpcctl_control* ctl, const char* ip);
RPCCTL_API int rpcctl_GetmServerPort(rpcctl_control* ctl);
RPCCTL_API void rpcctl_SetmServerPort(rpcctl_control* ctl, int port);

/* Methods, in dispatch-id order. */
RPCCTL_API int rpcctl_SetScript(rpcctl_control* ctl, const char* lpScriptSource);
RPCCTL_API int rpcctl_RemoteConnect(rpcctl_control* ctl);
RPCCTL_API int rpcctl_RemoteClose(rpcctl_control* ctl);
RPCCTL_API int rpcctl_IsConnected(rpcctl_control* ctl);
RPCCTL_API int rpcctl_InputParamReset(rpcctl_control* ctl);
RPCCTL_API int rpcctl_SetInputParamInt(rpcctl_control* ctl, const char* lpParamName, int iData);
RPCCTL_API int rpcctl_SetInputParamString(rpcctl_control* ctl, const char* lpParamName,
                                          const char* lpData);
RPCCTL_API int rpcctl_SetInputParamTKVList(rpcctl_control* ctl, const char* lpParamName,
                                           short siTKVListID);
RPCCTL_API int rpcctl_GetOutputParamInt(rpcctl_control* ctl, const char* lpParamName);
RPCCTL_API int rpcctl_GetOutputParamString(rpcctl_control* ctl, const char* lpParamName, char* buf,
                                           int size);
RPCCTL_API short rpcctl_TKVListCreateFromOutputParam(rpcctl_control* ctl, const char* lpParamName);
RPCCTL_API int rpcctl_GetReturnDataInt(rpcctl_control* ctl);
RPCCTL_API int rpcctl_GetReturnDataString(rpcctl_control* ctl, char* buf, int size);
RPCCTL_API int rpcctl_GetEventParamInt(rpcctl_control* ctl, const char* lpParamName);
RPCCTL_API int rpcctl_GetEventParamString(rpcctl_control* ctl, const char* lpParamName, char* buf,
                                          int size);
RPCCTL_API short rpcctl_TKVListCreateFromEventParam(rpcctl_control* ctl, const char* lpParamName);
RPCCTL_API int rpcctl_CallMethod(rpcctl_control* ctl, const char* lpMethodName);
RPCCTL_API short rpcctl_TKVListCreate(rpcctl_control* ctl);
RPCCTL_API int rpcctl_TKVListFree(rpcctl_control* ctl, short siTKVList);
RPCCTL_API int rpcctl_TKVListFreeAll(rpcctl_control* ctl);
RPCCTL_API int rpcctl_TKVListAddInt(rpcctl_control* ctl, short siTKVList, const char* lpKey,
                                    int iValue);
RPCCTL_API int rpcctl_TKVListAddString(rpcctl_control* ctl, short siTKVList, const char* lpKey,
                                       const char* lpValue);
RPCCTL_API int rpcctl_TKVListGetInt(rpcctl_control* ctl, short siTKVList, const char* lpKey);
RPCCTL_API int rpcctl_TKVListGetString(rpcctl_control* ctl, short siTKVList, const char* lpKey,
                                       char* buf, int size);
RPCCTL_API int rpcctl_ErrorCodeToText(rpcctl_control* ctl, int iErrorCode, char* buf, int size);
/* Dispatch id -552: shows the about box modally and returns 1 when it is closed; -10999
 * without showing anything when the process runs no Qt application (QApplication) or the
 * caller is not on its thread. */
RPCCTL_API int rpcctl_AboutBox(rpcctl_control* ctl);

#ifdef __cplusplus
}
#endif

#endif
