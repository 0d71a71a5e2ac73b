// Running out of memory. Every public operation of the library that allocates reports the
// failure its header documents instead of throwing, and leaves its objects complete: they
// stay usable and releasable, without leaks or double frees (AddressSanitizer checks both).
//
// This program replaces malloc, calloc and realloc with versions that refuse allocations of
// the calling thread while a FailingAlloc object lives; operator new (failing_new.h) goes
// through them too. Every other allocation is passed on to the next definition: the C
// library's, or AddressSanitizer's, which keeps checking it.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "failing_new.h"
#include "log_capture.h"
#include "rpc/errors.h"
#include "rpc/message.h"
#include "rpc/param.h"
#include "rpc/script.h"
#include "rpc/tkvlist.h"
#include "rpc/util.h"

// ---- failing allocation ----------------------------------------------------------------
//
// The replacements run before AddressSanitizer has set itself up, so they are not
// instrumented.
#define FAILING_ALLOC_NO_SANITIZE __attribute__((no_sanitize("address", "undefined")))

namespace failing_alloc {

// 0: allocations pass; -1: every allocation fails; n > 0: only the n-th one asked for fails.
thread_local int failAt = 0;
thread_local int asked = 0;
thread_local int refused = 0;

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
MallocFn nextMalloc = nullptr;
CallocFn nextCalloc = nullptr;
ReallocFn nextRealloc = nullptr;
FreeFn nextFree = nullptr;
bool ready = false;
bool resolving = false;

// Allocations made while the next definitions are looked up (dlsym may allocate) come
// from here and are never freed. Each block starts with its size, for realloc.
alignas(16) unsigned char early[65536];
size_t earlyUsed = 0;

FAILING_ALLOC_NO_SANITIZE void* earlyAllocate(size_t size) {
  const size_t need = 16 + ((size + 15) & ~size_t{15});
  if (earlyUsed + need > sizeof early) return nullptr;
  unsigned char* block = early + earlyUsed;
  earlyUsed += need;
  std::memcpy(block, &size, sizeof size);
  return block + 16;
}

FAILING_ALLOC_NO_SANITIZE bool isEarly(const void* p) {
  return p >= early && p < early + sizeof early;
}

FAILING_ALLOC_NO_SANITIZE size_t earlySize(const void* p) {
  size_t size;
  std::memcpy(&size, static_cast<const unsigned char*>(p) - 16, sizeof size);
  return size;
}

FAILING_ALLOC_NO_SANITIZE bool resolve() {
  if (ready) return true;
  if (resolving) return false;
  resolving = true;
  nextMalloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  nextCalloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  nextRealloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  nextFree = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  resolving = false;
  ready = nextMalloc != nullptr && nextCalloc != nullptr && nextRealloc != nullptr &&
          nextFree != nullptr;
  return ready;
}

FAILING_ALLOC_NO_SANITIZE bool refuse() {
  if (failAt == 0) return false;
  ++asked;
  if (failAt > 0 && asked != failAt) return false;
  ++refused;
  return true;
}

}  // namespace failing_alloc

extern "C" {

FAILING_ALLOC_NO_SANITIZE void* malloc(size_t size) noexcept {
  if (!failing_alloc::resolve()) return failing_alloc::earlyAllocate(size);
  if (failing_alloc::refuse()) return nullptr;
  return failing_alloc::nextMalloc(size);
}

FAILING_ALLOC_NO_SANITIZE void* calloc(size_t count, size_t size) noexcept {
  if (!failing_alloc::resolve()) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return failing_alloc::earlyAllocate(count * size);  // the area starts zeroed
  }
  if (failing_alloc::refuse()) return nullptr;
  return failing_alloc::nextCalloc(count, size);
}

FAILING_ALLOC_NO_SANITIZE void* realloc(void* p, size_t size) noexcept {
  if (p != nullptr && failing_alloc::isEarly(p)) {
    void* moved = malloc(size);
    if (moved != nullptr) {
      const size_t old = failing_alloc::earlySize(p);
      std::memcpy(moved, p, old < size ? old : size);
    }
    return moved;
  }
  if (!failing_alloc::resolve()) return failing_alloc::earlyAllocate(size);
  if (failing_alloc::refuse()) return nullptr;
  return failing_alloc::nextRealloc(p, size);
}

