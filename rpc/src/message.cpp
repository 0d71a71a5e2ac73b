// RPC messages.
//
//   message   := header body
//   header    := stx:u16(3) reserved:u32(0) version:u32 object:u8 type:u8
//                transactionId:u32 result:i32 bodyLength:u32
//   name      := n:u16 bytes[n]
//   value     := type:u8 payload
//   payload   := c:u8 | i16 | i32 | i64 | f64          (types 1 to 5)
//              | s:u32 bytes[s]                       (6, 7, 8, 9, 17)
//              | s:u32 (s / size) big-endian elements (18 to 21)
//              | nothing                              (0, 16, any other)
//   params    := c:u16 { name value }^c
//   bodies:  P/G name | P/S, P/R name value | M/C name params(in)
//            | M/R name value params(out) | E/F name params | others empty
#include "rpc/message.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "byteorder.h"
#include "rpc/errors.h"
#include "rpc/log.h"

using namespace rpc_wire;

namespace {

// Wire size of a name: a 2-byte length followed by its bytes with no NUL, so "speed" takes 7
// bytes.
size_t nameSize(const char* name) { return 2 + std::strlen(name); }

// Adds the 2-byte count and, for each entry, its name size and its packed value size; a null list
// counts as empty and gives just 2. The total must equal what writeParams writes, because allocate
// sizes the buffer from it.
size_t paramsSize(const S_RPC_PARAMS* params) {
  size_t total = 2;
  if (params == nullptr) return total;
  for (int32_t i = 0; i < params->count; ++i) {
    total += nameSize(params->items[i].name) +
             static_cast<size_t>(libRPC_Message_DataSize(&params->items[i].data));
  }
  return total;
}

unsigned char* writeName(unsigned char* p, const char* name) {
  const size_t n = std::strlen(name);
  // The length goes first, then the raw bytes, the layout that readName expects on the other side.
  put16(p, static_cast<uint16_t>(n));
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the wire counts a name, no NUL
  std::memcpy(p + 2, name, n);
  // Returns the position just past the name, so calls can be chained as in
  // writeParams(writeName(p, name), in).
  return p + 2 + n;
}

unsigned char* writeParams(unsigned char* p, const S_RPC_PARAMS* params) {
  // A null list is written as a count of 0, matching the 2 bytes paramsSize gives it.
  const int32_t count = params != nullptr ? params->count : 0;
  put16(p, static_cast<uint16_t>(count));
  p += 2;
  for (int32_t i = 0; i < count; ++i) {
    p = writeName(p, params->items[i].name);
    // PackData returns how many bytes it wrote, which moves p on to the next entry's name.
    p += libRPC_Message_PackData(p, &params->items[i].data);
  }
  return p;
}

// A buffer for a message with `body` bytes of body, its total length in `*length`; nullptr
// (length 0) after logging when memory runs out.
unsigned char* allocate(size_t body, int* length, const char* function, const char* name) {
  // Header and body share one block from malloc; callers release it with
  // libRPC_Message_FreeBuffer.
  auto* buffer = static_cast<unsigned char*>(std::malloc(RPC_HEADER_SIZE + body));
  if (buffer == nullptr) {
    *length = 0;
    const char* text = libRPC_ErrorText(RPC_ERR_MEMORY_ALLOC);
    // PackHeaderOnly passes no name, so it gets the shorter log line.
    if (name != nullptr) {
      liblog_WriteFlags(LIBLOG_ERROR, "%s::%s NAME=[%s]", function, text, name);
    } else {
      liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", function, text);
    }
    return nullptr;
  }
  *length = static_cast<int>(RPC_HEADER_SIZE + body);
  return buffer;
}

// Reads a name of at most 128 bytes. 0 when the bytes run out, -1 when it is too long.
int readName(Reader& r, char (&name)[RPC_NAME_MAX + 1]) {
  uint16_t n = 0;
  const unsigned char* bytes = nullptr;
  // Running out of bytes returns 0, which finish reports as a size mismatch; -1 below becomes a
  // protocol error instead.
  if (!r.u16(&n)) return 0;
  // Checking before copying keeps the write inside name, whose extra byte holds the terminating
  // NUL.
  if (n > RPC_NAME_MAX) return -1;
  if (!r.bytes(&bytes, n)) return 0;
  std::memcpy(name, bytes, n);
  name[n] = '\0';
  return 1;
}

// 1 when a value was read into `data`, 0 when the bytes do not hold one, -10901 when
// memory ran out.
int readValue(Reader& r, S_RPC_DATA* data) {
  // Decodes from the reader's current position with only the bytes that remain; the result is the
  // byte count used, or negative.
  const int used = libRPC_Message_UnpackData(r.here(), static_cast<int>(r.remaining()), data);
  // A memory failure is passed up as itself, so the caller does not report it as a malformed
  // buffer.
  if (used == RPC_ERR_MEMORY_ALLOC) return RPC_ERR_MEMORY_ALLOC;
  if (used < 0) return 0;
  // The reader moves on only after a successful decode.
  r.skip(static_cast<size_t>(used));
  return 1;
}

// Marks `name` seen; 1 when it was new, 0 when it was seen before, -10901 when memory ran out.
int markSeen(std::unordered_set<std::string>& seen, const char* name) {
  try {
    // insert reports true in second only when the name was not already in the set.
    return seen.insert(name).second ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return RPC_ERR_MEMORY_ALLOC;
  }
}

// Appends the received parameters; a name already in the list is logged and skipped. When
// memory runs out the list keeps the entries appended before, and -10901 is returned.
int readParams(Reader& r, S_RPC_PARAMS* params, const char* function) {
  uint16_t count = 0;
  if (!r.u16(&count)) return 0;
  // Long lists from a peer are checked for duplicates through a set, not pairwise.
  const bool useSet = count > 16;
  std::unordered_set<std::string> seen;
  if (useSet) {
    // The set is seeded with the names the list already holds, so a received name that repeats an
    // earlier entry is caught just as the Lookup path would catch it.
    for (int32_t k = 0; k < params->count; ++k) {
      if (markSeen(seen, params->items[k].name) == RPC_ERR_MEMORY_ALLOC) {
        return RPC_ERR_MEMORY_ALLOC;
      }
    }
  }
  for (uint16_t i = 0; i < count; ++i) {
    char name[RPC_NAME_MAX + 1];
    const int rc = readName(r, name);
    // Passes 0 (truncated) or -1 (too long) up unchanged for finish to tell apart.
    if (rc != 1) return rc;
    S_RPC_DATA data{};
    const int read = readValue(r, &data);
    if (read != 1) return read;
    // Both paths give 1 for a new name and 0 for a repeat; the Lookup comparison turns into 1 or 0
    // as an int.
    const int fresh = useSet ? markSeen(seen, name) : libRPC_Params_Lookup(params, name) == nullptr;
    if (fresh == RPC_ERR_MEMORY_ALLOC) {
      libRPC_Data_Release(&data);
      return RPC_ERR_MEMORY_ALLOC;
    }
    // A repeated name is not fatal: its value is dropped and reading goes on, so the rest of the
    // body is still consumed and the length check in finish can pass.
    if (fresh == 0) {
      liblog_WriteFlags(LIBLOG_ERROR, "%s::%s PARAM=[%s]", function,
                        libRPC_ErrorText(RPC_ERR_SCRIPT_DUP_PARAM), name);
      libRPC_Data_Release(&data);
      continue;
    }
    // AppendMove takes over the record's buffer, so data is not released after a successful
    // append.
    if (libRPC_Params_AppendMove(params, name, &data) != 1) return RPC_ERR_MEMORY_ALLOC;
  }
  return 1;
}

// Turns a decode result into the return code: -10901 for memory, -1 for an over-long name
// (protocol error), and any other failure, or a buffer not consumed to the byte, gives
// RPC_ERR_OTHER. For example, a 40-byte buffer whose body ends after 38 bytes fails with "Buffer
// size not matched".
int finish(const char* function, const char* kind, const char* name, Reader& r, int length,
           int decoded) {
  if (decoded == RPC_ERR_MEMORY_ALLOC) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s %s=[%s]", function,
                      libRPC_ErrorText(RPC_ERR_MEMORY_ALLOC), kind, name);
    return RPC_ERR_MEMORY_ALLOC;
  }
  if (decoded == -1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s name length exceeds %d bytes", function,
                      libRPC_ErrorText(RPC_ERR_PROTOCOL), RPC_NAME_MAX);
    return RPC_ERR_PROTOCOL;
  }
  // Trailing bytes are rejected even when every field decoded.
  if (decoded != 1 || r.position() != static_cast<size_t>(length)) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::Buffer size not matched ! %s=[%s]", function, kind, name);
    return RPC_ERR_OTHER;
  }
  return 1;
}

