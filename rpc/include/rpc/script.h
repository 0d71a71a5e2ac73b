// The interface definition script and the interface model it builds.
//
// Both ends of a connection load the same script: one interface with its properties,
// methods and events, the type of every value and the direction of every parameter.
//
//   script      := { comment | statement }
//   header      := ("interface" | "INTERFACE") name "{"
//   label       := ("properties" | "methods" | "events") ":"   (or all upper case)
//   property    := type name [ "=" initial ] ";"
//   method      := type name "(" params ")" ";"
//   event       := ("void" | "VOID") name "(" params ")" ";"
//   params      := "" | "void" | param { "," param }
//   param       := [ "in" | "out" | "inout" ] type name [ "=" initial ]
//   type        := keyword [ ("(" | "[") digits (")" | "]") ]
//   block end   := "}"
//
// Comments are `//` to the end of the line and `/* ... */`. The model owns everything it
// holds; a session takes its own deep copy (libRPC_IFFormat_Copy).
#pragma once

#include <cstdint>

#include "rpc/data.h"

struct S_RPC_SESSION;
struct S_RPC_SOCKET_CLIENT;

// Serving side: fills `request` for a get; returns the result sent back.
using RPC_PropertyHandler = int (*)(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client,
                                    const char* name, S_RPC_DATA* stored, S_RPC_DATA* request,
                                    int isGet);
// Serving side: fills the return value and the out list; returns the result sent back.
using RPC_MethodHandler = int (*)(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client,
                                  const char* name, S_RPC_DATA* returnData, S_RPC_PARAMS* in,
                                  S_RPC_PARAMS* out);
// Client side: the parameters live only while the handler runs.
using RPC_EventHandler = int (*)(S_RPC_SESSION* session, const char* name, S_RPC_PARAMS* params);

struct S_RPC_PROPERTY_INFO {
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA data;
  RPC_PropertyHandler pfnPropertyHandler;
};

struct S_RPC_METHOD_INFO {
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA returnData;  // the declared return type
  S_RPC_PARAMS in;        // IN and INOUT parameters
  S_RPC_PARAMS out;       // OUT and INOUT parameters
  RPC_MethodHandler pfnMethodHandler;
};

struct S_RPC_EVENT_INFO {
  char name[RPC_NAME_MAX + 1];
  S_RPC_PARAMS in;
  RPC_EventHandler pfnEventHandler;
};

inline constexpr int RPC_SCRIPT_MAX_LENGTH = 10239;    // characters, without the zero
inline constexpr int RPC_STATEMENT_MAX_LENGTH = 4095;  // characters of one statement
inline constexpr int RPC_TOKEN_SLOTS = 647;

struct S_RPC_IF_FORMAT {
  char name[RPC_NAME_MAX + 1];
  int32_t scriptLength;  // including the terminating zero
  char* scriptText;
  char* tokenBuffer;  // RPC_TOKEN_SLOTS slots of RPC_NAME_MAX + 1 bytes, while parsing
  int32_t propertyCount;
  S_RPC_PROPERTY_INFO* psPropertyList;
  int32_t methodCount;
  S_RPC_METHOD_INFO* psMethodList;
  int32_t eventCount;
  S_RPC_EVENT_INFO* psEventList;
};

// A new zero-filled definition; release it with libRPC_IFFormat_Release. nullptr after
// logging when memory runs out.
S_RPC_IF_FORMAT* libRPC_IFFormat_Create();
// Releases everything the definition holds and the definition itself.
void libRPC_IFFormat_Release(S_RPC_IF_FORMAT* format);
// Releases the content and leaves a zero-filled definition.
void libRPC_IFFormat_Clear(S_RPC_IF_FORMAT* format);
// A deep copy without the token area; release it with libRPC_IFFormat_Release. nullptr
// after logging when memory runs out (nothing is left allocated then).
S_RPC_IF_FORMAT* libRPC_IFFormat_Copy(const S_RPC_IF_FORMAT* format);

// Parses `scriptText` into `format`, replacing what it held. Returns 1 or a negative code
// (-10003, -10004, -10051 to -10080, or -10901 when memory runs out) after logging the
// failure. A failed parse leaves the definition partly filled; no session may be made from
// it, but it may be released, cleared or given a script again.
int libRPC_SetScript(S_RPC_IF_FORMAT* format, const char* scriptText);
// The parser itself, over the text stored in `format`; returns as libRPC_SetScript.
int libRPC_IFDefineScript_Parser(S_RPC_IF_FORMAT* format, const char* scriptText);

// Look-ups by exact (case-sensitive) name; nullptr when absent.
S_RPC_PROPERTY_INFO* libRPC_IFFormat_FindProperty(const S_RPC_IF_FORMAT* format, const char* name);
S_RPC_METHOD_INFO* libRPC_IFFormat_FindMethod(const S_RPC_IF_FORMAT* format, const char* name);
S_RPC_EVENT_INFO* libRPC_IFFormat_FindEvent(const S_RPC_IF_FORMAT* format, const char* name);