FAILING_ALLOC_NO_SANITIZE void free(void* p) noexcept {
  if (p == nullptr || failing_alloc::isEarly(p)) return;
  if (failing_alloc::resolve()) failing_alloc::nextFree(p);
}

}  // extern "C"

// While it lives, allocations of the constructing thread fail: every one, or with nth > 0
// only the nth one asked for. Refused() counts the refusals of the last such object.
class FailingAlloc {
 public:
  explicit FailingAlloc(int nth) {
    failing_alloc::asked = 0;
    failing_alloc::refused = 0;
    failing_alloc::failAt = nth > 0 ? nth : -1;
  }
  ~FailingAlloc() { failing_alloc::failAt = 0; }
  FailingAlloc(const FailingAlloc&) = delete;
  FailingAlloc& operator=(const FailingAlloc&) = delete;

  static int Refused() { return failing_alloc::refused; }
};

namespace {

constexpr int kMemory = RPC_ERR_MEMORY_ALLOC;
constexpr int kEveryAllocation = 0;

using Bytes = std::vector<unsigned char>;

// Runs `op` (the operation under test, and nothing else) while allocations fail as `nth`
// says (kEveryAllocation, or only the nth one).
template <typename Op>
auto underFailure(int nth, Op op) {
  FailingAlloc failing(nth);
  return op();
}

// ---- describing objects, to compare them ---------------------------------------------

Bytes packedList(const TKVList* list) {
  int length = 0;
  unsigned char* block = libTKVList_Pack(list, TKV_FORMAT_DEFAULT, &length);
  Bytes out(block, block + length);
  libTKVList_FreeBuffer(block);
  return out;
}

std::string valueBytes(const S_RPC_DATA& data) {
  std::string bytes(static_cast<size_t>(libRPC_Message_DataSize(&data)), '\0');
  libRPC_Message_PackData(reinterpret_cast<unsigned char*>(bytes.data()), &data);
  return bytes;
}

std::string describe(const S_RPC_PARAMS& params) {
  std::string out;
  for (int32_t i = 0; i < params.count; ++i) {
    out += std::string(params.items[i].name) + "=" + valueBytes(params.items[i].data) + ";";
  }
  return out;
}

std::string describe(const S_RPC_IF_FORMAT* f) {
  std::string out = std::string(f->name) + "\n";
  for (int32_t i = 0; i < f->propertyCount; ++i) {
    out += "P " + std::string(f->psPropertyList[i].name) + " " +
           valueBytes(f->psPropertyList[i].data) + "\n";
  }
  for (int32_t i = 0; i < f->methodCount; ++i) {
    const S_RPC_METHOD_INFO& m = f->psMethodList[i];
    out += "M " + std::string(m.name) + " " + valueBytes(m.returnData) + " in " + describe(m.in) +
           " out " + describe(m.out) + "\n";
  }
  for (int32_t i = 0; i < f->eventCount; ++i) {
    out += "E " + std::string(f->psEventList[i].name) + " " + describe(f->psEventList[i].in) + "\n";
  }
  return out;
}

// True when every entry of `part` is the entry at its place in `whole`.
bool isPrefix(const S_RPC_PARAMS& part, const S_RPC_PARAMS& whole) {
  const std::string head = describe(part);
  return part.count <= whole.count && describe(whole).compare(0, head.size(), head) == 0;
}

// ---- what the operations work on -------------------------------------------------------

// One element of every type, a nested list with its own nesting, and a long string.
TKVList* sampleList() {
  TKVList* list = libTKVList_Create();
  libTKVList_AddString(list, "s_name", "상담원 홍길동");
  libTKVList_AddInt(list, "i_state", -3);
  const unsigned char bin[] = {0, 1, 2, 0xFF};
  libTKVList_AddBinary(list, "b_blob", bin, 4);
  libTKVList_AddEmpty(list, "e_none");
  libTKVList_AddInt64(list, "l_big", -1234567890123LL);
  libTKVList_AddDouble(list, "d_ratio", 0.125);
  libTKVList_AddString(list, "s_long", std::string(300, 'L').c_str());
  TKVList* inner = libTKVList_Create();
  libTKVList_AddString(inner, "k", "v");
  TKVList* innermost = libTKVList_Create();
  libTKVList_AddInt(innermost, "deep", 42);
  libTKVList_AddList(inner, "nested", innermost);
  libTKVList_AddList(list, "l_inner", inner);
  return list;
}

void addStrings(S_RPC_PARAMS* params, int n, const char* prefix) {
  for (int i = 0; i < n; ++i) {
    S_RPC_DATA d{};
    libRPC_Data_SetString(&d, ("value of " + std::to_string(i)).c_str());
    libRPC_Params_AppendMove(params, (prefix + std::to_string(i)).c_str(), &d);
  }
}

constexpr const char* kScript = R"(interface Desk {
  properties:
    X(10) CODE = "ABC";
    9(5) NUM = 42;
    char(5) BUF = "ab";
    int[3] ARR;
    string STR = "hello";
    variant ATTR;
    int COUNT = 7;
  methods:
    int Login(IN string agent, IN string password = "x", INOUT int mode, OUT variant info);
    void Logout(void);
  events:
    void OnRing(IN string ani, IN variant data);
})";