bool readHeader(Reader& r, S_RPC_MESSAGE_HEADER* header, const unsigned char* buffer, int length) {
  // Decodes the header from the start of the buffer, then moves the reader past it so body parsing
  // begins at the first body byte.
  if (libRPC_Message_UnpackHeader(header, buffer, length) != 1) return false;
  r.skip(RPC_HEADER_SIZE);
  return true;
}

}  // namespace

void libRPC_Message_PackHeader(unsigned char* out, char objectType, char messageType,
                               uint32_t transactionId, int32_t result, uint32_t bodyLength) {
  // Fixed offsets 0, 2, 6, 10, 11, 12, 16 and 20 give the header layout, ending at byte 23;
  // reserved is always written as 0.
  put16(out, RPC_STX);
  put32(out + 2, 0);
  put32(out + 6, RPC_MESSAGE_VERSION);
  put8(out + 10, static_cast<uint8_t>(objectType));
  put8(out + 11, static_cast<uint8_t>(messageType));
  put32(out + 12, transactionId);
  // result is written through an unsigned cast, and UnpackHeader casts it back, so negative error
  // codes survive the round trip.
  put32(out + 16, static_cast<uint32_t>(result));
  put32(out + 20, bodyLength);
}

int libRPC_Message_UnpackHeader(S_RPC_MESSAGE_HEADER* h, const unsigned char* p, int size) {
  // A null or short buffer is refused before any field of h is written.
  if (p == nullptr || size < RPC_HEADER_SIZE) return RPC_ERR_PROTOCOL;
  h->stx = get16(p);
  h->reserved = get32(p + 2);
  h->version = get32(p + 6);
  h->objectType = static_cast<char>(p[10]);
  h->messageType = static_cast<char>(p[11]);
  h->transactionId = get32(p + 12);
  h->result = static_cast<int32_t>(get32(p + 16));
  h->bodyLength = get32(p + 20);
  return 1;
}

