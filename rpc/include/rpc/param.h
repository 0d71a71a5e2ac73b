// Staging and reading values: the parameter lists a caller hands to a method call and the
// values that come back. All failures are logged at level ERROR.
#pragma once

#include <cstdint>

#include "rpc/data.h"

// Text modes of the fixed-width setters.
inline constexpr int RPC_TEXT_NUMERIC = 0;  // RPC_TYPE_NUMTEXT: right-aligned, zero-filled
inline constexpr int RPC_TEXT_ALPHA = 1;    // RPC_TYPE_TEXT: left-aligned, blank-filled

// Each appends a value of its type under `name`: 1, -10080 when the name is already in
// the list, or -10901 when memory runs out (nothing is added then).
int libRPC_SetParamChar(S_RPC_PARAMS* params, const char* name, char value);
int libRPC_SetParamShort(S_RPC_PARAMS* params, const char* name, int16_t value);
int libRPC_SetParamInt(S_RPC_PARAMS* params, const char* name, int32_t value);
int libRPC_SetParamLong(S_RPC_PARAMS* params, const char* name, int64_t value);
int libRPC_SetParamDouble(S_RPC_PARAMS* params, const char* name, double value);
int libRPC_SetParamString(S_RPC_PARAMS* params, const char* name, const char* value);
int libRPC_SetParamVariant(S_RPC_PARAMS* params, const char* name, const void* bytes, int length);
// Fixed-width texts of `width` characters. Mode 0 prints numbers zero-filled ("%0*d",
// "%0*.*f"; a string is read as a number), mode 1 left-aligns the text blank-filled.
// -10006 when the value does not fit the width, -10005 for mode 2, and as above -10080 and
// -10901; nothing is added then.
int libRPC_SetParamIntText(S_RPC_PARAMS* params, const char* name, int32_t value, int width,
                           int mode);
int libRPC_SetParamDoubleText(S_RPC_PARAMS* params, const char* name, double value, int width,
                              int precision, int mode);
int libRPC_SetParamStringText(S_RPC_PARAMS* params, const char* name, const char* value, int width,
                              int mode);

// Reads the value of `name`; `status` receives 1 or the error code (-10009 when the name is
// absent, else the get-data code). Texts and bytes stay owned by the list.
char libRPC_GetParamChar(const S_RPC_PARAMS* params, const char* name, int* status);
int16_t libRPC_GetParamShort(const S_RPC_PARAMS* params, const char* name, int* status);
int32_t libRPC_GetParamInt(const S_RPC_PARAMS* params, const char* name, int* status);
double libRPC_GetParamDouble(const S_RPC_PARAMS* params, const char* name, int* status);
const char* libRPC_GetParamString(const S_RPC_PARAMS* params, const char* name, int* length,
                                  int* status);
const unsigned char* libRPC_GetParamVariant(const S_RPC_PARAMS* params, const char* name,
                                            int* length, int* status);

// Reads a record: 1 in `status` when it holds the type asked for; -10007 when it holds
// another type; -10008 when it is unset, of no known type, or inconsistent.
char libRPC_GetDataChar(const S_RPC_DATA* data, int* status);
int16_t libRPC_GetDataShort(const S_RPC_DATA* data, int* status);
int32_t libRPC_GetDataInt(const S_RPC_DATA* data, int* status);
double libRPC_GetDataDouble(const S_RPC_DATA* data, int* status);
// Types 6, 7, 8 and 17 whose count equals their size.
const char* libRPC_GetDataString(const S_RPC_DATA* data, int* length, int* status);
const unsigned char* libRPC_GetDataVariant(const S_RPC_DATA* data, int* length, int* status);
