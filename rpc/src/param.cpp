/*
 * Builds named parameter lists and reads typed values back out of them. Every setter wraps its
 * value in an S_RPC_DATA and hands it to appendUnique, which refuses a name already in the list
 * and logs each failure with the parameter's name; the text setters first format a number or
 * string into a fixed-width field. Each data getter checks the record's type and size, returns
 * zero or nullptr on failure and writes the result code to an optional status. The param getters
 * look the name up with findParam and then call the matching data getter through getParam.
 */
#include "rpc/param.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "rpc/errors.h"
#include "rpc/log.h"

namespace {

constexpr const char* kSetParam = "libRPC_SetParam";

// The known types are CHAR to VARIANT, VOID and the CHAR_ARRAY to DOUBLE_ARRAY range; the getters
// use this to tell a record that was never set from one of another type.
bool isKnownType(int type) {
  return (type >= RPC_TYPE_CHAR && type <= RPC_TYPE_VARIANT) || type == RPC_TYPE_VOID ||
         (type >= RPC_TYPE_CHAR_ARRAY && type <= RPC_TYPE_DOUBLE_ARRAY);
}

// Logs and returns the code, so callers can write return fail(...).
int fail(const char* function, int code, const char* name) {
  liblog_WriteFlags(LIBLOG_ERROR, "%s::%s PARAM=[%s]", function, libRPC_ErrorText(code), name);
  return code;
}

// Appends `data` (moved) unless the name is taken. `set` is the result of giving `data`
// its value: when memory ran out there, nothing is appended either.
int appendUnique(S_RPC_PARAMS* params, const char* name, S_RPC_DATA* data, int set = 1) {
  // When giving data its value failed, the call is reported as a memory failure and the list is
  // left as it was.
  if (set != 1) return fail(kSetParam, RPC_ERR_MEMORY_ALLOC, name);
  if (libRPC_Params_Lookup(params, name) != nullptr) {
    // The record was not moved into the list, so it is released here; the first value stored under
    // the name stays.
    libRPC_Data_Release(data);
    return fail(kSetParam, RPC_ERR_SCRIPT_DUP_PARAM, name);
  }
  if (libRPC_Params_AppendMove(params, name, data) != 1) {
    return fail(kSetParam, RPC_ERR_MEMORY_ALLOC, name);
  }
  return 1;
}

// Appends a fixed-width text built from `numeric` (mode 0) or `alpha` (mode 1).
int appendText(S_RPC_PARAMS* params, const char* name, int width, int mode,
               const std::string& numeric, const std::string& alpha) {
  if (mode != RPC_TEXT_NUMERIC && mode != RPC_TEXT_ALPHA)
    return fail(kSetParam, RPC_ERR_PARAM_SET, name);
  // A negative width is treated as 0, so only empty text fits in it.
  if (width < 0) width = 0;
  std::string field;
  if (mode == RPC_TEXT_NUMERIC) {
    // For example, 42 at width 5 is "00042"; 12345 at width 3 stays "12345", which is too long and
    // is refused rather than cut.
    if (numeric.size() > static_cast<size_t>(width))
      return fail(kSetParam, RPC_ERR_DATA_TRUNCATED, name);
    field = numeric;
  } else {
    if (alpha.size() > static_cast<size_t>(width))
      return fail(kSetParam, RPC_ERR_DATA_TRUNCATED, name);
    field = alpha;
    // Alpha text is padded on the right with spaces: "42" at width 5 becomes "42   ".
    field.resize(static_cast<size_t>(width), ' ');
  }
  S_RPC_DATA data{};
  const int set =
      libRPC_Data_SetBuffer(&data, mode == RPC_TEXT_NUMERIC ? RPC_TYPE_NUMTEXT : RPC_TYPE_TEXT,
                            field.data(), width, width);
  return appendUnique(params, name, &data, set);
}

// printf into a string of the exact length.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list again;
  va_copy(again, args);
  // The first call only measures; the copy again is needed because args is used up by it.
  const int n = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  // A negative result from a format error gives an empty string.
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  // The extra byte gives vsnprintf room for its NUL, which falls on the string's own terminator.
  std::vsnprintf(out.data(), out.size() + 1, pattern, again);
  va_end(again);
  return out;
}

int dataFail(const char* function, int code, int* status) {
  liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", function, libRPC_ErrorText(code));
  if (status != nullptr) *status = code;
  return code;
}