// Size of the packed form: one type byte plus the payload; buffer types add a 4-byte length and
// their bytes, so a 10-byte string takes 15. It must match what PackData returns for the same
// record.
int libRPC_Message_DataSize(const S_RPC_DATA* data) {
  switch (data->type) {
    case RPC_TYPE_CHAR:
      return 1 + 1;
    case RPC_TYPE_SHORT:
      return 1 + 2;
    case RPC_TYPE_INT:
      return 1 + 4;
    case RPC_TYPE_LONG:
    case RPC_TYPE_DOUBLE:
      return 1 + 8;
    default:
      if (libRPC_Data_HasBuffer(data->type)) return 1 + 4 + data->size;
      // Types with no payload are just the type byte.
      return 1;
  }
}

int libRPC_Message_PackData(unsigned char* out, const S_RPC_DATA* data) {
  put8(out, static_cast<uint8_t>(data->type));
  unsigned char* p = out + 1;
  switch (data->type) {
    case RPC_TYPE_CHAR:
      put8(p, static_cast<uint8_t>(data->value.c));
      return 2;
    case RPC_TYPE_SHORT:
      put16(p, static_cast<uint16_t>(data->value.s));
      return 3;
    case RPC_TYPE_INT:
      put32(p, static_cast<uint32_t>(data->value.i));
      return 5;
    case RPC_TYPE_LONG:
      put64(p, static_cast<uint64_t>(data->value.l));
      return 9;
    case RPC_TYPE_DOUBLE:
      putDouble(p, data->value.d);
      return 9;
    default:
      break;
  }
  if (!libRPC_Data_HasBuffer(data->type)) return 1;
  const auto size = static_cast<uint32_t>(data->size);
  put32(p, size);
  p += 4;
  const char* source = data->value.p;
  const int element = libRPC_Data_ElementSize(data->type);
  // Zeros keep the written byte count equal to DataSize, so the body length in the header stays
  // right.
  if (source == nullptr) {
    std::memset(p, 0, size);  // declared but never given a value
  } else if (element == 1) {
    std::memcpy(p, source, size);
  } else {
    // Array elements are held in host order and sent one by one, big-endian.
    for (uint32_t i = 0; i + static_cast<uint32_t>(element) <= size;
         i += static_cast<uint32_t>(element)) {
      if (element == 2) {
        uint16_t v;
        // Copying through memcpy reads the host-order value without relying on the source's
        // alignment.
        std::memcpy(&v, source + i, 2);
        put16(p + i, v);
      } else if (element == 4) {
        uint32_t v;
        std::memcpy(&v, source + i, 4);
        put32(p + i, v);
      } else {
        uint64_t v;
        std::memcpy(&v, source + i, 8);
        put64(p + i, v);
      }
    }
  }
  return static_cast<int>(1 + 4 + size);
}

