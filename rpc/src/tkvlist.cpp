// TKVList and its packed form.
//
// Packed form (all integers big-endian):
//   block     := header element*
//   header    := 0:u16 version:u32 total:u32 count:u16     (formats 0 and 2; 12 bytes)
//              | total:u16 count:u16                       (format 1; 4 bytes)
//   element   := wire:u8 0:u8 k:u8 key[k] 0:u8 value
//   value     := n:u8 bytes[n]                             (wire 0: string of <= 255 bytes)
//              | n:u32 bytes[n]                            (wire 101: longer string, 2: binary)
//              | n:u32 block                               (wire 3: nested list, same format)
//              | 4:u8 i32 | 8:u8 i64 | 8:u8 f64 | 0:u8      (wire 1, 6, 7, 4)
// `total` counts the whole block, header included.
//
// Each element is one allocation holding the element, its key and its string or binary
// bytes, so building a large list costs one allocation per element.
#include "rpc/tkvlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "byteorder.h"
#include "rpc/errors.h"
#include "rpc/log.h"

using namespace rpc_wire;

namespace {

// Prefix for every log line this file writes, as "libTKVList::<function>-<text>".
constexpr const char* kModule = "libTKVList";
// Header size of formats 0 and 2: marker u16, version u32, total u32 and count u16, so 2+4+4+2 =
// 12 bytes.
constexpr size_t kVersionedHeader = 12;
// Header size of format 1: total u16 and count u16. Because `total` is only 16 bits here,
// libTKVList_Pack refuses short blocks over 65535 bytes.
constexpr size_t kShortHeader = 4;

// Logs that `function` ran out of memory (for the element of `key`, when given).
int memoryFailure(const char* function, const char* key) {
  // The returned code is what every libTKVList_Add* function hands back on failure, in place of
  // the 1 it returns on success.
  const char* text = libRPC_ErrorText(RPC_ERR_MEMORY_ALLOC);
  if (key != nullptr) {
    // `%.32s` caps the logged key at 32 characters, so a very long key cannot flood the log line.
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-%s key=[%.32s]", kModule, function, text, key);
  } else {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-%s", kModule, function, text);
  }
  return RPC_ERR_MEMORY_ALLOC;
}

// A new element, not yet linked; nullptr when memory runs out.
TKVElement* newElement(int type, const char* key, size_t keyLength, size_t payload) {
  // One block holds the element header, then the key and its terminating zero, then `payload`
  // bytes and one more zero. That last zero lets a string value be read as a C string. For key
  // "name" and a 5-byte string this is sizeof(TKVElement) + 5 + 6 bytes.
  void* memory = std::malloc(sizeof(TKVElement) + keyLength + 1 + payload + 1);
  if (memory == nullptr) return nullptr;
  auto* element = static_cast<TKVElement*>(memory);
  // Only the header is zeroed, which leaves next, prev, length and the value union at zero. The
  // key and payload bytes are written by the caller or just below.
  std::memset(element, 0, sizeof *element);
  element->type = type;
  // The key starts right after the header inside the same allocation, so freeing the element also
  // frees its key.
  element->key = reinterpret_cast<char*>(element + 1);
  std::memcpy(element->key, key, keyLength);
  element->key[keyLength] = '\0';
  if (type == TKVTypeString || type == TKVTypeBinary) {
    // String and binary bytes sit right after the key's zero byte. Other types leave `value` as
    // the zeroed union, and the caller fills it in.
    element->value.s = element->key + keyLength + 1;
    element->value.s[payload] = '\0';
  }
  return element;
}

void append(TKVList* list, TKVElement* element) {
  // This is a plain tail insert, so elements keep the order in which they were added. That order
  // is also the order in which they are packed and printed.
  element->prev = list->tail;
  element->next = nullptr;
  if (list->tail != nullptr) {
    list->tail->next = element;
  } else {
    list->head = element;
  }
  list->tail = element;
  ++list->count;
}

// Appends an element whose value is `n` bytes copied from `bytes` (string or binary).
// nullptr, with the list unchanged, when memory runs out; so for appendValue.
TKVElement* appendBytes(TKVList* list, int type, const char* key, size_t keyLength,
                        const void* bytes, size_t n) {
  // When `n` is 0 there is nothing to copy, and `bytes` is not touched at all, so it may be null.
  // The value then holds just the terminating zero.
  TKVElement* e = newElement(type, key, keyLength, n);
  if (e == nullptr) return nullptr;
  if (n > 0) std::memcpy(e->value.bin, bytes, n);
  e->length = static_cast<int32_t>(n);
  append(list, e);
  return e;
}

// Appends an element whose value the caller then sets in place.
TKVElement* appendValue(TKVList* list, int type, const char* key, size_t keyLength,
                        int32_t length) {
  // No payload is reserved, so int, int64, double, empty and list values live only in the
  // element's union. `length` records the packed byte count: 4, 8, 0, or -1 for a list.
  TKVElement* e = newElement(type, key, keyLength, 0);
  if (e == nullptr) return nullptr;
  e->length = length;
  append(list, e);
  return e;
}

// Removes `element` from the links without freeing it, so the caller then owns it.
void unlink(TKVList* list, TKVElement* element) {
  (element->prev != nullptr ? element->prev->next : list->head) = element->next;
  (element->next != nullptr ? element->next->prev : list->tail) = element->prev;
  // Moving the cursor back to the previous element means the next libTKVList_Next still returns
  // the element that followed the removed one. When the removed element was the head, the cursor
  // becomes nullptr, and Next restarts at the new head.
  if (list->cursor == element) list->cursor = element->prev;
  element->next = element->prev = nullptr;
  --list->count;
}

// Returns the first element whose key and type both match. A key stored under a different type
// counts as absent, and `*found` is 0 then.
const TKVElement* findTyped(const TKVList* list, const char* key, int type, int* found) {
  for (const TKVElement* e = list->head; e != nullptr; e = e->next) {
    if (e->type == type && std::strcmp(e->key, key) == 0) {
      if (found != nullptr) *found = 1;
      return e;
    }
  }
  if (found != nullptr) *found = 0;
  return nullptr;
}

// calloc leaves head, tail, cursor and count all zero, which is the empty list every other
// function expects.
TKVList* newList() { return static_cast<TKVList*>(std::calloc(1, sizeof(TKVList))); }

// Declared ahead because addCopyOf and copyList call each other, one level per nested list.
bool copyList(const TKVList* from, TKVList** to);

// Appends a copy of `e`; false, with the list unchanged, when memory runs out.
bool addCopyOf(TKVList* list, const TKVElement* e) {
  // A non-positive `length`, as lists carry (-1), is treated as 0 so that it never turns into a
  // huge size_t.
  const size_t keyLength = std::strlen(e->key);
  const size_t length = e->length <= 0 ? 0 : static_cast<size_t>(e->length);
  switch (e->type) {
    case TKVTypeString:
      // strnlen drops anything after an embedded zero byte, so a copied string can come out
      // shorter than its source.
      return appendBytes(list, TKVTypeString, e->key, keyLength, e->value.s,
                         strnlen(e->value.s, length)) != nullptr;
    case TKVTypeBinary:
      return appendBytes(list, TKVTypeBinary, e->key, keyLength, e->value.bin, length) != nullptr;
    case TKVTypeList: {
      TKVList* nested = nullptr;
      // The nested list is copied first. If appending the element then fails, the new copy is
      // freed, so nothing leaks and `list` is left unchanged.
      if (!copyList(e->value.list, &nested)) return false;
      TKVElement* copy = appendValue(list, TKVTypeList, e->key, keyLength, -1);
      if (copy == nullptr) {
        libTKVList_Free(nested);
        return false;
      }
      copy->value.list = nested;
      return true;
    }
    case TKVTypeInt: {
      TKVElement* copy = appendValue(list, TKVTypeInt, e->key, keyLength, 4);
      if (copy != nullptr) copy->value.i = e->value.i;
      return copy != nullptr;
    }
    case TKVTypeInt64: {
      TKVElement* copy = appendValue(list, TKVTypeInt64, e->key, keyLength, 8);
      if (copy != nullptr) copy->value.l = e->value.l;
      return copy != nullptr;
    }
    case TKVTypeDouble: {
      TKVElement* copy = appendValue(list, TKVTypeDouble, e->key, keyLength, 8);
      if (copy != nullptr) copy->value.d = e->value.d;
      return copy != nullptr;
    }
    default:
      // Any other type, empty included, is copied as an empty element carrying only its key.
      return appendValue(list, TKVTypeEmpty, e->key, keyLength, 0) != nullptr;
  }
}

// A deep copy of `from` (nullptr for nullptr) in `*to`. False when memory runs out; no copy
// is left then.
bool copyList(const TKVList* from, TKVList** to) {
  *to = nullptr;
  // A null source is not an error: the result is a null list, and the call reports success.
  if (from == nullptr) return true;
  TKVList* list = newList();
  if (list == nullptr) return false;
  for (const TKVElement* e = from->head; e != nullptr; e = e->next) {
    if (!addCopyOf(list, e)) {
      libTKVList_Free(list);
      return false;
    }
  }
  *to = list;
  return true;
}

// ---- packing ----------------------------------------------------------------------

size_t headerSize(int format) {
  // TKV_FORMAT_DEFAULT takes the 12-byte versioned header, just as TKV_FORMAT_VERSIONED does.
  return format == TKV_FORMAT_SHORT ? kShortHeader : kVersionedHeader;
}

// A string longer than TKV_MAX_KEY_LENGTH is packed as TKVTypeLongString, with a u32 length,
// instead of a u8 length.
bool isStringLong(const TKVElement* e) { return e->length > TKV_MAX_KEY_LENGTH; }

// Total packed size of `list`, or 0 after logging why it cannot be packed.
size_t packedSize(const TKVList* list, int format) {
  // The count must fit the u16 count field of the header. Nested lists are checked too, through
  // the recursive call.
  if (list->count > TKV_MAX_ELEMENTS) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-number of elements can not exceed %d ! count=%d",
                      kModule, "libTKVList_Pack", TKV_MAX_ELEMENTS, list->count);
    return 0;
  }
  // The sum starts at the header size, because `total` in the header counts the whole block.
  size_t total = headerSize(format);
  for (const TKVElement* e = list->head; e != nullptr; e = e->next) {
    const size_t keyLength = std::strlen(e->key);
    if (keyLength > TKV_MAX_KEY_LENGTH) {
      liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-key length can not exceed %d bytes ! key=[%.32s...]",
                        kModule, "libTKVList_Pack", TKV_MAX_KEY_LENGTH, e->key);
      return 0;
    }
    // Each element carries three fixed bytes (wire, zero, key length), then the key and its zero
    // byte. For key "id" holding an int, that is 3+2+1 plus 1+4, giving 11 bytes.
    total += 3 + keyLength + 1;
    switch (e->type) {
      case TKVTypeString:
        // A short string is a 1-byte length plus its bytes. A long one is a 4-byte length plus its
        // bytes. This must agree with the choice writeList makes through isStringLong.
        total += isStringLong(e) ? 4 + static_cast<size_t>(e->length)
                                 : 1 + static_cast<size_t>(e->length);
        break;
      case TKVTypeBinary:
        total += 4 + static_cast<size_t>(e->length);
        break;
      case TKVTypeList: {
        if (e->value.list == nullptr) {
          liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-not supplied TKV data type = %d !", kModule,
                            "libTKVList_Pack", e->type);
          return 0;
        }
        // A nested block is sized in the same format as its parent, and any failure inside it
        // fails the whole pack. The u32 length prefix adds 4 bytes.
        const size_t nested = packedSize(e->value.list, format);
        if (nested == 0) return 0;
        total += 4 + nested;
        break;
      }
      case TKVTypeInt:
        total += 1 + 4;
        break;
      case TKVTypeEmpty:
        total += 1;
        break;
      case TKVTypeInt64:
      case TKVTypeDouble:
        total += 1 + 8;
        break;
      default:
        liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-not supplied TKV data type = %d !", kModule,
                          "libTKVList_Pack", e->type);
        return 0;
    }
  }
  return total;
}