Bytes message(unsigned char* buffer, const int& length) {  // length is read after the call
  Bytes out(buffer, buffer + length);
  libRPC_Message_FreeBuffer(buffer);
  return out;
}

// Inputs shared by the cases, made before any allocation fails and only read by them.
struct Inputs {
  TKVList* list = sampleList();
  Bytes listBytes = packedList(list);
  S_RPC_DATA text{};
  S_RPC_PARAMS few{};   // checked for duplicates pairwise when received
  S_RPC_PARAMS many{};  // checked through a set
  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  std::string formatText;
  Bytes propertySet, methodCall, eventFire;

  Inputs() {
    libRPC_Data_SetString(&text, "상담원 홍길동, a value longer than a short string");
    addStrings(&few, 5, "p");
    addStrings(&many, 20, "param");
    EXPECT_EQ(libRPC_SetScript(format, kScript), 1);
    formatText = describe(format);
    int length = 0;
    propertySet =
        message(libRPC_Message_PackProperty(RPC_MSG_SET, "STR", &text, 7, 0, &length), length);
    methodCall = message(
        libRPC_Message_PackMethod(RPC_MSG_CALL, "Login", nullptr, &many, nullptr, 8, 0, &length),
        length);
    eventFire =
        message(libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnRing", &few, 9, 1, &length), length);
  }
  ~Inputs() {
    libTKVList_Free(list);
    libRPC_Data_Release(&text);
    libRPC_Params_Release(&few);
    libRPC_Params_Release(&many);
    libRPC_IFFormat_Release(format);
  }
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;
};

// ---- the cases ---------------------------------------------------------------------------

// One public operation. `run` makes the objects it works on, calls the operation under
// the failure it is given, checks the objects against the result, releases them, and
// returns the result: 1 for success or RPC_ERR_MEMORY_ALLOC for the documented failure
// (-10901, or nullptr, or what the header says instead).
struct Case {
  std::string function;
  std::function<int(int nth)> run;
  int whenEveryAllocationFails = kMemory;
  std::string loggedAs = function;  // the name its failure is logged under
};

// A function that appends one element to a list of eight.
Case tkvAdd(const char* function, std::function<int(TKVList*)> add,
            std::function<bool(const TKVElement*)> added) {
  return {function, [add, added](int nth) {
            TKVList* list = sampleList();
            const Bytes before = packedList(list);
            const int rc = underFailure(nth, [&] { return add(list); });
            if (rc == 1) {
              EXPECT_EQ(libTKVList_Count(list), 9);
              EXPECT_TRUE(added(list->tail));
            } else {
              EXPECT_EQ(packedList(list), before);
            }
            libTKVList_Free(list);
            return rc;
          }};
}

// A function that appends one parameter to a list of two.
Case paramAdd(const char* function, std::function<int(S_RPC_PARAMS*)> add) {
  return {function, [add](int nth) {
            S_RPC_PARAMS params{};
            addStrings(&params, 2, "old");
            const std::string before = describe(params);
            const int rc = underFailure(nth, [&] { return add(&params); });
            if (rc == 1) {
              EXPECT_EQ(params.count, 3);
              EXPECT_STREQ(params.items[2].name, "new");
            } else {
              EXPECT_EQ(describe(params), before);
            }
            libRPC_Params_Release(&params);
            return rc;
          }};
}

Case setParam(const char* function, std::function<int(S_RPC_PARAMS*)> add) {
  Case c = paramAdd(function, std::move(add));
  c.loggedAs = "libRPC_SetParam";
  return c;
}

// A function that packs into a new buffer: the same bytes as without failure, or nullptr
// and length 0.
Case pack(const char* function, std::function<unsigned char*(int*)> make,
          void (*release)(unsigned char*) = libRPC_Message_FreeBuffer) {
  return {function, [make, release](int nth) {
            int length = 0;
            unsigned char* buffer = make(&length);
            const Bytes expected(buffer, buffer + length);
            release(buffer);
            length = -1;
            buffer = underFailure(nth, [&] { return make(&length); });
            if (buffer == nullptr) {
              EXPECT_EQ(length, 0);
              return kMemory;
            }
            EXPECT_EQ(Bytes(buffer, buffer + length), expected);
            release(buffer);
            return 1;
          }};
}

// A function that sets a record holding a value: the new value, or a released record.
Case dataSet(const char* function, std::function<int(S_RPC_DATA*)> set) {
  return {function, [set](int nth) {
            S_RPC_DATA expected{};
            set(&expected);
            S_RPC_DATA data{};
            libRPC_Data_SetString(&data, "an old value that the call replaces");
            const int rc = underFailure(nth, [&] { return set(&data); });
            if (rc == 1) {
              EXPECT_EQ(valueBytes(data), valueBytes(expected));
            } else {
              EXPECT_EQ(data.type, RPC_TYPE_NONE);
              EXPECT_EQ(data.value.p, nullptr);
            }
            libRPC_Data_Release(&data);
            libRPC_Data_Release(&expected);
            return rc;
          }};
}

// A function that receives a value or a parameter list: the outputs hold what was sent,
// or after a failure a released value and a complete part of the list.
Case unpack(const char* function, const Bytes& bytes, const S_RPC_DATA* sentValue,
            const S_RPC_PARAMS* sentParams,
            std::function<int(const Bytes&, S_RPC_DATA*, S_RPC_PARAMS*)> receive) {
  return {function, [&bytes, sentValue, sentParams, receive](int nth) {
            S_RPC_DATA value{};
            S_RPC_PARAMS params{};
            const int rc = underFailure(nth, [&] { return receive(bytes, &value, &params); });
            const S_RPC_DATA none{};
            const S_RPC_PARAMS empty{};
            if (rc == 1) {
              EXPECT_EQ(valueBytes(value), valueBytes(sentValue != nullptr ? *sentValue : none));
              EXPECT_EQ(describe(params), describe(sentParams != nullptr ? *sentParams : empty));
            } else {
              EXPECT_EQ(value.type, RPC_TYPE_NONE);
              if (sentParams != nullptr) {
                EXPECT_LT(params.count, sentParams->count);
                EXPECT_TRUE(isPrefix(params, *sentParams));
              }
            }
            libRPC_Data_Release(&value);
            libRPC_Params_Release(&params);
            return rc;
          }};
}

// A definition made by `parse` from kScript; after a failure it is given the script again.
Case parse(const char* function, const Inputs& in, std::function<int(S_RPC_IF_FORMAT*)> parseInto) {
  return {function, [&in, parseInto](int nth) {
            S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
            const int rc = underFailure(nth, [&] { return parseInto(format); });
            if (rc != 1) {
              EXPECT_EQ(libRPC_SetScript(format, kScript), 1);
            }
            EXPECT_EQ(describe(format), in.formatText);
            libRPC_IFFormat_Release(format);
            return rc;
          }};
}

std::string uniqueName(const char* base) { return base + std::to_string(getpid()); }

std::vector<Case> makeCases(const Inputs& in) {
  std::vector<Case> cases = {
      // ---- TKVList ----
      {"libTKVList_Create",
       [](int nth) {
         TKVList* list = underFailure(nth, [] { return libTKVList_Create(); });
         if (list == nullptr) return kMemory;
         EXPECT_EQ(libTKVList_Count(list), 0);
         libTKVList_Free(list);
         return 1;
       }},
      tkvAdd(
          "libTKVList_AddString", [](TKVList* l) { return libTKVList_AddString(l, "key", "text"); },
          [](const TKVElement* e) { return std::strcmp(e->value.s, "text") == 0; }),
      tkvAdd(
          "libTKVList_AddStringN",
          [](TKVList* l) { return libTKVList_AddStringN(l, "key", "text", 2); },
          [](const TKVElement* e) { return std::strcmp(e->value.s, "te") == 0; }),
      tkvAdd(
          "libTKVList_AddInt", [](TKVList* l) { return libTKVList_AddInt(l, "key", 5); },
          [](const TKVElement* e) { return e->value.i == 5; }),
      tkvAdd(
          "libTKVList_AddBinary",
          [](TKVList* l) { return libTKVList_AddBinary(l, "key", "\x01\x02", 2); },
          [](const TKVElement* e) { return e->length == 2 && e->value.bin[1] == 2; }),
      tkvAdd(
          "libTKVList_AddEmpty", [](TKVList* l) { return libTKVList_AddEmpty(l, "key"); },
          [](const TKVElement* e) { return e->type == TKVTypeEmpty; }),
      tkvAdd(
          "libTKVList_AddInt64",
          [](TKVList* l) { return libTKVList_AddInt64(l, "key", -1LL << 40); },
          [](const TKVElement* e) { return e->value.l == -1LL << 40; }),
      tkvAdd(
          "libTKVList_AddDouble", [](TKVList* l) { return libTKVList_AddDouble(l, "key", 0.5); },
          [](const TKVElement* e) { return e->value.d == 0.5; }),
      // The nested list is made before the call; after it the list owns it, or it is freed.
      {"libTKVList_AddList",
       [](int nth) {
         TKVList* list = sampleList();
         const Bytes before = packedList(list);
         TKVList* nested = sampleList();
         const int rc = underFailure(nth, [&] { return libTKVList_AddList(list, "key", nested); });
         if (rc == 1) {
           EXPECT_EQ(libTKVList_Count(list), 9);
           EXPECT_EQ(libTKVList_GetList(list, "key"), nested);
         } else {
           EXPECT_EQ(packedList(list), before);
         }
         libTKVList_Free(list);
         return rc;
       }},
      tkvAdd(
          "libTKVList_AddListCopy",
          [&in](TKVList* l) { return libTKVList_AddListCopy(l, "key", in.list); },
          [&in](const TKVElement* e) { return packedList(e->value.list) == in.listBytes; }),
      pack(
          "libTKVList_Pack",
          [&in](int* length) { return libTKVList_Pack(in.list, TKV_FORMAT_DEFAULT, length); },
          libTKVList_FreeBuffer),
      {"libTKVList_Unpack",
       [&in](int nth) {
         TKVList* list = underFailure(nth, [&] {
           return libTKVList_Unpack(in.listBytes.data(), static_cast<int>(in.listBytes.size()),
                                    TKV_FORMAT_DEFAULT);
         });
         if (list == nullptr) return kMemory;
         EXPECT_EQ(packedList(list), in.listBytes);
         libTKVList_Free(list);
         return 1;
       }},
      // Nothing to report but a log line, which is lost when no allocation succeeds.
      {"libTKVList_Print",
       [&in](int nth) {
         underFailure(nth, [&] {
           libTKVList_Print(in.list, "title", LIBLOG_INFO);
           return 0;
         });
         return 1;
       },
       1},

      // ---- values and parameter lists ----
      dataSet("libRPC_Data_SetBuffer",
              [](S_RPC_DATA* d) { return libRPC_Data_SetBuffer(d, RPC_TYPE_TEXT, "ABC", 3, 3); }),
      dataSet("libRPC_Data_SetString",
              [](S_RPC_DATA* d) { return libRPC_Data_SetString(d, "new"); }),
      dataSet("libRPC_Data_Copy", [&in](S_RPC_DATA* d) { return libRPC_Data_Copy(d, &in.text); }),
      paramAdd("libRPC_Params_Append",
               [&in](S_RPC_PARAMS* p) { return libRPC_Params_Append(p, "new", &in.text); }),
      {"libRPC_Params_AppendMove",
       [](int nth) {
         S_RPC_PARAMS params{};
         addStrings(&params, 2, "old");
         const std::string before = describe(params);
         S_RPC_DATA data{};
         libRPC_Data_SetString(&data, "moved");
         const int rc =
             underFailure(nth, [&] { return libRPC_Params_AppendMove(&params, "new", &data); });
         EXPECT_EQ(data.type, RPC_TYPE_NONE);  // moved, or released on failure
         if (rc == 1) {
           EXPECT_STREQ(params.items[2].data.value.p, "moved");
         } else {
           EXPECT_EQ(describe(params), before);
         }
         libRPC_Params_Release(&params);
         return rc;
       }},
      {"libRPC_Params_Copy",
       [&in](int nth) {
         S_RPC_PARAMS copy{};
         addStrings(&copy, 1, "old");
         const int rc = underFailure(nth, [&] { return libRPC_Params_Copy(&copy, &in.many); });
         if (rc == 1) {
           EXPECT_EQ(describe(copy), describe(in.many));
         } else {
           EXPECT_EQ(copy.count, 0);
           EXPECT_EQ(copy.items, nullptr);
         }
         libRPC_Params_Release(&copy);
         return rc;
       }},
      // The setters log their failures under one name.
      setParam("libRPC_SetParamChar",
               [](S_RPC_PARAMS* p) { return libRPC_SetParamChar(p, "new", 'c'); }),
      setParam("libRPC_SetParamShort",
               [](S_RPC_PARAMS* p) { return libRPC_SetParamShort(p, "new", 2); }),
      setParam("libRPC_SetParamInt",
               [](S_RPC_PARAMS* p) { return libRPC_SetParamInt(p, "new", 3); }),
      setParam("libRPC_SetParamLong",
               [](S_RPC_PARAMS* p) { return libRPC_SetParamLong(p, "new", 4); }),
      setParam("libRPC_SetParamDouble",
               [](S_RPC_PARAMS* p) { return libRPC_SetParamDouble(p, "new", 0.5); }),
      setParam("libRPC_SetParamString",
               [](S_RPC_PARAMS* p) { return libRPC_SetParamString(p, "new", "text"); }),
      setParam("libRPC_SetParamVariant",
               [](S_RPC_PARAMS* p) { return libRPC_SetParamVariant(p, "new", "\x01\x02", 2); }),
      setParam("libRPC_SetParamIntText",
               [](S_RPC_PARAMS* p) { return libRPC_SetParamIntText(p, "new", 42, 20, 0); }),
      setParam("libRPC_SetParamDoubleText",
               [](S_RPC_PARAMS* p) { return libRPC_SetParamDoubleText(p, "new", 1.5, 20, 2, 1); }),
      setParam("libRPC_SetParamStringText",
               [](S_RPC_PARAMS* p) {
                 return libRPC_SetParamStringText(p, "new", "a text of more than fifteen", 30, 1);
               }),

      // ---- messages ----
      pack("libRPC_Message_PackHeaderOnly",
           [](int* length) {
             return libRPC_Message_PackHeaderOnly(RPC_OBJ_HEARTBEAT, RPC_MSG_HEARTBEAT, 0, 0,
                                                  length);
           }),
      pack("libRPC_Message_PackProperty",
           [&in](int* length) {
             return libRPC_Message_PackProperty(RPC_MSG_SET, "STR", &in.text, 1, 0, length);
           }),
      pack("libRPC_Message_PackMethod",
           [&in](int* length) {
             return libRPC_Message_PackMethod(RPC_MSG_RESPONSE, "Login", &in.text, nullptr, &in.few,
                                              2, 1, length);
           }),
      pack("libRPC_Message_PackEvent",
           [&in](int* length) {
             return libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnRing", &in.few, 3, 1, length);
           }),
      unpack("libRPC_Message_UnpackProperty", in.propertySet, &in.text, nullptr,
             [](const Bytes& b, S_RPC_DATA* value, S_RPC_PARAMS*) {
               S_RPC_MESSAGE_HEADER header{};
               char name[RPC_NAME_MAX + 1];
               return libRPC_Message_UnpackProperty(b.data(), static_cast<int>(b.size()), &header,
                                                    name, value);
             }),
      unpack("libRPC_Message_UnpackMethod", in.methodCall, nullptr, &in.many,
             [](const Bytes& b, S_RPC_DATA* value, S_RPC_PARAMS* params) {
               S_RPC_MESSAGE_HEADER header{};
               char name[RPC_NAME_MAX + 1];
               S_RPC_PARAMS out{};
               const int rc = libRPC_Message_UnpackMethod(b.data(), static_cast<int>(b.size()),
                                                          &header, name, value, params, &out);
               libRPC_Params_Release(&out);  // frees nothing: nothing went there
               return rc;
             }),
      unpack("libRPC_Message_UnpackEvent", in.eventFire, nullptr, &in.few,
             [](const Bytes& b, S_RPC_DATA*, S_RPC_PARAMS* params) {
               S_RPC_MESSAGE_HEADER header{};
               char name[RPC_NAME_MAX + 1];
               return libRPC_Message_UnpackEvent(b.data(), static_cast<int>(b.size()), &header,
                                                 name, params);
             }),
      unpack("libRPC_Message_UnpackData", in.propertySet, &in.text, nullptr,
             [](const Bytes& b, S_RPC_DATA* value, S_RPC_PARAMS*) {
               const int skip = RPC_HEADER_SIZE + 2 + 3;  // header, then the name "STR"
               const int used = libRPC_Message_UnpackData(b.data() + skip,
                                                          static_cast<int>(b.size()) - skip, value);
               return used > 0 ? 1 : used;
             }),

      // ---- interface definitions ----
      {"libRPC_IFFormat_Create",
       [](int nth) {
         S_RPC_IF_FORMAT* format = underFailure(nth, [] { return libRPC_IFFormat_Create(); });
         if (format == nullptr) return kMemory;
         EXPECT_EQ(format->propertyCount + format->methodCount + format->eventCount, 0);
         libRPC_IFFormat_Release(format);
         return 1;
       }},
      {"libRPC_IFFormat_Copy",
       [&in](int nth) {
         S_RPC_IF_FORMAT* copy = underFailure(nth, [&] { return libRPC_IFFormat_Copy(in.format); });
         if (copy == nullptr) return kMemory;
         EXPECT_EQ(describe(copy), in.formatText);
         EXPECT_STREQ(copy->scriptText, kScript);
         libRPC_IFFormat_Release(copy);
         return 1;
       }},
      parse("libRPC_SetScript", in,
            [](S_RPC_IF_FORMAT* f) { return libRPC_SetScript(f, kScript); }),
      parse("libRPC_IFDefineScript_Parser", in,
            [](S_RPC_IF_FORMAT* f) { return libRPC_IFDefineScript_Parser(f, kScript); }),

      // ---- utilities ----
      {"CLibUtil_MyMutex::CLibUtil_MyMutex",
       [](int nth) {
         const std::string name = uniqueName("libRPC::memory::mutex::");
         std::optional<CLibUtil_MyMutex> mutex;
         underFailure(nth, [&] {
           mutex.emplace(name.c_str());
           return 0;
         });
         const int rc = mutex->IsUsable() ? 1 : kMemory;
         EXPECT_EQ(mutex->Lock(), rc == 1 ? 1 : -1);
         EXPECT_EQ(mutex->Unlock(), rc == 1 ? 1 : -1);
         CLibUtil_MyMutex again(name.c_str());  // the failed object left nothing behind
         EXPECT_EQ(again.Lock(), 1);
         EXPECT_EQ(again.Unlock(), 1);
         return rc;
       }},
      {"CLibUtil_MyMutex::LockFilePath",
       [](int nth) {
         const char* name = "libRPC::memory::a name longer than a short string";
         const std::string expected = CLibUtil_MyMutex::LockFilePath(name);
         const std::string path =
             underFailure(nth, [&] { return CLibUtil_MyMutex::LockFilePath(name); });
         if (path.empty()) return kMemory;
         EXPECT_EQ(path, expected);
         return 1;
       }},
      {"CLibUtil_MyQueue::CLibUtil_MyQueue",
       [](int nth) {
         const std::string name = uniqueName("libRPC::memory::queue::");
         std::optional<CLibUtil_MyQueue> queue;
         underFailure(nth, [&] {
           queue.emplace(static_cast<int>(sizeof(int)), 8, 1, name.c_str());
           return 0;
         });
         const int rc = queue->GetCapacity() == 0 ? kMemory : 1;
         const int item = 7;
         int out = 0;
         EXPECT_EQ(queue->PutData(&item), rc == 1);
         EXPECT_EQ(queue->GetData(&out), rc == 1);
         EXPECT_EQ(out, rc == 1 ? item : 0);
         return rc;
       }},
  };
  return cases;
}

class MemoryShortage : public ::testing::Test {
 protected:
  LogCapture log_;
  Inputs inputs_;
  std::vector<Case> cases_ = makeCases(inputs_);
};

TEST_F(MemoryShortage, EveryOperationReportsItWhenNoAllocationSucceeds) {
  for (const Case& c : cases_) {
    int result = 0;
    EXPECT_NO_THROW(result = c.run(kEveryAllocation)) << c.function;
    EXPECT_EQ(result, c.whenEveryAllocationFails) << c.function;
    EXPECT_GT(FailingAlloc::Refused(), 0) << c.function << " asked for no memory";
  }
}

// The first allocation of an operation fails, then only the second, and so on until the
// operation runs to its end: wherever memory runs out, the failure is reported and logged,
// and the objects are left complete.
TEST_F(MemoryShortage, AnyOneAllocationMayFail) {
  const std::string text = libRPC_ErrorMessage(kMemory);
  constexpr int kMostAllocations = 3000;
  const testing::TestResult& outcome =
      *testing::UnitTest::GetInstance()->current_test_info()->result();
  for (const Case& c : cases_) {
    const int reportedBefore = outcome.total_part_count();
    int nth = 1;
    for (; nth <= kMostAllocations; ++nth) {
      log_.clear();
      int result = 0;
      EXPECT_NO_THROW(result = c.run(nth)) << c.function << ", allocation " << nth;
      if (FailingAlloc::Refused() == 0) {  // fewer allocations than nth: none failed
        EXPECT_EQ(result, 1) << c.function;
        break;
      }
      if (c.whenEveryAllocationFails == 1) continue;  // nothing to report
      EXPECT_EQ(result, kMemory) << c.function << ", allocation " << nth;
      const std::string logged = log_.text();
      EXPECT_NE(logged.find(c.loggedAs), std::string::npos)
          << c.function << ", allocation " << nth << ":\n"
          << logged;
      EXPECT_NE(logged.find(text), std::string::npos)
          << c.function << ", allocation " << nth << ":\n"
          << logged;
      if (outcome.total_part_count() > reportedBefore) break;  // one report per operation
    }
    EXPECT_LE(nth, kMostAllocations) << c.function << " never ran to its end";
  }
}

}  // namespace