// Checks a scalar record; 1 when it is `type` with `size` bytes.
int checkScalar(const char* function, const S_RPC_DATA* data, int type, int size, int* status) {
  if (data->type == type && data->size == size) {
    if (status != nullptr) *status = 1;
    return 1;
  }
  // A record of the right type but wrong size, an unset record, or one of unknown type reports
  // DATA_NOT_SET; a record of another known type reports TYPE_MISMATCH.
  const bool unset = data->type == RPC_TYPE_NONE || !isKnownType(data->type) || data->type == type;
  return dataFail(function, unset ? RPC_ERR_DATA_NOT_SET : RPC_ERR_DATA_TYPE_MISMATCH, status);
}

const S_RPC_DATA* findParam(const char* function, const S_RPC_PARAMS* params, const char* name,
                            int* status) {
  const S_RPC_PARAM_INFO* entry = libRPC_Params_Lookup(params, name);
  // status is written only when the name is missing; a found entry leaves it for the reader to
  // set.
  if (entry == nullptr) *status = fail(function, RPC_ERR_PARAM_NOT_FOUND, name);
  return entry != nullptr ? &entry->data : nullptr;
}

}  // namespace

int libRPC_SetParamChar(S_RPC_PARAMS* params, const char* name, char value) {
  S_RPC_DATA d{};
  libRPC_Data_SetChar(&d, value);
  return appendUnique(params, name, &d);
}
int libRPC_SetParamShort(S_RPC_PARAMS* params, const char* name, int16_t value) {
  S_RPC_DATA d{};
  libRPC_Data_SetShort(&d, value);
  return appendUnique(params, name, &d);
}
int libRPC_SetParamInt(S_RPC_PARAMS* params, const char* name, int32_t value) {
  S_RPC_DATA d{};
  libRPC_Data_SetInt(&d, value);
  return appendUnique(params, name, &d);
}
int libRPC_SetParamLong(S_RPC_PARAMS* params, const char* name, int64_t value) {
  S_RPC_DATA d{};
  libRPC_Data_SetLong(&d, value);
  return appendUnique(params, name, &d);
}
int libRPC_SetParamDouble(S_RPC_PARAMS* params, const char* name, double value) {
  S_RPC_DATA d{};
  libRPC_Data_SetDouble(&d, value);
  return appendUnique(params, name, &d);
}
int libRPC_SetParamString(S_RPC_PARAMS* params, const char* name, const char* value) {
  S_RPC_DATA d{};
  // A null text is stored as an empty string.
  const int set = libRPC_Data_SetString(&d, value != nullptr ? value : "");
  return appendUnique(params, name, &d, set);
}
int libRPC_SetParamVariant(S_RPC_PARAMS* params, const char* name, const void* bytes, int length) {
  S_RPC_DATA d{};
  // A variant keeps a count of 0, the mark GetDataVariant checks for.
  const int set = libRPC_Data_SetBuffer(&d, RPC_TYPE_VARIANT, bytes, length, 0);
  return appendUnique(params, name, &d, set);
}

// The texts are built in strings; when memory runs out for them nothing is added.
int libRPC_SetParamIntText(S_RPC_PARAMS* params, const char* name, int32_t value, int width,
                           int mode) {
  try {
    // Both texts are built up front and the mode picks one; a bad_alloc thrown while building them
    // is caught here.
    return appendText(params, name, width, mode, format("%0*d", width, value), format("%d", value));
  } catch (const std::bad_alloc&) {
    return fail(kSetParam, RPC_ERR_MEMORY_ALLOC, name);
  }
}

int libRPC_SetParamDoubleText(S_RPC_PARAMS* params, const char* name, double value, int width,
                              int precision, int mode) {
  try {
    return appendText(params, name, width, mode, format("%0*.*f", width, precision, value),
                      format("%.*f", precision, value));
  } catch (const std::bad_alloc&) {
    return fail(kSetParam, RPC_ERR_MEMORY_ALLOC, name);
  }
}

int libRPC_SetParamStringText(S_RPC_PARAMS* params, const char* name, const char* value, int width,
                              int mode) {
  if (value == nullptr) value = "";
  try {
    // The numeric form parses the text with atof and rounds to a whole number: "12.6" at width 4
    // gives "0013", and text that is no number gives zeros; the alpha form uses the text as given.
    return appendText(params, name, width, mode, format("%0*.0f", width, std::atof(value)), value);
  } catch (const std::bad_alloc&) {
    return fail(kSetParam, RPC_ERR_MEMORY_ALLOC, name);
  }
}

