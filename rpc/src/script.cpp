// Parser of the interface definition script.
//
// The text is read character by character into a statement buffer; `{`, `}`, `:` and `;`
// end a statement and select its kind. Each statement is cut into tokens (stored in the
// definition's token area) and interpreted by kind. Parsing stops at the first failure.
#include "rpc/script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "rpc/errors.h"
#include "rpc/log.h"

namespace {

// Parses an interface definition script into an S_RPC_IF_FORMAT, and also creates, clears, copies
// and searches such definitions. Parser::run reads the text once and drops comments. It hands each
// statement to header, blockEnd, label or declaration according to its terminator. Declarations
// then pass through tokenize, parseType, parseInitialValue and parseParamList, and end as records
// appended to the definition's property, method or event list. Every statement's tokens live in
// the definition's tokenBuffer, so each statement overwrites the previous one's tokens. The first
// failing step stops the parse, and the failure is logged with the line and the statement text.
constexpr int kTokenSlotSize = RPC_NAME_MAX + 1;
// The token area is RPC_TOKEN_SLOTS fixed slots, each holding up to RPC_NAME_MAX characters plus
// the terminator; token i starts at i * kTokenSlotSize.
constexpr size_t kTokenAreaSize = static_cast<size_t>(RPC_TOKEN_SLOTS) * kTokenSlotSize;

// Set by the last label statement; declarations are interpreted by it and refused while it is
// None.
enum class Section { None, Properties, Methods, Events };
enum class Direction { In, Out, InOut };

// Tokens of the statement being interpreted; each is a zero-terminated slot of the
// definition's token area.
struct Tokens {
  const char* area = nullptr;
  int count = 0;
  const char* at(int i) const { return area + static_cast<size_t>(i) * kTokenSlotSize; }
  // An index at or past count compares false instead of reading a stale slot, so callers may probe
  // beyond the last token.
  bool is(int i, const char* text) const { return i < count && std::strcmp(at(i), text) == 0; }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts `statement` into tokens. Blanks separate tokens; each character of `delimiters`
// is a token of its own. Reads one token beyond `maxTokens` so an excess is detected.
int tokenize(char* area, const char* statement, const char* delimiters, int maxTokens,
             int tooManyCode, Tokens* out) {
  // Worked example with the property delimiters ()[]=\"': `char(1) c = 'a'` yields char ( 1 ) c =
  // ' a ', which is nine tokens.
  out->area = area;
  out->count = 0;
  int length = 0;
  auto emit = [&]() -> int {
    if (out->count >= maxTokens) return tooManyCode;
    char* slot = area + static_cast<size_t>(out->count) * kTokenSlotSize;
    slot[length] = '\0';
    ++out->count;
    length = 0;
    return 1;
  };
  auto current = [&]() { return area + static_cast<size_t>(out->count) * kTokenSlotSize; };
  for (const char* p = statement; *p != '\0'; ++p) {
    const char c = *p;
    // Blanks only end the current token, while a delimiter also becomes a one-character token of
    // its own, so `x=1` and `x = 1` give the same three tokens.
    if (isBlank(c) || std::strchr(delimiters, c) != nullptr) {
      if (length > 0) {
        if (int rc = emit(); rc != 1) return rc;
      }
      if (!isBlank(c)) {
        if (out->count >= maxTokens) return tooManyCode;
        current()[0] = c;
        length = 1;
        if (int rc = emit(); rc != 1) return rc;
      }
      continue;
    }
    // Starting a new token when all slots are used fails before anything is written; for header,
    // whose limit is 2, `interface A B` stops here at the B.
    if (length == 0 && out->count >= maxTokens) return tooManyCode;
    // A slot holds at most RPC_NAME_MAX characters, so one more character fails; this limit
    // applies to every token, including values between quotes.
    if (length >= RPC_NAME_MAX) return RPC_ERR_SCRIPT_NAME_TOO_LONG;
    current()[length++] = c;
  }
  // A statement that ends inside a token still emits it; an all-blank statement leaves count at 0.
  if (length > 0) return emit();
  return 1;
}

// A letter or underscore followed by letters, digits and underscores, ASCII only: `_a1` passes,
// while `1a`, `a-b` and an empty name fail.
bool isValidName(const char* name) {
  if (!isAsciiLetter(name[0]) && name[0] != '_') return false;
  for (const char* p = name + 1; *p != '\0'; ++p) {
    if (!isAsciiLetter(*p) && !isAsciiDigit(*p) && *p != '_') return false;
  }
  return true;
}

// Digits and dots in any arrangement; the value itself is read later by integerValue and strtod.
bool isNumberToken(const char* token) {
  if (*token == '\0') return false;
  for (const char* p = token; *p != '\0'; ++p) {
    if (!isAsciiDigit(*p) && *p != '.') return false;
  }
  return true;
}

// Used for array sizes, so a size such as `1.5` or `-3` is refused.
bool isDigitsOnly(const char* token) {
  if (*token == '\0') return false;
  for (const char* p = token; *p != '\0'; ++p) {
    if (!isAsciiDigit(*p)) return false;
  }
  return true;
}

// The integer part of a token of digits and dots, saturated far above any limit used.
long long integerValue(const char* token) {
  // Stops at the first non-digit, so `12.9` gives 12 and a token starting with a dot gives 0.
  long long value = 0;
  for (const char* p = token; isAsciiDigit(*p); ++p) {
    value = value * 10 + (*p - '0');
    if (value > (1LL << 40)) return 1LL << 40;
  }
  return value;
}

// One script keyword, accepted in all-lower or all-upper case only, so `Int` matches neither.
struct TypeKeyword {
  const char* lower;
  const char* upper;
  int type;
};

// Matched by exact string compare; the forms "9" and "x" select RPC_TYPE_NUMTEXT and
// RPC_TYPE_TEXT, which parseType accepts only with a size.
constexpr TypeKeyword kTypeKeywords[] = {
    {"char", "CHAR", RPC_TYPE_CHAR},
    {"short", "SHORT", RPC_TYPE_SHORT},
    {"int", "INT", RPC_TYPE_INT},
    {"long", "LONG", RPC_TYPE_LONG},
    {"double", "DOUBLE", RPC_TYPE_DOUBLE},
    {"9", "9", RPC_TYPE_NUMTEXT},
    {"x", "X", RPC_TYPE_TEXT},
    {"string", "STRING", RPC_TYPE_STRING},
    {"variant", "VARIANT", RPC_TYPE_VARIANT},
    {"void", "VOID", RPC_TYPE_VOID},
};

// Byte size of an unsized scalar; NUMTEXT and TEXT never reach here because they require a size.
int scalarSize(int type) {
  switch (type) {
    case RPC_TYPE_CHAR:
      return 1;
    case RPC_TYPE_SHORT:
      return 2;
    case RPC_TYPE_INT:
      return 4;
    default:
      return 8;  // long, double
  }
}

// Parses a type specifier at `*pos` (one token, or four with a size) into `data`.
int parseType(const Tokens& t, int* pos, S_RPC_DATA* data) {
  // Whatever `data` held before is released, then the record is filled from the tokens.
  libRPC_Data_Release(data);
  const char* keyword = t.at(*pos);
  int type = 0;
  // No break is needed: the keywords are distinct, so at most one entry matches.
  for (const TypeKeyword& k : kTypeKeywords) {
    if (std::strcmp(keyword, k.lower) == 0 || std::strcmp(keyword, k.upper) == 0) type = k.type;
  }
  if (type == 0) return RPC_ERR_SCRIPT_UNKNOWN_TYPE;
  // string, variant and void take one token and no size, so a following `(` is left for the
  // caller, which for a method is the parameter list.
  if (type == RPC_TYPE_STRING || type == RPC_TYPE_VARIANT || type == RPC_TYPE_VOID) {
    data->type = type;
    *pos += 1;
    return 1;
  }
  // A size needs four tokens with matching brackets, `int[3]` or `int(3)`; a mixed form such as
  // `int(3]` counts as unsized.
  const bool sized = t.count - *pos >= 4 && ((t.is(*pos + 1, "(") && t.is(*pos + 3, ")")) ||
                                             (t.is(*pos + 1, "[") && t.is(*pos + 3, "]")));
  if (!sized) {
    // Unsized NUMTEXT and TEXT are refused; unsized other scalars get count 1.
    if (type == RPC_TYPE_NUMTEXT || type == RPC_TYPE_TEXT) return RPC_ERR_SCRIPT_ARRAY_SIZE;
    data->type = type;
    data->count = 1;
    data->size = scalarSize(type);
    *pos += 1;
    return 1;
  }
  const char* digits = t.at(*pos + 2);
  if (!isDigitsOnly(digits)) return RPC_ERR_SCRIPT_ARRAY_SIZE;
  const long long n = integerValue(digits);
  if (type == RPC_TYPE_NUMTEXT || type == RPC_TYPE_TEXT) {
    // A zero width is refused for NUMTEXT and TEXT only; other types with size 0 pass through.
    if (n == 0) return RPC_ERR_SCRIPT_ARRAY_SIZE;
  } else {
    type += RPC_TYPE_CHAR_ARRAY - RPC_TYPE_CHAR;  // char 1 -> 17, ..., double 5 -> 21
  }
  // The byte size uses the element size of the final array type, so the number in brackets counts
  // elements: `int[10]` is 10 times the element size of the int-array type.
  const long long size = n * libRPC_Data_ElementSize(type);
  if (size > RPC_MAX_BODY_LENGTH) return RPC_ERR_SCRIPT_ARRAY_SIZE;  // could never travel
  data->type = type;
  data->count = static_cast<int32_t>(n);
  data->size = static_cast<int32_t>(size);
  *pos += 4;
  return 1;
}

// Gives a declared buffer type its zero-filled buffer, so every record from the script
// can be packed and copied without special cases. 1, or -10901 with the record released.
int allocateDeclared(S_RPC_DATA* data) {
  // Types without a buffer keep the values parseType set.
  if (!libRPC_Data_HasBuffer(data->type)) return 1;
  return libRPC_Data_SetBuffer(data, data->type, nullptr, data->size, data->count);
}

// Reads a quoted value `q text q` at `*pos`; nullptr when the form is not met.
const char* quotedValue(const Tokens& t, int* pos, const char* quote) {
  // Needs exactly open quote, one token, close quote; quotes are delimiters and blanks split
  // tokens, so both `'a b'` and an empty `''` fail the form.
  if (!t.is(*pos, quote) || *pos + 2 >= t.count) return nullptr;
  const char* value = t.at(*pos + 1);
  if (std::strcmp(value, quote) == 0 || !t.is(*pos + 2, quote)) return nullptr;
  *pos += 3;
  return value;
}

// Parses an initial value at `*pos` for the declared record `data` and stores it. -10901
// when memory runs out for the value.
int parseInitialValue(const Tokens& t, int* pos, S_RPC_DATA* data) {
  // A missing value token fails before the type is examined.
  if (*pos >= t.count) return RPC_ERR_SCRIPT_INITIAL_VALUE;
  switch (data->type) {
    case RPC_TYPE_CHAR: {
      const char* value = quotedValue(t, pos, "'");
      // The single token between the quotes must be exactly one character.
      if (value == nullptr || std::strlen(value) != 1) return RPC_ERR_SCRIPT_INITIAL_VALUE;
      libRPC_Data_SetChar(data, value[0]);
      return 1;
    }
    case RPC_TYPE_SHORT:
    case RPC_TYPE_INT:
    case RPC_TYPE_LONG:
    case RPC_TYPE_DOUBLE:
    case RPC_TYPE_NUMTEXT: {
      const char* token = t.at(*pos);
      if (!isNumberToken(token)) return RPC_ERR_SCRIPT_INITIAL_VALUE;
      const long long whole = integerValue(token);
      // Only the integer part is checked against 65535; 40000 is stored as the int16 with the same
      // 16 bits, -25536.
      if (data->type == RPC_TYPE_SHORT) {
        if (whole > 65535) return RPC_ERR_SCRIPT_VALUE_TOO_LONG;
        libRPC_Data_SetShort(data, static_cast<int16_t>(static_cast<uint16_t>(whole)));
      } else if (data->type == RPC_TYPE_INT) {
        libRPC_Data_SetInt(data, static_cast<int32_t>(static_cast<uint32_t>(whole)));
      } else if (data->type == RPC_TYPE_LONG) {
        libRPC_Data_SetLong(data, static_cast<int32_t>(static_cast<uint32_t>(whole)));
      } else if (data->type == RPC_TYPE_DOUBLE) {
        // The double takes the whole token through strtod, fraction included, unlike the integer
        // types.
        libRPC_Data_SetDouble(data, std::strtod(token, nullptr));
      } else {
        // The value printed without decimals, zero-filled on the left to the width.
        const double value = std::strtod(token, nullptr);
        // Example: width 5 and token 42.7 print as `43`, so printed is 2, three '0' fill the left
        // and the field reads 00043; a value needing six digits is refused.
        const int printed = std::snprintf(nullptr, 0, "%.0f", value);
        const int width = data->count;
        if (printed > width) return RPC_ERR_SCRIPT_VALUE_TOO_LONG;
        // The buffer is replaced by one of exactly width bytes before the digits are written into
        // it.
        if (libRPC_Data_SetBuffer(data, RPC_TYPE_NUMTEXT, nullptr, width, width) != 1) {
          return RPC_ERR_MEMORY_ALLOC;
        }
        char* field = data->value.p;
        std::memset(field, '0', static_cast<size_t>(width - printed));
        std::snprintf(field + (width - printed), static_cast<size_t>(printed) + 1, "%.0f", value);
      }
      *pos += 1;
      return 1;
    }
    case RPC_TYPE_TEXT:
    case RPC_TYPE_STRING:
    case RPC_TYPE_CHAR_ARRAY: {
      const char* value = quotedValue(t, pos, "\"");
      if (value == nullptr) return RPC_ERR_SCRIPT_INITIAL_VALUE;
      const auto length = static_cast<int32_t>(std::strlen(value));
      // string has no declared width, so text of any length is stored as it is.
      if (data->type == RPC_TYPE_STRING) {
        return libRPC_Data_SetString(data, value) == 1 ? 1 : RPC_ERR_MEMORY_ALLOC;
      }
      // Example: char[5] with "ab" becomes a, b and three zero bytes; x(5) with "ab" becomes ab
      // and three blanks; "abcdef" is refused for both.
      const int32_t width = data->count;
      if (length > width) return RPC_ERR_SCRIPT_VALUE_TOO_LONG;
      // The text, then blanks (text) or zero bytes (char array) up to the width.
      const char pad = data->type == RPC_TYPE_TEXT ? ' ' : '\0';
      // data->size is passed as the byte size and width as the count, matching what parseType
      // declared.
      if (libRPC_Data_SetBuffer(data, data->type, nullptr, data->size, width) != 1) {
        return RPC_ERR_MEMORY_ALLOC;
      }
      std::memcpy(data->value.p, value, static_cast<size_t>(length));
      std::memset(data->value.p + length, pad, static_cast<size_t>(width - length));
      return 1;
    }
    // Other types, such as variant and arrays of numbers, take no initial value.
    default:
      return RPC_ERR_SCRIPT_INITIAL_VALUE;
  }
}

// One parameter list split by direction: in gets IN and INOUT parameters, out gets OUT and INOUT
// parameters, so an INOUT name appears in both.
struct ParamListResult {
  S_RPC_PARAMS in;
  S_RPC_PARAMS out;
  bool hasOut = false;  // an OUT or INOUT parameter was declared
};

// Parses `( ... )` from `open` (the `(` token) to the last token of the statement.
int parseParamList(const Tokens& t, int open, bool isEvent, ParamListResult* result) {
  // The list must run to the end of the statement: close is the last token, so anything after `)`
  // fails, as in `void f(int a) x`.
  const int close = t.count - 1;
  if (!t.is(open, "(") || close <= open || !t.is(close, ")")) return RPC_ERR_SCRIPT_PARAM_LIST;
  int pos = open + 1;
  // `()` and `(void)` both give empty lists.
  if (pos == close) return 1;
  if (pos + 1 == close && (t.is(pos, "void") || t.is(pos, "VOID"))) return 1;
  for (;;) {
    if (pos >= close) return RPC_ERR_SCRIPT_PARAM_LIST;
    // A parameter without a direction word is IN.
    Direction direction = Direction::In;
    if (t.is(pos, "in") || t.is(pos, "IN")) {
      ++pos;
    } else if (t.is(pos, "out") || t.is(pos, "OUT")) {
      direction = Direction::Out;
      ++pos;
    } else if (t.is(pos, "inout") || t.is(pos, "INOUT")) {
      direction = Direction::InOut;
      ++pos;
    }
    if (direction != Direction::In) {
      result->hasOut = true;
      // Events accept only IN parameters; hasOut is set before this check.
      if (isEvent) return RPC_ERR_SCRIPT_EVENT_NOT_IN;
    }
    if (pos >= close) return RPC_ERR_SCRIPT_PARAM_LIST;

    S_RPC_DATA data{};
    int rc = parseType(t, &pos, &data);
    if (rc != 1) return rc;
    // void is only a return type: `(void a)` and `(int a, void b)` are refused here.
    if (data.type == RPC_TYPE_VOID) return RPC_ERR_SCRIPT_VOID_PARAM;
    if (pos >= close) return RPC_ERR_SCRIPT_PARAM_LIST;
    const char* name = t.at(pos);
    if (!isValidName(name)) return RPC_ERR_SCRIPT_BAD_NAME;
    ++pos;
    // The buffer is allocated first, so a parameter without a value still carries a zero-filled
    // buffer of its declared width.
    if (allocateDeclared(&data) != 1) return RPC_ERR_MEMORY_ALLOC;
    // `= value` is optional, but the value must come before the closing parenthesis, so `(int a
    // =)` fails.
    if (t.is(pos, "=") && pos < close) {
      ++pos;
      if (pos >= close) {
        libRPC_Data_Release(&data);
        return RPC_ERR_SCRIPT_INITIAL_VALUE;
      }
      rc = parseInitialValue(t, &pos, &data);
      if (rc != 1) {
        libRPC_Data_Release(&data);
        return rc;
      }
    }
    const bool toIn = direction != Direction::Out;
    const bool toOut = direction != Direction::In;
    // Names are unique per direction: `in int a, out int a` passes, while `in int a, inout int a`
    // fails on the in list.
    if ((toIn && libRPC_Params_Lookup(&result->in, name) != nullptr) ||
        (toOut && libRPC_Params_Lookup(&result->out, name) != nullptr)) {
      libRPC_Data_Release(&data);
      return RPC_ERR_SCRIPT_DUP_PARAM;
    }
    // For INOUT the out list gets a copy first, while data is still owned here; the original then
    // moves to the in list.
    if (toIn && toOut && libRPC_Params_Append(&result->out, name, &data) != 1) {
      libRPC_Data_Release(&data);
      return RPC_ERR_MEMORY_ALLOC;
    }
    if (libRPC_Params_AppendMove(toIn ? &result->in : &result->out, name, &data) != 1) {
      return RPC_ERR_MEMORY_ALLOC;
    }

    if (pos == close) return 1;
    // Parameters are separated by commas; any other token between them fails.
    if (!t.is(pos, ",")) return RPC_ERR_SCRIPT_PARAM_LIST;
    ++pos;
  }
}

// A new zero-filled record at the end of the list; nullptr, with the list unchanged, when
// memory runs out.
template <typename T>
T* appendRecord(T** list, int32_t* count) {
  // Each call grows the list by exactly one record with realloc, so pointers taken into the list
  // earlier, such as those from the Find functions, may not stay valid after an append.
  void* grown = std::realloc(*list, (static_cast<size_t>(*count) + 1) * sizeof(T));
  if (grown == nullptr) return nullptr;
  *list = static_cast<T*>(grown);
  T* record = &(*list)[*count];
  // Zeroing gives the new record an empty name, null handlers and empty data before the caller
  // fills it.
  std::memset(static_cast<void*>(record), 0, sizeof(T));
  ++*count;
  return record;
}

// State of one parse of one text into one definition; each call builds a fresh Parser, so every
// text needs its own interface header, while members already in the definition still count as
// duplicates.
class Parser {
 public:
  explicit Parser(S_RPC_IF_FORMAT* format) : format_(format) {}