// Writes `list` (whose packed size is `total`) at `out`; returns the bytes written.
size_t writeList(const TKVList* list, int format, size_t total, unsigned char* out) {
  unsigned char* p = out;
  if (format == TKV_FORMAT_SHORT) {
    // `total` was checked against 65535 by libTKVList_Pack, so the cast to 16 bits keeps its
    // value.
    put16(p, static_cast<uint16_t>(total));
    put16(p + 2, static_cast<uint16_t>(list->count));
    p += kShortHeader;
  } else {
    // The leading zero u16 is how unpackBlock, under TKV_FORMAT_DEFAULT, tells a versioned header
    // from a short one, whose first u16 is a nonzero total.
    put16(p, 0);
    put32(p + 2, TKV_VERSION);
    put32(p + 6, static_cast<uint32_t>(total));
    put16(p + 10, static_cast<uint16_t>(list->count));
    p += kVersionedHeader;
  }
  for (const TKVElement* e = list->head; e != nullptr; e = e->next) {
    const size_t keyLength = std::strlen(e->key);
    // The wire type is chosen per element. Only strings can change, from TKVTypeString to
    // TKVTypeLongString. Every other type goes out as its own type number.
    const int wire = e->type == TKVTypeString && isStringLong(e) ? TKVTypeLongString : e->type;
    put8(p, static_cast<uint8_t>(wire));
    put8(p + 1, 0);
    put8(p + 2, static_cast<uint8_t>(keyLength));
    std::memcpy(p + 3, e->key, keyLength);
    // The key is followed by a zero byte on the wire, matching the `+ 1` that packedSize counts.
    p[3 + keyLength] = 0;
    p += 3 + keyLength + 1;
    switch (wire) {
      case TKVTypeString:
        put8(p, static_cast<uint8_t>(e->length));
        std::memcpy(p + 1, e->value.s, static_cast<size_t>(e->length));
        p += 1 + e->length;
        break;
      case TKVTypeLongString:
      case TKVTypeBinary:
        put32(p, static_cast<uint32_t>(e->length));
        if (e->length > 0) std::memcpy(p + 4, e->value.bin, static_cast<size_t>(e->length));
        p += 4 + e->length;
        break;
      case TKVTypeList: {
        // The nested size is computed again here, because packedSize returns only the outer total.
        // It gives the same value that packedSize already summed.
        const size_t nested = packedSize(e->value.list, format);
        put32(p, static_cast<uint32_t>(nested));
        p += 4;
        p += writeList(e->value.list, format, nested, p);
        break;
      }
      case TKVTypeInt:
        put8(p, 4);
        put32(p + 1, static_cast<uint32_t>(e->value.i));
        p += 5;
        break;
      case TKVTypeEmpty:
        put8(p, 0);
        p += 1;
        break;
      // An int64 and a double share the 8 bytes of the value union, so writing `value.l` sends a
      // double's bit pattern unchanged.
      default:  // int64, double: the same 8 bytes, big-endian
        put8(p, 8);
        put64(p + 1, static_cast<uint64_t>(e->value.l));
        p += 9;
        break;
    }
  }
  return static_cast<size_t>(p - out);
}

