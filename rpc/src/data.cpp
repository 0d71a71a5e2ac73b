/*
 * Manages S_RPC_DATA value records and S_RPC_PARAMS lists of named records. Scalars live inline in
 * the record's value union, while the buffer types own a malloc'd block with one extra NUL byte.
 * Every setter releases the old value first, and Release frees and zeroes, so a record never holds
 * a stale pointer. Parameter lists grow by doubling and hold deep copies or moved records, and
 * look-ups scan them by exact name. Each memory failure is logged through liblog and returns
 * RPC_ERR_MEMORY_ALLOC.
 */
#include "rpc/data.h"

#include <cstdlib>
#include <cstring>

#include "rpc/errors.h"
#include "rpc/log.h"

namespace {

// Logs "function::text" at ERROR and returns the code, so callers can write return
// memoryFailure(...).
int memoryFailure(const char* function) {
  liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", function, libRPC_ErrorText(RPC_ERR_MEMORY_ALLOC));
  return RPC_ERR_MEMORY_ALLOC;
}

// Replaces the value of `data` with a buffer-held one; false when memory runs out (the
// record is released then).
bool setBuffer(S_RPC_DATA* data, int type, const void* bytes, int32_t size, int32_t count) {
  libRPC_Data_Release(data);
  // A negative size counts as 0, which leaves a one-byte buffer holding only the NUL.
  if (size < 0) size = 0;
  // The extra byte is the terminating NUL, so text types read as C strings; size 5 allocates 6
  // bytes.
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
  if (buffer == nullptr) return false;
  if (bytes != nullptr && size > 0) {
    std::memcpy(buffer, bytes, static_cast<size_t>(size));
  } else {
    std::memset(buffer, 0, static_cast<size_t>(size));
  }
  buffer[size] = '\0';
  data->type = type;
  data->size = size;
  data->count = count;
  data->value.p = buffer;
  return true;
}

bool copyData(S_RPC_DATA* to, const S_RPC_DATA* from) {
  // Without this guard, a self-copy would release the source before copying from it.
  if (to == from) return true;
  if (libRPC_Data_HasBuffer(from->type) && from->value.p != nullptr) {
    return setBuffer(to, from->type, from->value.p, from->size, from->count);
  }
  // The target's old buffer is released before the struct copy so that it is not leaked.
  libRPC_Data_Release(to);
  *to = *from;  // a scalar, or a declared buffer type that holds no value yet
  return true;
}

}  // namespace

bool libRPC_Data_HasBuffer(int type) {
  return (type >= RPC_TYPE_NUMTEXT && type <= RPC_TYPE_VARIANT) ||
         (type >= RPC_TYPE_CHAR_ARRAY && type <= RPC_TYPE_DOUBLE_ARRAY);
}

// Bytes per element of a buffer type; 0 for scalars and unknown types.
int libRPC_Data_ElementSize(int type) {
  switch (type) {
    case RPC_TYPE_NUMTEXT:
    case RPC_TYPE_TEXT:
    case RPC_TYPE_STRING:
    case RPC_TYPE_VARIANT:
    case RPC_TYPE_CHAR_ARRAY:
      return 1;
    case RPC_TYPE_SHORT_ARRAY:
      return 2;
    case RPC_TYPE_INT_ARRAY:
      return 4;
    case RPC_TYPE_LONG_ARRAY:
    case RPC_TYPE_DOUBLE_ARRAY:
      return 8;
    default:
      return 0;
  }
}

void libRPC_Data_Init(S_RPC_DATA* data) { std::memset(data, 0, sizeof *data); }

void libRPC_Data_Release(S_RPC_DATA* data) {
  // value.p is freed only for buffer types, since for scalars the union holds no pointer.
  if (libRPC_Data_HasBuffer(data->type)) std::free(data->value.p);
  std::memset(data, 0, sizeof *data);
}

// Scalars always have count 1, and size is their byte width.
static void setScalar(S_RPC_DATA* data, int type, int size) {
  libRPC_Data_Release(data);
  data->type = type;
  data->count = 1;
  data->size = size;
}

void libRPC_Data_SetChar(S_RPC_DATA* data, char value) {
  setScalar(data, RPC_TYPE_CHAR, 1);
  data->value.c = value;
}
void libRPC_Data_SetShort(S_RPC_DATA* data, int16_t value) {
  setScalar(data, RPC_TYPE_SHORT, 2);
  data->value.s = value;
}
void libRPC_Data_SetInt(S_RPC_DATA* data, int32_t value) {
  setScalar(data, RPC_TYPE_INT, 4);
  data->value.i = value;
}
void libRPC_Data_SetLong(S_RPC_DATA* data, int64_t value) {
  setScalar(data, RPC_TYPE_LONG, 8);
  data->value.l = value;
}
void libRPC_Data_SetDouble(S_RPC_DATA* data, double value) {
  setScalar(data, RPC_TYPE_DOUBLE, 8);
  data->value.d = value;
}

int libRPC_Data_SetBuffer(S_RPC_DATA* data, int type, const void* bytes, int32_t size,
                          int32_t count) {
  if (!setBuffer(data, type, bytes, size, count)) return memoryFailure("libRPC_Data_SetBuffer");
  return 1;
}

