/* Dispatch ids of the control's automation properties and methods, and the ids of its
 * events. Hosts that route calls or events by number use these; the C interface passes
 * the event ids to its event handler. Usable from C and C++. */
#ifndef RPCCTL_DISPIDS_H
#define RPCCTL_DISPIDS_H

enum rpcctl_dispid {
  RPCCTL_DISPID_mServerIP = 1,
  RPCCTL_DISPID_mServerPort = 2,
  RPCCTL_DISPID_SetScript = 3,
  RPCCTL_DISPID_RemoteConnect = 4,
  RPCCTL_DISPID_RemoteClose = 5,
  RPCCTL_DISPID_IsConnected = 6,
  RPCCTL_DISPID_InputParamReset = 7,
  RPCCTL_DISPID_SetInputParamInt = 8,
  RPCCTL_DISPID_SetInputParamString = 9,
  RPCCTL_DISPID_SetInputParamTKVList = 10,
  RPCCTL_DISPID_GetOutputParamInt = 11,
  RPCCTL_DISPID_GetOutputParamString = 12,
  RPCCTL_DISPID_TKVListCreateFromOutputParam = 13,
  RPCCTL_DISPID_GetReturnDataInt = 14,
  RPCCTL_DISPID_GetReturnDataString = 15,
  RPCCTL_DISPID_GetEventParamInt = 16,
  RPCCTL_DISPID_GetEventParamString = 17,
  RPCCTL_DISPID_TKVListCreateFromEventParam = 18,
  RPCCTL_DISPID_CallMethod = 19,
  RPCCTL_DISPID_TKVListCreate = 20,
  RPCCTL_DISPID_TKVListFree = 21,
  RPCCTL_DISPID_TKVListFreeAll = 22,
  RPCCTL_DISPID_TKVListAddInt = 23,
  RPCCTL_DISPID_TKVListAddString = 24,
  RPCCTL_DISPID_TKVListGetInt = 25,
  RPCCTL_DISPID_TKVListGetString = 26,
  RPCCTL_DISPID_ErrorCodeToText = 27,
  RPCCTL_DISPID_AboutBox = -552
};

enum rpcctl_event_id {
  RPCCTL_EVENT_onInitializeEvent = 1, /* once, about 1 s after the window's first size */
  RPCCTL_EVENT_onRemoteConnected = 2, /* every successful connect or reconnect */
  RPCCTL_EVENT_onRemoteClosed = 3,    /* an open connection was found closed */
  RPCCTL_EVENT_onRPCEvent = 4         /* a server event the script declares; argument: its name */
};

#endif