bool supportedFormat(int format, const char* function) {
  // Only formats in the range from TKV_FORMAT_DEFAULT to TKV_FORMAT_VERSIONED are accepted, for
  // both packing and unpacking.
  if (format >= TKV_FORMAT_DEFAULT && format <= TKV_FORMAT_VERSIONED) return true;
  liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-not supplied TKV packing format = %d !", kModule,
                    function, format);
  return false;
}

// ---- unpacking --------------------------------------------------------------------

void logUnpack(const char* text) {
  liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-%s", kModule, "libTKVList_Unpack", text);
}
constexpr const char* kSizeMismatch =
    "packing size, does not match between user input and buffer read !";
constexpr const char* kPairsMismatch = "the number of pairs read does not match with buffer !";
constexpr const char* kSizeReadMismatch = "the size read does not match with size of buffer !";

bool unpackMemoryFailure() {
  logUnpack(libRPC_ErrorText(RPC_ERR_MEMORY_ALLOC));
  return false;
}

// Declared ahead because readElement calls it for nested lists and it calls readElement for each
// element.
TKVList* unpackBlock(const unsigned char* bytes, size_t length, int format, int depth);

// Reads one element from `r` into `list`. False after logging when it is malformed or
// memory runs out.
bool readElement(Reader& r, TKVList* list, int format, int depth) {
  // Each of these reads fails when too few bytes remain, and any failure gives the same
  // size-mismatch log. The byte after the key is read into `zero` but its value is not checked.
  uint8_t wire = 0, zero = 0, keyLength = 0;
  const unsigned char* key = nullptr;
  if (!r.u8(&wire) || !r.u8(&zero) || !r.u8(&keyLength) || !r.bytes(&key, keyLength) ||
      !r.u8(&zero)) {
    logUnpack(kSizeReadMismatch);
    return false;
  }
  // The key is not copied out here: appendBytes and appendValue copy `keyLength` bytes from the
  // buffer, so the key needs no zero terminator of its own.
  const char* k = reinterpret_cast<const char*>(key);
  uint8_t small = 0;
  uint32_t n = 0;
  const unsigned char* data = nullptr;
  TKVElement* e = nullptr;
  switch (wire) {
    case TKVTypeString:
      if (!r.u8(&small) || !r.bytes(&data, small)) break;
      // For a short string, `n` takes the u8 length and control falls into the long-string case.
      // There the wire test skips the u32 read, so both cases share one append.
      n = small;
      [[fallthrough]];
    case TKVTypeLongString:
      // Both wire types are stored as TKVTypeString. On repacking, the element's length decides
      // again which wire type it gets.
      if (wire == TKVTypeLongString && (!r.u32(&n) || !r.bytes(&data, n))) break;
      // A string ends early at a zero byte.
      e = appendBytes(list, TKVTypeString, k, keyLength, data,
                      strnlen(reinterpret_cast<const char*>(data), n));
      if (e == nullptr) return unpackMemoryFailure();
      return true;
    case TKVTypeBinary:
      if (!r.u32(&n) || !r.bytes(&data, n)) break;
      if (appendBytes(list, TKVTypeBinary, k, keyLength, data, n) == nullptr) {
        return unpackMemoryFailure();
      }
      return true;
    case TKVTypeList: {
      if (!r.u32(&n) || !r.bytes(&data, n)) break;
      // The nested bytes are parsed as a whole block, with its own header and total, one level
      // deeper. A failure inside has already been logged, so it only returns false here.
      TKVList* nested = unpackBlock(data, n, format, depth + 1);
      if (nested == nullptr) return false;
      e = appendValue(list, TKVTypeList, k, keyLength, -1);
      if (e == nullptr) {
        libTKVList_Free(nested);
        return unpackMemoryFailure();
      }
      e->value.list = nested;
      return true;
    }
    case TKVTypeInt:
      // The value-length byte must be exactly 4 for an int, 0 for an empty value and 8 for int64
      // or double. Any other value is treated as a malformed element.
      if (!r.u8(&small) || small != 4 || !r.u32(&n)) break;
      e = appendValue(list, TKVTypeInt, k, keyLength, 4);
      if (e == nullptr) return unpackMemoryFailure();
      e->value.i = static_cast<int32_t>(n);
      return true;
    case TKVTypeEmpty:
      if (!r.u8(&small) || small != 0) break;
      if (appendValue(list, TKVTypeEmpty, k, keyLength, 0) == nullptr) {
        return unpackMemoryFailure();
      }
      return true;
    case TKVTypeInt64:
    case TKVTypeDouble: {
      uint64_t bits = 0;
      if (!r.u8(&small) || small != 8 || !r.u64(&bits)) break;
      // A double's bits land in the same 8 bytes as an integer's.
      e = appendValue(list, wire, k, keyLength, 8);
      if (e == nullptr) return unpackMemoryFailure();
      e->value.l = static_cast<int64_t>(bits);
      return true;
    }
    default:
      liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-not supplied TKV data type = %d !", kModule,
                        "libTKVList_Unpack", wire);
      return false;
  }
  logUnpack(kSizeReadMismatch);
  return false;
}