int libRPC_Message_UnpackData(const unsigned char* in, int available, S_RPC_DATA* data) {
  // A negative size is treated as zero, so the first read fails and -1 is returned.
  Reader r(in, available > 0 ? static_cast<size_t>(available) : 0);
  uint8_t type = 0;
  if (!r.u8(&type)) return -1;
  uint8_t c = 0;
  uint16_t s = 0;
  uint32_t i = 0;
  uint64_t l = 0;
  switch (type) {
    case RPC_TYPE_CHAR:
      if (!r.u8(&c)) return -1;
      libRPC_Data_SetChar(data, static_cast<char>(c));
      return 2;
    case RPC_TYPE_SHORT:
      if (!r.u16(&s)) return -1;
      libRPC_Data_SetShort(data, static_cast<int16_t>(s));
      return 3;
    case RPC_TYPE_INT:
      if (!r.u32(&i)) return -1;
      libRPC_Data_SetInt(data, static_cast<int32_t>(i));
      return 5;
    case RPC_TYPE_LONG:
      if (!r.u64(&l)) return -1;
      libRPC_Data_SetLong(data, static_cast<int64_t>(l));
      return 9;
    case RPC_TYPE_DOUBLE:
      if (!r.u64(&l)) return -1;
      // The u64 read only confirms that 8 bytes are there; the value itself is decoded from in + 1
      // by getDouble.
      libRPC_Data_SetDouble(data, getDouble(in + 1));
      return 9;
    default:
      break;
  }
  // For a type with no payload, the record is emptied and keeps only its type, and 1 byte is used.
  if (!libRPC_Data_HasBuffer(type)) {
    libRPC_Data_Release(data);
    data->type = type;
    return 1;
  }
  uint32_t size = 0;
  const unsigned char* bytes = nullptr;
  const int element = libRPC_Data_ElementSize(type);
  // Refuses a size over RPC_MAX_BODY_LENGTH, one that is not a whole number of elements, or one
  // larger than what remains; an INT array declaring 6 bytes fails because 6 is not a multiple of
  // 4.
  if (!r.u32(&size) || size > static_cast<uint32_t>(RPC_MAX_BODY_LENGTH) ||
      size % static_cast<uint32_t>(element) != 0 || !r.bytes(&bytes, size)) {
    return -1;
  }
  const auto n = static_cast<int32_t>(size);
  // A variant keeps count 0 and other buffer types keep their element count, which is what
  // GetDataVariant and GetDataString check for.
  const int32_t count = type == RPC_TYPE_VARIANT ? 0 : n / element;
  // One-byte elements are copied straight in; wider ones get an empty buffer that the loop below
  // fills in host order.
  if (libRPC_Data_SetBuffer(data, type, element == 1 ? bytes : nullptr, n, count) != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_Message_UnpackData",
                      libRPC_ErrorText(RPC_ERR_MEMORY_ALLOC));
    return RPC_ERR_MEMORY_ALLOC;
  }
  if (element > 1) {
    char* target = data->value.p;
    for (int32_t k = 0; k < n; k += element) {
      if (element == 2) {
        const uint16_t v = get16(bytes + k);
        std::memcpy(target + k, &v, 2);
      } else if (element == 4) {
        const uint32_t v = get32(bytes + k);
        std::memcpy(target + k, &v, 4);
      } else {
        const uint64_t v = get64(bytes + k);
        std::memcpy(target + k, &v, 8);
      }
    }
  }
  // Bytes used: type, 4-byte length and the payload.
  return static_cast<int>(1 + 4 + size);
}