  int run(const char* text);

 private:
  int statement(char terminator);
  int header();
  int blockEnd();
  int label();
  int declaration();
  int property();
  int member(bool isEvent);
  void logFailure(int code);

  S_RPC_IF_FORMAT* format_;
  // Set by the first accepted header; declarations before it fail.
  bool headerRead_ = false;
  Section section_ = Section::None;
  // opened_ and closed_ count braces for the final log message; depth_ alone decides the final
  // balance check.
  int opened_ = 0;
  int closed_ = 0;
  int depth_ = 0;
  // The line of the current character, starting at 1 and counted inside comments too, for error
  // logs.
  int line_ = 1;
  std::string statement_;
  // Views into format_->tokenBuffer for the statement being interpreted.
  Tokens tokens_;
};

int Parser::run(const char* text) {
  // With room for the longest statement, appending a character never needs memory.
  try {
    statement_.reserve(RPC_STATEMENT_MAX_LENGTH);
  } catch (const std::bad_alloc&) {
    logFailure(RPC_ERR_MEMORY_ALLOC);
    return RPC_ERR_MEMORY_ALLOC;
  }
  // Comment markers are recognized anywhere, even inside quotes, and comment text never reaches
  // the statement.
  enum { Code, LineComment, BlockComment } mode = Code;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    // Counted before the comment handling, so lines inside comments still advance the count.
    if (c == '\n') ++line_;
    if (mode == LineComment) {
      // The newline that ends a line comment is dropped with it.
      if (c == '\n') mode = Code;
      continue;
    }
    if (mode == BlockComment) {
      if (c == '*' && p[1] == '/') {
        mode = Code;
        ++p;
      }
      continue;
    }
    // Looking one character ahead reads at most the terminating zero, which matches neither '/'
    // nor '*'.
    if (c == '/' && p[1] == '/') {
      mode = LineComment;
      ++p;
      continue;
    }
    if (c == '/' && p[1] == '*') {
      mode = BlockComment;
      ++p;
      continue;
    }
    // The four terminators never join a statement; they choose how the text gathered since the
    // previous terminator is read, so a ':' or ';' inside a quoted value ends the statement there.
    if (c == '{' || c == '}' || c == ':' || c == ';') {
      // The counters change before the statement runs, so header sees opened_ already including
      // this brace.
      if (c == '{') {
        ++opened_;
        ++depth_;
      } else if (c == '}') {
        ++closed_;
        --depth_;
      }
      const int rc = statement(c);
      if (rc != 1) {
        logFailure(rc);
        return rc;
      }
      // Cleared only after success; on failure the statement stays for logFailure.
      statement_.clear();
      continue;
    }
    // An overlong statement fails instead of growing the string, so the reserve at the start stays
    // the only allocation.
    if (statement_.size() >= static_cast<size_t>(RPC_STATEMENT_MAX_LENGTH)) {
      logFailure(RPC_ERR_SCRIPT_SYNTAX);
      return RPC_ERR_SCRIPT_SYNTAX;
    }
    statement_.push_back(c);
  }
  if (depth_ != 0) {
    liblog_WriteFlags(LIBLOG_ERROR,
                      "%s::오브젝트[%s]의 블락 시작 문자의 개수[%d]와 종료 문자의 개수[%d]가 "
                      "맞지 않습니다.",
                      "libRPC_IFDefineScript_Parser", format_->name, opened_, closed_);
    return RPC_ERR_SCRIPT_BLOCK_COUNT;
  }
  return 1;
}

// Logs the object name from the header, the current line and the statement in progress, then the
// text of the code.
void Parser::logFailure(int code) {
  liblog_WriteFlags(LIBLOG_ERROR, "%s::오브젝트[%s]의 구문 분석 에러 입니다. Line=[%d], 구문=[%s]",
                    "libRPC_IFDefineScript_Parser", format_->name, line_, statement_.c_str());
  liblog_WriteFlags(LIBLOG_ERROR, "내용=[%s]", libRPC_ErrorText(code));
}

int Parser::statement(char terminator) {
  switch (terminator) {
    case '{':
      return header();
    case '}':
      return blockEnd();
    case ':':
      return label();
    default:
      return declaration();
  }
}

int Parser::header() {
  // A second brace after the header fails: opened_ already counts this brace, so it is 1 only for
  // the first.
  if (headerRead_ && opened_ != 1) return RPC_ERR_SCRIPT_BLOCK_AGAIN;
  const int rc =
      tokenize(format_->tokenBuffer, statement_.c_str(), "", 2, RPC_ERR_SCRIPT_SYNTAX, &tokens_);
  if (rc != 1) return rc;
  // Exactly `interface Name`: fewer tokens fail here, and more fail inside tokenize.
  if (tokens_.count != 2) return RPC_ERR_SCRIPT_SYNTAX;
  if (!tokens_.is(0, "interface") && !tokens_.is(0, "INTERFACE")) {
    return RPC_ERR_SCRIPT_UNKNOWN_OBJECT;
  }
  // The name goes into the definition, where the failure logs read it from.
  libRPC_CopyName(format_->name, tokens_.at(1));
  headerRead_ = true;
  return 1;
}

int Parser::blockEnd() {
  // The text before `}` must be blank, so a declaration has to be closed by ';' before the brace.
  for (char c : statement_) {
    if (!isBlank(c)) return RPC_ERR_SCRIPT_SYNTAX;
  }
  return 1;
}

int Parser::label() {
  // Labels may repeat and come in any order; each one switches the section for the declarations
  // after it.
  const int rc =
      tokenize(format_->tokenBuffer, statement_.c_str(), "", 1, RPC_ERR_SCRIPT_SYNTAX, &tokens_);
  if (rc != 1) return rc;
  if (tokens_.count != 1) return RPC_ERR_SCRIPT_SYNTAX;
  if (tokens_.is(0, "properties") || tokens_.is(0, "PROPERTIES")) {
    section_ = Section::Properties;
  } else if (tokens_.is(0, "methods") || tokens_.is(0, "METHODS")) {
    section_ = Section::Methods;
  } else if (tokens_.is(0, "events") || tokens_.is(0, "EVENTS")) {
    section_ = Section::Events;
  } else {
    return RPC_ERR_SCRIPT_UNKNOWN_LABEL;
  }
  return 1;
}

int Parser::declaration() {
  // Checked in this order: first a missing header, then a missing label.
  if (!headerRead_) return RPC_ERR_SCRIPT_NO_OBJECT;
  if (section_ == Section::None) return RPC_ERR_SCRIPT_NO_LABEL;
  if (section_ == Section::Properties) return property();
  return member(section_ == Section::Events);
}

int Parser::property() {
  // Nine slots fit the longest property form, such as `char(1) c = 'a'`; a longer statement fails
  // with the syntax code.
  int rc = tokenize(format_->tokenBuffer, statement_.c_str(), "()[]=\"'", 9, RPC_ERR_SCRIPT_SYNTAX,
                    &tokens_);
  if (rc != 1) return rc;
  // An empty statement such as the second ';' of `;;` is refused.
  if (tokens_.count == 0) return RPC_ERR_BUFFER_ZERO;
  const Tokens& t = tokens_;
  int pos = 0;
  S_RPC_DATA data{};
  rc = parseType(t, &pos, &data);
  if (rc != 1) return rc;
  if (pos >= t.count) return RPC_ERR_SCRIPT_PROPERTY_NAME;
  const char* name = t.at(pos++);
  if (!isValidName(name)) return RPC_ERR_SCRIPT_BAD_NAME;
  if (allocateDeclared(&data) != 1) return RPC_ERR_MEMORY_ALLOC;
  if (pos < t.count) {
    if (!t.is(pos, "=") || pos + 1 >= t.count) {
      libRPC_Data_Release(&data);
      return RPC_ERR_SCRIPT_PROPERTY_VALUE;
    }
    ++pos;
    rc = parseInitialValue(t, &pos, &data);
    // The value must end the statement; any failure other than memory is reported as a bad
    // property value.
    if (rc != 1 || pos != t.count) {
      libRPC_Data_Release(&data);
      return rc == RPC_ERR_MEMORY_ALLOC ? rc : RPC_ERR_SCRIPT_PROPERTY_VALUE;
    }
  }
  // Duplicates are checked against every property already in the definition, including those from
  // earlier parses into it.
  if (libRPC_IFFormat_FindProperty(format_, name) != nullptr) {
    libRPC_Data_Release(&data);
    return RPC_ERR_SCRIPT_DUP_PROPERTY;
  }
  S_RPC_PROPERTY_INFO* record = appendRecord(&format_->psPropertyList, &format_->propertyCount);
  if (record == nullptr) {
    libRPC_Data_Release(&data);
    return RPC_ERR_MEMORY_ALLOC;
  }
  libRPC_CopyName(record->name, name);
  // The buffer moves into the record, so data needs no release afterwards.
  libRPC_Data_Move(&record->data, &data);
  return 1;
}

int Parser::member(bool isEvent) {
  // Methods and events may use every slot; running out is reported as too many parameters.
  int rc = tokenize(format_->tokenBuffer, statement_.c_str(), "()[]=\"',", RPC_TOKEN_SLOTS,
                    RPC_ERR_SCRIPT_TOO_MANY_PARAMS, &tokens_);
  if (rc != 1) return rc;
  if (tokens_.count == 0) return RPC_ERR_BUFFER_ZERO;
  const Tokens& t = tokens_;
  const int noName = isEvent ? RPC_ERR_SCRIPT_EVENT_NAME : RPC_ERR_SCRIPT_METHOD_NAME;
  const int badList = isEvent ? RPC_ERR_SCRIPT_EVENT_PARAMS : RPC_ERR_SCRIPT_METHOD_PARAMS;
  int pos = 0;
  S_RPC_DATA returnData{};
  rc = parseType(t, &pos, &returnData);
  if (rc != 1) return rc;
  if (isEvent && returnData.type != RPC_TYPE_VOID) return RPC_ERR_SCRIPT_EVENT_RETURN;
  if (pos >= t.count) return noName;
  const char* name = t.at(pos++);
  // The name must be followed by `(` and at least one more token; parseParamList checks the rest.
  if (!t.is(pos, "(") || pos + 1 >= t.count) return badList;

  ParamListResult params{};
  rc = parseParamList(t, pos, isEvent, &params);
  if (rc != 1) {
    libRPC_Params_Release(&params.in);
    libRPC_Params_Release(&params.out);
    return rc;
  }
  // Methods and events are checked only within their own lists, so a method and an event may share
  // a name.
  const bool duplicate = isEvent ? libRPC_IFFormat_FindEvent(format_, name) != nullptr
                                 : libRPC_IFFormat_FindMethod(format_, name) != nullptr;
  if (duplicate) {
    libRPC_Params_Release(&params.in);
    libRPC_Params_Release(&params.out);
    return isEvent ? RPC_ERR_SCRIPT_DUP_EVENT : RPC_ERR_SCRIPT_DUP_METHOD;
  }
  if (isEvent) {
    S_RPC_EVENT_INFO* record = appendRecord(&format_->psEventList, &format_->eventCount);
    if (record == nullptr) {
      libRPC_Params_Release(&params.in);
      libRPC_Params_Release(&params.out);
      return RPC_ERR_MEMORY_ALLOC;
    }
    libRPC_CopyName(record->name, name);
    // The lists pass into the record by plain struct copy, and params is not released afterwards,
    // so ownership moves with them.
    record->in = params.in;
  } else {
    S_RPC_METHOD_INFO* record = nullptr;
    // The return buffer is allocated only after the parameters are accepted, so earlier failures
    // have no return buffer to release.
    if (allocateDeclared(&returnData) == 1) {
      record = appendRecord(&format_->psMethodList, &format_->methodCount);
    }
    if (record == nullptr) {
      libRPC_Data_Release(&returnData);
      libRPC_Params_Release(&params.in);
      libRPC_Params_Release(&params.out);
      return RPC_ERR_MEMORY_ALLOC;
    }
    libRPC_CopyName(record->name, name);
    libRPC_Data_Move(&record->returnData, &returnData);
    record->in = params.in;
    record->out = params.out;
  }
  return 1;
}

// Frees every list, the script copy and the token area, then zeroes the whole struct, name and
// counts included, leaving the same state that libRPC_IFFormat_Create produces.
void releaseContent(S_RPC_IF_FORMAT* format) {
  for (int32_t i = 0; i < format->propertyCount; ++i) {
    libRPC_Data_Release(&format->psPropertyList[i].data);
  }
  for (int32_t i = 0; i < format->methodCount; ++i) {
    libRPC_Data_Release(&format->psMethodList[i].returnData);
    libRPC_Params_Release(&format->psMethodList[i].in);
    libRPC_Params_Release(&format->psMethodList[i].out);
  }
  for (int32_t i = 0; i < format->eventCount; ++i)
    libRPC_Params_Release(&format->psEventList[i].in);
  std::free(format->psPropertyList);
  std::free(format->psMethodList);
  std::free(format->psEventList);
  std::free(format->scriptText);
  std::free(format->tokenBuffer);
  std::memset(format, 0, sizeof *format);
}

void logMemoryFailure(const char* function) {
  liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", function, libRPC_ErrorText(RPC_ERR_MEMORY_ALLOC));
}

// Copies the script text and the members of `from` into the empty definition `to`; false
// when memory runs out (what was copied stays in `to`, complete, for the caller to release).
bool copyContent(S_RPC_IF_FORMAT* to, const S_RPC_IF_FORMAT* from) {
  // The token area is not copied; the copy gets its own the next time it is parsed.
  std::memcpy(to->name, from->name, sizeof to->name);
  if (from->scriptText != nullptr) {
    const size_t length = std::strlen(from->scriptText);
    to->scriptText = static_cast<char*>(std::malloc(length + 1));
    if (to->scriptText == nullptr) return false;
    std::memcpy(to->scriptText, from->scriptText, length + 1);
    to->scriptLength = static_cast<int32_t>(length + 1);
  }
  // Records are appended one at a time, so the counts always match what the lists hold and
  // releaseContent can clean up after a failure midway.
  for (int32_t i = 0; i < from->propertyCount; ++i) {
    S_RPC_PROPERTY_INFO* record = appendRecord(&to->psPropertyList, &to->propertyCount);
    if (record == nullptr) return false;
    const S_RPC_PROPERTY_INFO& source = from->psPropertyList[i];
    std::memcpy(record->name, source.name, sizeof record->name);
    // Handlers are copied as function pointers along with the declarations.
    record->pfnPropertyHandler = source.pfnPropertyHandler;
    if (libRPC_Data_Copy(&record->data, &source.data) != 1) return false;
  }
  for (int32_t i = 0; i < from->methodCount; ++i) {
    S_RPC_METHOD_INFO* record = appendRecord(&to->psMethodList, &to->methodCount);
    if (record == nullptr) return false;
    const S_RPC_METHOD_INFO& source = from->psMethodList[i];
    std::memcpy(record->name, source.name, sizeof record->name);
    record->pfnMethodHandler = source.pfnMethodHandler;
    if (libRPC_Data_Copy(&record->returnData, &source.returnData) != 1 ||
        libRPC_Params_Copy(&record->in, &source.in) != 1 ||
        libRPC_Params_Copy(&record->out, &source.out) != 1) {
      return false;
    }
  }
  for (int32_t i = 0; i < from->eventCount; ++i) {
    S_RPC_EVENT_INFO* record = appendRecord(&to->psEventList, &to->eventCount);
    if (record == nullptr) return false;
    const S_RPC_EVENT_INFO& source = from->psEventList[i];
    std::memcpy(record->name, source.name, sizeof record->name);
    record->pfnEventHandler = source.pfnEventHandler;
    if (libRPC_Params_Copy(&record->in, &source.in) != 1) return false;
  }
  return true;
}

}  // namespace

