// The RPC wire messages: a 24-byte header and a body whose layout depends on the object
// type (property, method, event, heartbeat) and the message type.
//
// Packing functions return a new buffer (free it with libRPC_Message_FreeBuffer) and its
// total length, or nullptr and length 0 after logging when memory runs out. Unpacking
// functions decode into caller-provided outputs and return 1, -10999 when the bytes
// consumed differ from the message length (what was decoded stays in the outputs), -10019
// when a name is longer than 128 bytes, or -10901 after logging when memory runs out (the
// lists keep the entries decoded before, each complete; a value record is left released).
#pragma once

#include <cstdint>

#include "rpc/data.h"

inline constexpr int RPC_HEADER_SIZE = 24;
inline constexpr uint16_t RPC_STX = 3;
inline constexpr uint32_t RPC_MESSAGE_VERSION = 1001000;  // 1.1.0

// Object types.
inline constexpr char RPC_OBJ_PROPERTY = 'P';
inline constexpr char RPC_OBJ_METHOD = 'M';
inline constexpr char RPC_OBJ_EVENT = 'E';
inline constexpr char RPC_OBJ_HEARTBEAT = 'H';
// Message types.
inline constexpr char RPC_MSG_GET = 'G';
inline constexpr char RPC_MSG_SET = 'S';
inline constexpr char RPC_MSG_RESPONSE = 'R';  // property get response, method return
inline constexpr char RPC_MSG_ACK = 'A';       // property set response, event acknowledgement
inline constexpr char RPC_MSG_CALL = 'C';
inline constexpr char RPC_MSG_FIRE = 'F';
inline constexpr char RPC_MSG_HEARTBEAT = 'H';

// The header in host order.
struct S_RPC_MESSAGE_HEADER {
  uint16_t stx;
  uint32_t reserved;
  uint32_t version;
  char objectType;
  char messageType;
  uint32_t transactionId;
  int32_t result;
  uint32_t bodyLength;
};

// Writes a header (stx 3, reserved 0, version 1.1.0) into the first 24 bytes of `out`.
void libRPC_Message_PackHeader(unsigned char* out, char objectType, char messageType,
                               uint32_t transactionId, int32_t result, uint32_t bodyLength);
// Reads the header from `lpBuffer`; 1, or -10019 when fewer than 24 bytes are given.
int libRPC_Message_UnpackHeader(S_RPC_MESSAGE_HEADER* psOutHeader, const unsigned char* lpBuffer,
                                int iBufferSize);

// A message without body: heartbeat, set response, event acknowledgement.
unsigned char* libRPC_Message_PackHeaderOnly(char objectType, char messageType,
                                             uint32_t transactionId, int32_t result, int* length);
// P/G (name), P/S and P/R (name, value); P/A header only.
unsigned char* libRPC_Message_PackProperty(char messageType, const char* name,
                                           const S_RPC_DATA* value, uint32_t transactionId,
                                           int32_t result, int* length);
// M/C (name, in list) or M/R (name, return value, out list).
unsigned char* libRPC_Message_PackMethod(char messageType, const char* name,
                                         const S_RPC_DATA* returnData, const S_RPC_PARAMS* in,
                                         const S_RPC_PARAMS* out, uint32_t transactionId,
                                         int32_t result, int* length);
// E/F (name, parameter list); E/A header only.
unsigned char* libRPC_Message_PackEvent(char messageType, const char* name,
                                        const S_RPC_PARAMS* params, uint32_t transactionId,
                                        int32_t result, int* length);
void libRPC_Message_FreeBuffer(unsigned char* buffer);

// Decoding. `name` receives the member name (empty for bodies without one); lists are
// appended to (pass initialised lists); value records are replaced.
int libRPC_Message_UnpackProperty(const unsigned char* lpBuffer, int length,
                                  S_RPC_MESSAGE_HEADER* header, char (&name)[RPC_NAME_MAX + 1],
                                  S_RPC_DATA* value);
int libRPC_Message_UnpackMethod(const unsigned char* lpBuffer, int length,
                                S_RPC_MESSAGE_HEADER* header, char (&name)[RPC_NAME_MAX + 1],
                                S_RPC_DATA* returnData, S_RPC_PARAMS* in, S_RPC_PARAMS* out);
int libRPC_Message_UnpackEvent(const unsigned char* lpBuffer, int length,
                               S_RPC_MESSAGE_HEADER* header, char (&name)[RPC_NAME_MAX + 1],
                               S_RPC_PARAMS* params);

// One value: encoded length, encoding into `out` (returns the bytes written), decoding from
// at most `available` bytes (returns the bytes read, -1 when they do not hold a value, or
// -10901 after logging when memory runs out, with the record left released).
int libRPC_Message_DataSize(const S_RPC_DATA* data);
int libRPC_Message_PackData(unsigned char* out, const S_RPC_DATA* data);
int libRPC_Message_UnpackData(const unsigned char* in, int available, S_RPC_DATA* data);