char libRPC_GetDataChar(const S_RPC_DATA* data, int* status) {
  return checkScalar("libRPC_GetDataChar", data, RPC_TYPE_CHAR, 1, status) == 1 ? data->value.c
                                                                                : char{0};
}
int16_t libRPC_GetDataShort(const S_RPC_DATA* data, int* status) {
  return checkScalar("libRPC_GetDataShort", data, RPC_TYPE_SHORT, 2, status) == 1 ? data->value.s
                                                                                  : int16_t{0};
}
int32_t libRPC_GetDataInt(const S_RPC_DATA* data, int* status) {
  return checkScalar("libRPC_GetDataInt", data, RPC_TYPE_INT, 4, status) == 1 ? data->value.i : 0;
}
double libRPC_GetDataDouble(const S_RPC_DATA* data, int* status) {
  return checkScalar("libRPC_GetDataDouble", data, RPC_TYPE_DOUBLE, 8, status) == 1 ? data->value.d
                                                                                    : 0.0;
}

const char* libRPC_GetDataString(const S_RPC_DATA* data, int* length, int* status) {
  if (length != nullptr) *length = 0;
  const int t = data->type;
  const bool text = t == RPC_TYPE_NUMTEXT || t == RPC_TYPE_TEXT || t == RPC_TYPE_STRING ||
                    t == RPC_TYPE_CHAR_ARRAY;
  // A text record is accepted only when count equals size and a buffer is present.
  if (text && data->count == data->size && data->value.p != nullptr) {
    if (length != nullptr) *length = data->size;
    if (status != nullptr) *status = 1;
    return data->value.p;
  }
  const bool unset = t == RPC_TYPE_NONE || !isKnownType(t) || text;
  dataFail("libRPC_GetDataString", unset ? RPC_ERR_DATA_NOT_SET : RPC_ERR_DATA_TYPE_MISMATCH,
           status);
  return nullptr;
}

const unsigned char* libRPC_GetDataVariant(const S_RPC_DATA* data, int* length, int* status) {
  if (length != nullptr) *length = 0;
  const int t = data->type;
  // A variant is accepted only with a count of 0 and a buffer present.
  if (t == RPC_TYPE_VARIANT && data->count == 0 && data->value.p != nullptr) {
    if (length != nullptr) *length = data->size;
    if (status != nullptr) *status = 1;
    return reinterpret_cast<const unsigned char*>(data->value.p);
  }
  const bool unset = t == RPC_TYPE_NONE || !isKnownType(t) || t == RPC_TYPE_VARIANT;
  dataFail("libRPC_GetDataVariant", unset ? RPC_ERR_DATA_NOT_SET : RPC_ERR_DATA_TYPE_MISMATCH,
           status);
  return nullptr;
}

// Looks `name` up and reads it with `get`; a failure of either step is logged with the
// parameter's name.
template <typename T, typename Get>
T getParam(const char* function, const S_RPC_PARAMS* params, const char* name, int* status,
           Get get) {
  // rc starts at 0 and is set by findParam when the name is missing, or by get when it is found.
  int rc = 0;
  const S_RPC_DATA* d = findParam(function, params, name, &rc);
  T value{};
  if (d != nullptr) {
    value = get(d, &rc);
    // A read failure is logged a second time, now with the parameter's name.
    if (rc != 1) fail(function, rc, name);
  }
  if (status != nullptr) *status = rc;
  return value;
}

char libRPC_GetParamChar(const S_RPC_PARAMS* params, const char* name, int* status) {
  return getParam<char>("libRPC_GetParamChar", params, name, status, libRPC_GetDataChar);
}
int16_t libRPC_GetParamShort(const S_RPC_PARAMS* params, const char* name, int* status) {
  return getParam<int16_t>("libRPC_GetParamShort", params, name, status, libRPC_GetDataShort);
}
int32_t libRPC_GetParamInt(const S_RPC_PARAMS* params, const char* name, int* status) {
  return getParam<int32_t>("libRPC_GetParamInt", params, name, status, libRPC_GetDataInt);
}
double libRPC_GetParamDouble(const S_RPC_PARAMS* params, const char* name, int* status) {
  return getParam<double>("libRPC_GetParamDouble", params, name, status, libRPC_GetDataDouble);
}
const char* libRPC_GetParamString(const S_RPC_PARAMS* params, const char* name, int* length,
                                  int* status) {
  // Zeroed first, so a missing name leaves length at 0, since get is never called then.
  if (length != nullptr) *length = 0;
  return getParam<const char*>(
      "libRPC_GetParamString", params, name, status,
      [length](const S_RPC_DATA* d, int* rc) { return libRPC_GetDataString(d, length, rc); });
}
const unsigned char* libRPC_GetParamVariant(const S_RPC_PARAMS* params, const char* name,
                                            int* length, int* status) {
  if (length != nullptr) *length = 0;
  return getParam<const unsigned char*>(
      "libRPC_GetParamVariant", params, name, status,
      [length](const S_RPC_DATA* d, int* rc) { return libRPC_GetDataVariant(d, length, rc); });
}