// Nesting beyond this depth cannot come from a sane peer and would exhaust the stack.
constexpr int kMaxDepth = 64;

TKVList* unpackBlock(const unsigned char* bytes, size_t length, int format, int depth) {
  // `depth` is 0 for the outermost block and rises by one for each nested list, so at most
  // kMaxDepth + 1 levels are parsed.
  if (depth > kMaxDepth) {
    logUnpack(kSizeReadMismatch);
    return nullptr;
  }
  Reader r(bytes, length);
  uint16_t first = 0;
  // Under TKV_FORMAT_DEFAULT the format is detected from the bytes: a nonzero first u16 can only
  // be a short header's total. A zero means a versioned header follows.
  if (format == TKV_FORMAT_DEFAULT) {
    if (!r.has(2)) {
      logUnpack(kSizeMismatch);
      return nullptr;
    }
    // get16 looks at the bytes without advancing the reader, so the header is still read in full
    // below.
    first = get16(bytes);
    if (first != 0) {
      format = TKV_FORMAT_SHORT;
    } else {
      if (!r.has(6)) {
        logUnpack(kSizeMismatch);
        return nullptr;
      }
      const uint32_t raw = get32(bytes + 2);
      // The version number holds its parts as decimal digit groups. For example, raw 1002003
      // splits into 1.2.3, and only major 1 with minor 2 is accepted.
      const uint32_t major = raw / 1000000, minor = (raw / 1000) % 1000, patch = raw % 1000;
      if (major != 1 || minor != 2) {
        liblog_WriteFlags(LIBLOG_ERROR, "%s::%s-not supported version [versoin %d.%d.%d, raw=%d] !",
                          kModule, "libTKVList_Unpack", static_cast<int>(major),
                          static_cast<int>(minor), static_cast<int>(patch), static_cast<int>(raw));
        return nullptr;
      }
      format = TKV_FORMAT_VERSIONED;
    }
  }
  uint32_t total = 0;
  uint16_t count = 0;
  if (format == TKV_FORMAT_SHORT) {
    uint16_t total16 = 0;
    if (!r.u16(&total16) || !r.u16(&count)) {
      logUnpack(kSizeMismatch);
      return nullptr;
    }
    total = total16;
  } else {
    uint16_t marker = 0;
    uint32_t version = 0;
    if (!r.u16(&marker) || !r.u32(&version) || !r.u32(&total) || !r.u16(&count)) {
      logUnpack(kSizeMismatch);
      return nullptr;
    }
  }
  // The declared total must equal the exact byte count handed in, whether that is the caller's
  // length or a nested element's u32 length.
  if (total != length) {
    logUnpack(kSizeMismatch);
    return nullptr;
  }
  TKVList* list = newList();
  if (list == nullptr) {
    unpackMemoryFailure();
    return nullptr;
  }
  int read = 0;
  // Elements are read until `count` of them have been read. The loop also stops early once the
  // reader reaches `total`.
  while (read < count) {
    if (!readElement(r, list, format, depth)) {
      libTKVList_Free(list);
      return nullptr;
    }
    ++read;
    // When the bytes run out early, the loop ends with fewer elements than declared, and the check
    // below rejects the block. For example, count 3 with bytes for only 2 fails with the pairs
    // mismatch.
    if (r.position() >= total) break;
  }
  if (read != count) {
    logUnpack(kPairsMismatch);
    libTKVList_Free(list);
    return nullptr;
  }
  // Once all `count` elements are read, there must be no bytes left over before `total`.
  if (r.position() != total) {
    logUnpack(kSizeReadMismatch);
    libTKVList_Free(list);
    return nullptr;
  }
  return list;
}

}  // namespace