unsigned char* libRPC_Message_PackHeaderOnly(char objectType, char messageType,
                                             uint32_t transactionId, int32_t result, int* length) {
  // A message with only a header and a body length of 0.
  unsigned char* buffer = allocate(0, length, "libRPC_Message_PackHeaderOnly", nullptr);
  if (buffer == nullptr) return nullptr;
  libRPC_Message_PackHeader(buffer, objectType, messageType, transactionId, result, 0);
  return buffer;
}

unsigned char* libRPC_Message_PackProperty(char messageType, const char* name,
                                           const S_RPC_DATA* value, uint32_t transactionId,
                                           int32_t result, int* length) {
  // GET carries only a name, SET and RESPONSE a name and a value; any other type is sent with an
  // empty body.
  const bool hasName =
      messageType == RPC_MSG_GET || messageType == RPC_MSG_SET || messageType == RPC_MSG_RESPONSE;
  const bool hasValue = messageType == RPC_MSG_SET || messageType == RPC_MSG_RESPONSE;
  S_RPC_DATA unset{};
  // A null value is packed as a zero-initialized record, so DataSize and PackData still have a
  // record to read.
  if (value == nullptr) value = &unset;
  size_t body = 0;
  if (hasName) body += nameSize(name);
  if (hasValue) body += static_cast<size_t>(libRPC_Message_DataSize(value));
  unsigned char* buffer = allocate(body, length, "libRPC_Message_PackProperty", name);
  if (buffer == nullptr) return nullptr;
  libRPC_Message_PackHeader(buffer, RPC_OBJ_PROPERTY, messageType, transactionId, result,
                            static_cast<uint32_t>(body));
  unsigned char* p = buffer + RPC_HEADER_SIZE;
  if (hasName) p = writeName(p, name);
  // PackData writes exactly the DataSize bytes counted into body, filling the buffer to its end.
  if (hasValue) libRPC_Message_PackData(p, value);
  return buffer;
}

unsigned char* libRPC_Message_PackMethod(char messageType, const char* name,
                                         const S_RPC_DATA* returnData, const S_RPC_PARAMS* in,
                                         const S_RPC_PARAMS* out, uint32_t transactionId,
                                         int32_t result, int* length) {
  S_RPC_DATA unset{};
  if (returnData == nullptr) returnData = &unset;
  size_t body = 0;
  // CALL carries the name and the in-list, RESPONSE the name, the return value and the out-list;
  // any other type keeps a body of 0.
  if (messageType == RPC_MSG_CALL) {
    body = nameSize(name) + paramsSize(in);
  } else if (messageType == RPC_MSG_RESPONSE) {
    body =
        nameSize(name) + static_cast<size_t>(libRPC_Message_DataSize(returnData)) + paramsSize(out);
  }
  unsigned char* buffer = allocate(body, length, "libRPC_Message_PackMethod", name);
  if (buffer == nullptr) return nullptr;
  libRPC_Message_PackHeader(buffer, RPC_OBJ_METHOD, messageType, transactionId, result,
                            static_cast<uint32_t>(body));
  unsigned char* p = buffer + RPC_HEADER_SIZE;
  if (messageType == RPC_MSG_CALL) {
    writeParams(writeName(p, name), in);
  } else if (messageType == RPC_MSG_RESPONSE) {
    p = writeName(p, name);
    p += libRPC_Message_PackData(p, returnData);
    writeParams(p, out);
  }
  return buffer;
}