int libRPC_Data_SetString(S_RPC_DATA* data, const char* text) {
  // text must not be null. Size and count both equal the length without the NUL: "abc" gives size
  // 3, count 3 and a 4-byte buffer.
  const auto length = static_cast<int32_t>(std::strlen(text));
  if (!setBuffer(data, RPC_TYPE_STRING, text, length, length)) {
    return memoryFailure("libRPC_Data_SetString");
  }
  return 1;
}

int libRPC_Data_Copy(S_RPC_DATA* to, const S_RPC_DATA* from) {
  if (!copyData(to, from)) return memoryFailure("libRPC_Data_Copy");
  return 1;
}

void libRPC_Data_Move(S_RPC_DATA* to, S_RPC_DATA* from) {
  // Without this guard, a self-move would free the buffer and then zero the record.
  if (to == from) return;
  libRPC_Data_Release(to);
  *to = *from;
  // Zeroing the source leaves it owning nothing, so releasing it later cannot free the moved
  // buffer twice.
  std::memset(from, 0, sizeof *from);
}

// The name is cut at RPC_NAME_MAX bytes; the field has room for the NUL.
void libRPC_CopyName(char (&field)[RPC_NAME_MAX + 1], const char* name) {
  size_t n = std::strlen(name);
  if (n > RPC_NAME_MAX) n = RPC_NAME_MAX;
  std::memcpy(field, name, n);
  field[n] = '\0';
}

void libRPC_Params_Init(S_RPC_PARAMS* params) {
  params->count = 0;
  params->items = nullptr;
}

// The list grows one entry at a time, but the array is reallocated only when the count
// reaches a power of two, so long lists from the wire are built in linear time. nullptr,
// with the list unchanged, when memory runs out.
static S_RPC_PARAM_INFO* appendSlot(S_RPC_PARAMS* params, const char* name) {
  const int32_t n = params->count;
  // A count of zero or a power of two means the array is full. Trace: n=0 gives capacity 1, n=1
  // gives 2, n=2 gives 4, n=3 needs no realloc, and n=4 gives 8. A failed realloc leaves the old
  // items intact.
  if (n == 0 || (n & (n - 1)) == 0) {
    const size_t capacity = n == 0 ? 1 : static_cast<size_t>(n) * 2;
    void* grown = std::realloc(params->items, capacity * sizeof(S_RPC_PARAM_INFO));
    if (grown == nullptr) return nullptr;
    params->items = static_cast<S_RPC_PARAM_INFO*>(grown);
  }
  S_RPC_PARAM_INFO* entry = &params->items[n];
  // Zeroing the new entry gives it an empty data record.
  std::memset(entry, 0, sizeof *entry);
  libRPC_CopyName(entry->name, name);
  params->count = n + 1;
  return entry;
}

// Appends `name` with a deep copy of `data` (an empty record when nullptr); false, with
// the list unchanged, when memory runs out.
static bool appendCopy(S_RPC_PARAMS* params, const char* name, const S_RPC_DATA* data) {
  S_RPC_DATA copy{};
  // The copy is made before the slot, so a failed copy leaves the list unchanged, and a failed
  // slot releases the copy.
  if (data != nullptr && !copyData(&copy, data)) return false;
  S_RPC_PARAM_INFO* entry = appendSlot(params, name);
  if (entry == nullptr) {
    libRPC_Data_Release(&copy);
    return false;
  }
  entry->data = copy;
  return true;
}

int libRPC_Params_Append(S_RPC_PARAMS* params, const char* name, const S_RPC_DATA* data) {
  if (!appendCopy(params, name, data)) return memoryFailure("libRPC_Params_Append");
  return 1;
}

int libRPC_Params_AppendMove(S_RPC_PARAMS* params, const char* name, S_RPC_DATA* data) {
  S_RPC_PARAM_INFO* entry = appendSlot(params, name);
  if (entry == nullptr) {
    // The caller's record is consumed on failure as well as on success.
    libRPC_Data_Release(data);
    return memoryFailure("libRPC_Params_AppendMove");
  }
  libRPC_Data_Move(&entry->data, data);
  return 1;
}

S_RPC_PARAM_INFO* libRPC_Params_Lookup(const S_RPC_PARAMS* params, const char* name) {
  for (int32_t i = 0; i < params->count; ++i) {
    // Returns the first case-sensitive exact match, scanning linearly.
    if (std::strcmp(params->items[i].name, name) == 0) return &params->items[i];
  }
  return nullptr;
}

int libRPC_Params_Find(const S_RPC_PARAMS* params, const char* name, S_RPC_PARAM_INFO* out) {
  const S_RPC_PARAM_INFO* entry = libRPC_Params_Lookup(params, name);
  // When no name matches, *out is left untouched.
  if (entry == nullptr) return -10009;
  *out = *entry;
  return 1;
}

void libRPC_Params_Release(S_RPC_PARAMS* params) {
  for (int32_t i = 0; i < params->count; ++i) libRPC_Data_Release(&params->items[i].data);
  std::free(params->items);
  // Leaves an empty list that can be appended to again.
  libRPC_Params_Init(params);
}

int libRPC_Params_Copy(S_RPC_PARAMS* to, const S_RPC_PARAMS* from) {
  if (to == from) return 1;
  libRPC_Params_Release(to);
  for (int32_t i = 0; i < from->count; ++i) {
    if (!appendCopy(to, from->items[i].name, &from->items[i].data)) {
      // A partly built copy is released, so on failure `to` ends up empty instead of half-copied.
      libRPC_Params_Release(to);
      return memoryFailure("libRPC_Params_Copy");
    }
  }
  return 1;
}