TKVList* libTKVList_Create() {
  TKVList* list = newList();
  if (list == nullptr) memoryFailure("libTKVList_Create", nullptr);
  return list;
}

// A list element owns its nested list, so freeing the element frees the whole subtree too.
void libTKVList_FreeElement(TKVElement* element) {
  if (element == nullptr) return;
  if (element->type == TKVTypeList) libTKVList_Free(element->value.list);
  std::free(element);
}

int libTKVList_Clear(TKVList* list) {
  TKVElement* e = list->head;
  while (e != nullptr) {
    TKVElement* next = e->next;
    libTKVList_FreeElement(e);
    e = next;
  }
  // Zeroing the struct resets head, tail, cursor and count at once, so the list can be used again
  // as an empty list.
  std::memset(list, 0, sizeof *list);
  return 1;
}

int libTKVList_Free(TKVList* list) {
  // A null list is accepted and reported as success.
  if (list == nullptr) return 1;
  libTKVList_Clear(list);
  std::free(list);
  return 1;
}

int libTKVList_AddStringN(TKVList* list, const char* key, const char* text, int n) {
  // The string stops at `n` bytes or at the first zero byte, whichever comes first. A non-positive
  // `n` stores an empty string without reading `text`.
  const size_t length = n <= 0 ? 0 : strnlen(text, static_cast<size_t>(n));
  if (appendBytes(list, TKVTypeString, key, std::strlen(key), text, length) == nullptr) {
    return memoryFailure("libTKVList_AddStringN", key);
  }
  return 1;
}

