// Typed value records and parameter lists of the RPC library.
//
// A value record (`S_RPC_DATA`) holds one property, parameter or return value with its
// data type code. Scalars (codes 1 to 5) live in the record; texts, variants and arrays
// live in a buffer of size + 1 bytes that the record owns (the extra byte is always 0,
// so texts can be read as zero-terminated strings). Records must be initialised (zeroed)
// before first use and released when done; setting a value releases the old one.
//
// Parameter lists own their entries' records. None of these functions is thread-safe
// for one object; distinct objects may be used from distinct threads.
//
// The functions that need memory return -10901 after logging when it runs out, leaving
// their outputs as each one says below.
#pragma once

#include <cstdint>

// Data type codes: the in-memory type of a record and its code on the wire.
inline constexpr int RPC_TYPE_NONE = 0;
inline constexpr int RPC_TYPE_CHAR = 1;
inline constexpr int RPC_TYPE_SHORT = 2;
inline constexpr int RPC_TYPE_INT = 3;
inline constexpr int RPC_TYPE_LONG = 4;
inline constexpr int RPC_TYPE_DOUBLE = 5;
inline constexpr int RPC_TYPE_NUMTEXT = 6;  // fixed-width digits, right-aligned, zero-filled
inline constexpr int RPC_TYPE_TEXT = 7;     // fixed-width text, left-aligned, blank-filled
inline constexpr int RPC_TYPE_STRING = 8;
inline constexpr int RPC_TYPE_VARIANT = 9;  // opaque bytes: a packed TKVList in this system
inline constexpr int RPC_TYPE_VOID = 16;
inline constexpr int RPC_TYPE_CHAR_ARRAY = 17;
inline constexpr int RPC_TYPE_SHORT_ARRAY = 18;
inline constexpr int RPC_TYPE_INT_ARRAY = 19;
inline constexpr int RPC_TYPE_LONG_ARRAY = 20;
inline constexpr int RPC_TYPE_DOUBLE_ARRAY = 21;

inline constexpr int RPC_NAME_MAX = 128;  // characters of a member or parameter name

// Largest message body accepted from a peer. The protocol itself sets no bound; this one
// keeps a corrupt or hostile length field from making the receiver allocate gigabytes,
// and no value larger than a body can ever travel, so declared sizes share the bound.
inline constexpr int32_t RPC_MAX_BODY_LENGTH = 16 * 1024 * 1024;

struct S_RPC_DATA {
  int32_t type;
  int32_t count;
  int32_t size;
  union {
    char c;
    int16_t s;
    int32_t i;
    int64_t l;
    double d;
    char* p;  // codes 6 to 9 and 17 to 21: owned buffer of size + 1 bytes
  } value;
};
static_assert(sizeof(S_RPC_DATA) == 24, "value record layout");

struct S_RPC_PARAM_INFO {
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA data;
};

struct S_RPC_PARAMS {
  int32_t count;
  S_RPC_PARAM_INFO* items;  // count entries in declaration (or staging) order
};

// True for the codes whose value lives in an owned buffer.
bool libRPC_Data_HasBuffer(int type);
// Bytes of one element of an array code (1 for texts and variants), 0 for others.
int libRPC_Data_ElementSize(int type);

void libRPC_Data_Init(S_RPC_DATA* data);
void libRPC_Data_Release(S_RPC_DATA* data);  // frees the buffer and zeroes the record
// Deep copy; `to` is released first. Returns 1, or -10901 with `to` left released.
int libRPC_Data_Copy(S_RPC_DATA* to, const S_RPC_DATA* from);
// Moves the value of `from` into `to` (released first) and zeroes `from`.
void libRPC_Data_Move(S_RPC_DATA* to, S_RPC_DATA* from);

void libRPC_Data_SetChar(S_RPC_DATA* data, char value);
void libRPC_Data_SetShort(S_RPC_DATA* data, int16_t value);
void libRPC_Data_SetInt(S_RPC_DATA* data, int32_t value);
void libRPC_Data_SetLong(S_RPC_DATA* data, int64_t value);
void libRPC_Data_SetDouble(S_RPC_DATA* data, double value);
// Buffer-held value of `type` with `size` bytes copied from `bytes` (nullptr: zero-filled)
// and the given count; a zero byte is placed after them. Returns 1, or -10901 with the
// record left released.
int libRPC_Data_SetBuffer(S_RPC_DATA* data, int type, const void* bytes, int32_t size,
                          int32_t count);
// A string value: count and size are the text's length. Returns as libRPC_Data_SetBuffer.
int libRPC_Data_SetString(S_RPC_DATA* data, const char* text);

// Parameter lists.
void libRPC_Params_Init(S_RPC_PARAMS* params);
// Appends `name` with a deep copy of `data` (an empty record when nullptr). Returns 1, or
// -10901 with the list unchanged.
int libRPC_Params_Append(S_RPC_PARAMS* params, const char* name, const S_RPC_DATA* data);
// Appends `name` and moves the value of `data` into the new entry. Returns 1, or -10901
// with the list unchanged; `data` is left released either way.
int libRPC_Params_AppendMove(S_RPC_PARAMS* params, const char* name, S_RPC_DATA* data);
// Copies the entry of `name` out (the copy shares the entry's buffer: read it, don't free
// it). Returns 1, or -10009 when the name is absent or the list is empty.
int libRPC_Params_Find(const S_RPC_PARAMS* params, const char* name, S_RPC_PARAM_INFO* out);
// The entry of `name` inside the list, or nullptr.
S_RPC_PARAM_INFO* libRPC_Params_Lookup(const S_RPC_PARAMS* params, const char* name);
void libRPC_Params_Release(S_RPC_PARAMS* params);  // releases every entry and the array
// Deep copy; `to` is released first. Returns 1, or -10901 with `to` left empty.
int libRPC_Params_Copy(S_RPC_PARAMS* to, const S_RPC_PARAMS* from);

// Copies a name into a 129-byte name field, cut at 128 bytes.
void libRPC_CopyName(char (&field)[RPC_NAME_MAX + 1], const char* name);