S_RPC_IF_FORMAT* libRPC_IFFormat_Create() {
  // calloc gives null lists, zero counts and no token area.
  auto* format = static_cast<S_RPC_IF_FORMAT*>(std::calloc(1, sizeof(S_RPC_IF_FORMAT)));
  if (format == nullptr) logMemoryFailure("libRPC_IFFormat_Create");
  return format;
}

void libRPC_IFFormat_Clear(S_RPC_IF_FORMAT* format) {
  if (format != nullptr) releaseContent(format);
}

void libRPC_IFFormat_Release(S_RPC_IF_FORMAT* format) {
  if (format == nullptr) return;
  releaseContent(format);
  std::free(format);
}

S_RPC_IF_FORMAT* libRPC_IFFormat_Copy(const S_RPC_IF_FORMAT* from) {
  LIBRPC_CHECK_ARG(from != nullptr, nullptr);
  auto* to = static_cast<S_RPC_IF_FORMAT*>(std::calloc(1, sizeof(S_RPC_IF_FORMAT)));
  // A failure releases whatever copyContent built; Release also accepts the null from a failed
  // calloc.
  if (to == nullptr || !copyContent(to, from)) {
    libRPC_IFFormat_Release(to);
    logMemoryFailure("libRPC_IFFormat_Copy");
    return nullptr;
  }
  return to;
}