int libTKVList_AddString(TKVList* list, const char* key, const char* text) {
  if (appendBytes(list, TKVTypeString, key, std::strlen(key), text, std::strlen(text)) == nullptr) {
    return memoryFailure("libTKVList_AddString", key);
  }
  return 1;
}

int libTKVList_AddInt(TKVList* list, const char* key, int32_t value) {
  TKVElement* e = appendValue(list, TKVTypeInt, key, std::strlen(key), 4);
  if (e == nullptr) return memoryFailure("libTKVList_AddInt", key);
  e->value.i = value;
  return 1;
}

int libTKVList_AddBinary(TKVList* list, const char* key, const void* bytes, int n) {
  if (appendBytes(list, TKVTypeBinary, key, std::strlen(key), bytes,
                  n <= 0 ? 0 : static_cast<size_t>(n)) == nullptr) {
    return memoryFailure("libTKVList_AddBinary", key);
  }
  return 1;
}

int libTKVList_AddList(TKVList* list, const char* key, TKVList* nested) {
  // Ownership of `nested` passes to the list, even on failure, where it is freed here. The caller
  // must not free it afterwards in either case.
  TKVElement* e = appendValue(list, TKVTypeList, key, std::strlen(key), -1);
  if (e == nullptr) {
    libTKVList_Free(nested);
    return memoryFailure("libTKVList_AddList", key);
  }
  e->value.list = nested;
  return 1;
}