unsigned char* libRPC_Message_PackEvent(char messageType, const char* name,
                                        const S_RPC_PARAMS* params, uint32_t transactionId,
                                        int32_t result, int* length) {
  // Only FIRE has a body; every other event type is header-only.
  const size_t body = messageType == RPC_MSG_FIRE ? nameSize(name) + paramsSize(params) : 0;
  unsigned char* buffer = allocate(body, length, "libRPC_Message_PackEvent", name);
  if (buffer == nullptr) return nullptr;
  libRPC_Message_PackHeader(buffer, RPC_OBJ_EVENT, messageType, transactionId, result,
                            static_cast<uint32_t>(body));
  if (messageType == RPC_MSG_FIRE) writeParams(writeName(buffer + RPC_HEADER_SIZE, name), params);
  return buffer;
}

// Releases a buffer from the Pack functions, which all allocate with malloc.
void libRPC_Message_FreeBuffer(unsigned char* buffer) { std::free(buffer); }

int libRPC_Message_UnpackProperty(const unsigned char* lpBuffer, int length,
                                  S_RPC_MESSAGE_HEADER* header, char (&name)[RPC_NAME_MAX + 1],
                                  S_RPC_DATA* value) {
  constexpr const char* kFunction = "libRPC_Message_UnpackProperty";
  // Cleared first, so the log lines in finish show an empty name when the header or the name fails
  // to decode.
  name[0] = '\0';
  Reader r(lpBuffer, length > 0 ? static_cast<size_t>(length) : 0);
  // A header that cannot be read leaves decoded at 0, which finish reports as a size mismatch.
  int decoded = readHeader(r, header, lpBuffer, length) ? 1 : 0;
  const char type = header->messageType;
  if (decoded == 1 && (type == RPC_MSG_GET || type == RPC_MSG_SET || type == RPC_MSG_RESPONSE)) {
    decoded = readName(r, name);
  }
  if (decoded == 1 && (type == RPC_MSG_SET || type == RPC_MSG_RESPONSE)) {
    // The value is decoded into the caller's record only after the name was read.
    decoded = readValue(r, value);
  }
  return finish(kFunction, "PROPERTY", name, r, length, decoded);
}

int libRPC_Message_UnpackMethod(const unsigned char* lpBuffer, int length,
                                S_RPC_MESSAGE_HEADER* header, char (&name)[RPC_NAME_MAX + 1],
                                S_RPC_DATA* returnData, S_RPC_PARAMS* in, S_RPC_PARAMS* out) {
  constexpr const char* kFunction = "libRPC_Message_UnpackMethod";
  name[0] = '\0';
  Reader r(lpBuffer, length > 0 ? static_cast<size_t>(length) : 0);
  int decoded = readHeader(r, header, lpBuffer, length) ? 1 : 0;
  const char type = header->messageType;
  if (decoded == 1 && (type == RPC_MSG_CALL || type == RPC_MSG_RESPONSE)) {
    decoded = readName(r, name);
    // A CALL body holds only the in-list; a RESPONSE holds the return value before the out-list,
    // in the order PackMethod writes them.
    if (decoded == 1 && type == RPC_MSG_CALL) decoded = readParams(r, in, kFunction);
    if (decoded == 1 && type == RPC_MSG_RESPONSE) {
      decoded = readValue(r, returnData);
      if (decoded == 1) decoded = readParams(r, out, kFunction);
    }
  }
  return finish(kFunction, "METHOD", name, r, length, decoded);
}

int libRPC_Message_UnpackEvent(const unsigned char* lpBuffer, int length,
                               S_RPC_MESSAGE_HEADER* header, char (&name)[RPC_NAME_MAX + 1],
                               S_RPC_PARAMS* params) {
  constexpr const char* kFunction = "libRPC_Message_UnpackEvent";
  name[0] = '\0';
  Reader r(lpBuffer, length > 0 ? static_cast<size_t>(length) : 0);
  int decoded = readHeader(r, header, lpBuffer, length) ? 1 : 0;
  if (decoded == 1 && header->messageType == RPC_MSG_FIRE) {
    decoded = readName(r, name);
    // Received parameters are appended to params, keeping entries it already holds.
    if (decoded == 1) decoded = readParams(r, params, kFunction);
  }
  return finish(kFunction, "EVENT", name, r, length, decoded);
}