int libRPC_IFDefineScript_Parser(S_RPC_IF_FORMAT* format, const char* scriptText) {
  LIBRPC_CHECK_ARG(format != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(scriptText != nullptr, RPC_ERR_OTHER);
  // The token area is allocated once, zero-filled, and kept across parses into the same
  // definition.
  if (format->tokenBuffer == nullptr) {
    format->tokenBuffer = static_cast<char*>(std::calloc(1, kTokenAreaSize));
    if (format->tokenBuffer == nullptr) {
      logMemoryFailure("libRPC_IFDefineScript_Parser");
      return RPC_ERR_MEMORY_ALLOC;
    }
  }
  Parser parser(format);
  return parser.run(scriptText);
}

int libRPC_SetScript(S_RPC_IF_FORMAT* format, const char* scriptText) {
  LIBRPC_CHECK_ARG(format != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(scriptText != nullptr, RPC_ERR_OTHER);
  // The earlier definition is discarded first, so the format ends up holding only this script, or
  // on failure only what parsing added before it stopped.
  releaseContent(format);
  format->tokenBuffer = static_cast<char*>(std::calloc(1, kTokenAreaSize));
  if (format->tokenBuffer == nullptr) {
    logMemoryFailure("libRPC_SetScript");
    return RPC_ERR_MEMORY_ALLOC;
  }

  const size_t length = std::strlen(scriptText);
  // Equivalent to length > RPC_SCRIPT_MAX_LENGTH.
  if (length + 1 > static_cast<size_t>(RPC_SCRIPT_MAX_LENGTH) + 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s 버퍼크기=%d", "libRPC_SetScript",
                      libRPC_ErrorText(RPC_ERR_BUFFER_TOO_BIG), static_cast<int>(length + 1));
    return RPC_ERR_BUFFER_TOO_BIG;
  }
  format->scriptLength = static_cast<int32_t>(length + 1);
  format->scriptText = static_cast<char*>(std::malloc(length + 1));
  if (format->scriptText == nullptr) {
    format->scriptLength = 0;
    logMemoryFailure("libRPC_SetScript");
    return RPC_ERR_MEMORY_ALLOC;
  }
  std::memcpy(format->scriptText, scriptText, length + 1);

  // The stored copy is parsed, so scriptText stays with the definition afterwards.
  const int rc = libRPC_IFDefineScript_Parser(format, format->scriptText);
  if (rc != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::스크립트 분석중 에러가 발생하였습니다.",
                      "libRPC_SetScript");
    return rc;
  }
  return 1;
}

// Linear search with an exact, case-sensitive compare; the first match wins.
S_RPC_PROPERTY_INFO* libRPC_IFFormat_FindProperty(const S_RPC_IF_FORMAT* format, const char* name) {
  for (int32_t i = 0; i < format->propertyCount; ++i) {
    if (std::strcmp(format->psPropertyList[i].name, name) == 0) return &format->psPropertyList[i];
  }
  return nullptr;
}

S_RPC_METHOD_INFO* libRPC_IFFormat_FindMethod(const S_RPC_IF_FORMAT* format, const char* name) {
  for (int32_t i = 0; i < format->methodCount; ++i) {
    if (std::strcmp(format->psMethodList[i].name, name) == 0) return &format->psMethodList[i];
  }
  return nullptr;
}

S_RPC_EVENT_INFO* libRPC_IFFormat_FindEvent(const S_RPC_IF_FORMAT* format, const char* name) {
  for (int32_t i = 0; i < format->eventCount; ++i) {
    if (std::strcmp(format->psEventList[i].name, name) == 0) return &format->psEventList[i];
  }
  return nullptr;
}