int libTKVList_AddListCopy(TKVList* list, const char* key, const TKVList* nested) {
  TKVList* copy = nullptr;
  // The copy is made before the element is appended. If either step fails, whatever copy exists is
  // freed, so `nested` stays the caller's and `list` is unchanged.
  TKVElement* e =
      copyList(nested, &copy) ? appendValue(list, TKVTypeList, key, std::strlen(key), -1) : nullptr;
  if (e == nullptr) {
    libTKVList_Free(copy);
    return memoryFailure("libTKVList_AddListCopy", key);
  }
  e->value.list = copy;
  return 1;
}

int libTKVList_AddEmpty(TKVList* list, const char* key) {
  if (appendValue(list, TKVTypeEmpty, key, std::strlen(key), 0) == nullptr) {
    return memoryFailure("libTKVList_AddEmpty", key);
  }
  return 1;
}

int libTKVList_AddInt64(TKVList* list, const char* key, int64_t value) {
  TKVElement* e = appendValue(list, TKVTypeInt64, key, std::strlen(key), 8);
  if (e == nullptr) return memoryFailure("libTKVList_AddInt64", key);
  e->value.l = value;
  return 1;
}

int libTKVList_AddDouble(TKVList* list, const char* key, double value) {
  TKVElement* e = appendValue(list, TKVTypeDouble, key, std::strlen(key), 8);
  if (e == nullptr) return memoryFailure("libTKVList_AddDouble", key);
  e->value.d = value;
  return 1;
}

int libTKVList_Count(const TKVList* list) { return list->count; }

int libTKVList_First(TKVList* list) {
  // The cursor is reset, so that the next libTKVList_Next returns the head. The result is 0 for an
  // empty list and 1 otherwise.
  list->cursor = nullptr;
  return list->count == 0 ? 0 : 1;
}

TKVElement* libTKVList_Next(TKVList* list) {
  // A null cursor means "before the first element". After Next returns nullptr at the end, the
  // cursor is null again, so a further call starts over at the head.
  list->cursor = list->cursor == nullptr ? list->head : list->cursor->next;
  return list->cursor;
}

TKVElement* libTKVList_Find(const TKVList* list, const char* key, int* found) {
  for (TKVElement* e = list->head; e != nullptr; e = e->next) {
    // Keys are not required to be unique, so this returns the first match in insertion order, of
    // any type.
    if (std::strcmp(e->key, key) == 0) {
      if (found != nullptr) *found = 1;
      return e;
    }
  }
  if (found != nullptr) *found = 0;
  return nullptr;
}

TKVElement* libTKVList_Unlink(TKVList* list, const char* key, int* found) {
  // Only the first element with `key` is removed. Later duplicates stay in the list.
  TKVElement* e = libTKVList_Find(list, key, found);
  if (e != nullptr) unlink(list, e);
  return e;
}

int libTKVList_Delete(TKVList* list, const char* key) {
  // The result is 1 when an element was removed and freed, and 0 when no element has this key.
  TKVElement* e = libTKVList_Unlink(list, key);
  if (e == nullptr) return 0;
  libTKVList_FreeElement(e);
  return 1;
}

int32_t libTKVList_GetInt(const TKVList* list, const char* key, int* found) {
  // A key that is missing, or that holds another type, returns 0. Only `*found` tells this apart
  // from a stored 0.
  const TKVElement* e = findTyped(list, key, TKVTypeInt, found);
  return e != nullptr ? e->value.i : 0;
}

const char* libTKVList_GetString(const TKVList* list, const char* key, int* found) {
  const TKVElement* e = findTyped(list, key, TKVTypeString, found);
  return e != nullptr ? e->value.s : nullptr;
}

const unsigned char* libTKVList_GetBinary(const TKVList* list, const char* key, int* length,
                                          int* found) {
  const TKVElement* e = findTyped(list, key, TKVTypeBinary, found);
  // When no binary element matches, `*length` is set to 0, which keeps it from holding a stale
  // value.
  if (length != nullptr) *length = e != nullptr ? e->length : 0;
  return e != nullptr ? e->value.bin : nullptr;
}

TKVList* libTKVList_GetList(const TKVList* list, const char* key, int* found) {
  const TKVElement* e = findTyped(list, key, TKVTypeList, found);
  return e != nullptr ? e->value.list : nullptr;
}

