// TKVList: an ordered list of typed key-value pairs and its packed form.
//
// Structured values (call attachments, agent lists, queue summaries) travel through the
// RPC protocol as a packed TKVList inside a `variant` value. A list owns its elements,
// their keys and values, and nested lists recursively. Keys need not be unique; look-ups
// take the first match, comparing bytes case-sensitively. Lists are linked lists searched
// from the head. A list is not thread-safe.
//
// Every function that needs memory logs at ERROR and reports -10901 (or nullptr) when it
// runs out; the list is then as it was before the call.
#pragma once

#include <cstdint>

inline constexpr int TKVTypeString = 0;
inline constexpr int TKVTypeInt = 1;
inline constexpr int TKVTypeBinary = 2;
inline constexpr int TKVTypeList = 3;
inline constexpr int TKVTypeEmpty = 4;
inline constexpr int TKVTypeInt64 = 6;
inline constexpr int TKVTypeDouble = 7;
inline constexpr int TKVTypeLongString = 101;  // wire code only: a string over 255 bytes

// Packing formats.
inline constexpr int TKV_FORMAT_DEFAULT = 0;    // versioned when packing; detected when unpacking
inline constexpr int TKV_FORMAT_SHORT = 1;      // 4-byte header, total at most 65535 bytes
inline constexpr int TKV_FORMAT_VERSIONED = 2;  // 12-byte header

inline constexpr int TKV_VERSION = 1002000;  // 1.2.0
inline constexpr int TKV_MAX_KEY_LENGTH = 255;
inline constexpr int TKV_MAX_ELEMENTS = 65535;

struct TKVList;

struct TKVElement {
  int32_t type;
  char* key;
  int32_t length;  // string or binary bytes; 4, 8 or 0 for the scalars and empty; -1 for a list
  union {
    char* s;
    int32_t i;
    unsigned char* bin;
    TKVList* list;
    int64_t l;
    double d;
  } value;
  TKVElement* next;
  TKVElement* prev;
};

struct TKVList {
  int32_t count;
  TKVElement* cursor;  // element reached by the last iteration step; none after a reset
  TKVElement* head;
  TKVElement* tail;
};

TKVList* libTKVList_Create();         // nullptr when memory runs out
int libTKVList_Free(TKVList* list);   // frees every element and the list; 1
int libTKVList_Clear(TKVList* list);  // frees every element; 1

// Appends a copy of the value under `key`; each returns 1, or -10901 with nothing added.
int libTKVList_AddString(TKVList* list, const char* key, const char* text);
// At most n bytes of `text`, ending early at a zero byte.
int libTKVList_AddStringN(TKVList* list, const char* key, const char* text, int n);
int libTKVList_AddInt(TKVList* list, const char* key, int32_t value);
int libTKVList_AddBinary(TKVList* list, const char* key, const void* bytes, int n);
// Takes ownership of `nested`, also on failure (it is freed then).
int libTKVList_AddList(TKVList* list, const char* key, TKVList* nested);
int libTKVList_AddListCopy(TKVList* list, const char* key, const TKVList* nested);
int libTKVList_AddEmpty(TKVList* list, const char* key);
int libTKVList_AddInt64(TKVList* list, const char* key, int64_t value);
int libTKVList_AddDouble(TKVList* list, const char* key, double value);

int libTKVList_Count(const TKVList* list);
// Iteration: First resets the cursor and returns 0 for an empty list, else 1; Next moves
// to the following element (the head after a reset) and returns it, nullptr at the end.
int libTKVList_First(TKVList* list);
TKVElement* libTKVList_Next(TKVList* list);

// The first element with `key`, of any type; `found` (optional) receives 1 or 0.
TKVElement* libTKVList_Find(const TKVList* list, const char* key, int* found = nullptr);
// Removes the first element with `key` without freeing it; the caller owns it and frees
// it with libTKVList_FreeElement.
TKVElement* libTKVList_Unlink(TKVList* list, const char* key, int* found = nullptr);
void libTKVList_FreeElement(TKVElement* element);
// Frees the first element with `key`: 1 when one was deleted, 0 when none matched.
int libTKVList_Delete(TKVList* list, const char* key);

// Values of the first element with both `key` and the getter's type. When none matches:
// 0, nullptr, length 0 or 0.0, and `found` cleared. Returned pointers stay owned by the list.
int32_t libTKVList_GetInt(const TKVList* list, const char* key, int* found = nullptr);
const char* libTKVList_GetString(const TKVList* list, const char* key, int* found = nullptr);
const unsigned char* libTKVList_GetBinary(const TKVList* list, const char* key, int* length,
                                          int* found = nullptr);
TKVList* libTKVList_GetList(const TKVList* list, const char* key, int* found = nullptr);
int64_t libTKVList_GetInt64(const TKVList* list, const char* key, int* found = nullptr);
double libTKVList_GetDouble(const TKVList* list, const char* key, int* found = nullptr);

// Packs the list in `format` into a new block (free it with libTKVList_FreeBuffer) and
// stores its length. Returns nullptr (length 0) after logging the reason: an unknown
// format or element type, a key over 255 bytes, more than 65535 elements in one list,
// more than 65535 bytes in the short format, or a lack of memory. The list is not changed.
unsigned char* libTKVList_Pack(const TKVList* list, int format, int* length);
void libTKVList_FreeBuffer(unsigned char* block);

// Unpacks `length` bytes in `format` into a new list, or returns nullptr after logging
// the reason (malformed bytes or a lack of memory). A nested list that fails to unpack
// fails the whole unpack.
TKVList* libTKVList_Unpack(const unsigned char* bytes, int length, int format);

// Writes the title and then the list's text as two log lines at `level`. When memory runs
// out, the text's line is replaced by an ERROR line saying so.
void libTKVList_Print(const TKVList* list, const char* title, int level);