int64_t libTKVList_GetInt64(const TKVList* list, const char* key, int* found) {
  const TKVElement* e = findTyped(list, key, TKVTypeInt64, found);
  return e != nullptr ? e->value.l : 0;
}

double libTKVList_GetDouble(const TKVList* list, const char* key, int* found) {
  const TKVElement* e = findTyped(list, key, TKVTypeDouble, found);
  return e != nullptr ? e->value.d : 0.0;
}

unsigned char* libTKVList_Pack(const TKVList* list, int format, int* length) {
  if (length != nullptr) *length = 0;
  if (list == nullptr || !supportedFormat(format, "libTKVList_Pack")) return nullptr;
  const size_t total = packedSize(list, format);
  if (total == 0) return nullptr;
  // The short header stores `total` in 16 bits, so a larger block could not describe its own size.
  if (format == TKV_FORMAT_SHORT && total > 65535) {
    liblog_WriteFlags(LIBLOG_ERROR,
                      "%s::%s-packing size, can not exceed 64KB, the reason is packing size of "
                      "element of packet layer defined as short byte !",
                      kModule, "libTKVList_Pack");
    return nullptr;
  }
  // The size is returned through an int, so anything above INT32_MAX is refused.
  if (total > INT32_MAX) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(total));
  if (block == nullptr) {
    memoryFailure("libTKVList_Pack", nullptr);
    return nullptr;
  }
  // The block was sized by packedSize for the same list and format, so writeList fills it exactly.
  // The caller releases it with libTKVList_FreeBuffer.
  writeList(list, format, total, block);
  if (length != nullptr) *length = static_cast<int>(total);
  return block;
}

void libTKVList_FreeBuffer(unsigned char* block) { std::free(block); }

TKVList* libTKVList_Unpack(const unsigned char* bytes, int length, int format) {
  if (!supportedFormat(format, "libTKVList_Unpack")) return nullptr;
  // A null or empty input is rejected up front, before any header parsing, and gets the same
  // size-mismatch log.
  if (bytes == nullptr || length <= 0) {
    logUnpack(kSizeMismatch);
    return nullptr;
  }
  return unpackBlock(bytes, static_cast<size_t>(length), format, 0);
}

namespace {

// The text of the list as libTKVList_Print writes it; throws std::bad_alloc.
std::string listText(const TKVList* list) {
  constexpr size_t kLimit = 4000;
  std::string text = "\n";
  char number[64];
  for (const TKVElement* e = list->head; e != nullptr; e = e->next) {
    // The limit is tested before each element, so the text may pass 4000 characters by one element
    // before a fixed marker is appended and the loop stops.
    if (text.size() >= kLimit) {
      text += "\r\n\t\t\t ...(버퍼초과 생략)...";
      break;
    }
    text += "\t\t\t '";
    text += e->key;
    text += "'=";
    switch (e->type) {
      case TKVTypeString:
        text += '\'';
        // The stored length is used, not the terminating zero, so exactly `length` bytes are
        // printed.
        text.append(e->value.s, static_cast<size_t>(e->length));
        text += '\'';
        break;
      case TKVTypeInt:
        std::snprintf(number, sizeof number, "%d", e->value.i);
        text += number;
        break;
      case TKVTypeInt64:
        // An int64 is printed through a double with five decimals. For example, 42 prints as
        // 42.00000.
        std::snprintf(number, sizeof number, "%.5f", static_cast<double>(e->value.l));
        text += number;
        break;
      case TKVTypeDouble:
        std::snprintf(number, sizeof number, "%.5f", e->value.d);
        text += number;
        break;
      case TKVTypeBinary:
        text += "*TKVTypeBinary Data*";
        break;
      case TKVTypeList:
        text += "*TKVTypeList Data*";
        break;
      case TKVTypeEmpty:
        text += "*Empty Data*";
        break;
      default:
        text += "*TKVTypeIncorrect Data*";
        break;
    }
    text += '\n';
  }
  return text;
}

}  // namespace

void libTKVList_Print(const TKVList* list, const char* title, int level) {
  std::string text;
  bool built = true;
  try {
    // Building the whole text first means a memory failure is caught before anything but the title
    // has been logged.
    text = listText(list);
  } catch (const std::bad_alloc&) {
    built = false;
  }
  // The title is logged even when building the text failed, and an empty line is logged when the
  // title is null.
  liblog_WriteFlags(level, "%s", title != nullptr ? title : "");
  if (!built) {
    memoryFailure("libTKVList_Print", nullptr);
    return;
  }
  liblog_WriteFlags(level, "%s", text.c_str());
}
