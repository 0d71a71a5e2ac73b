/*
 * Turns libRPC numeric result codes into message texts and formats them as error strings.
 * libRPC_ErrorMessage finds a code's text in a static table. libRPC_ErrorText builds the prefixed
 * string (or an unknown-code form) in a per-thread area. It can also copy that string into a
 * caller's buffer through libRPC_CopyText, which shortens it only at whole UTF-8 characters. The
 * returned pointer holds its text until the same thread calls libRPC_ErrorText again.
 */
#include "rpc/errors.h"

#include <cstdio>
#include <cstring>

namespace {

struct ErrorEntry {
  int code;
  const char* message;
};

// Unsorted, and the codes have gaps (no -10023, nothing from -10030 to -10050), so lookups scan
// the whole table; if a code were listed twice, the first entry would win.
constexpr ErrorEntry kErrors[] = {
    {1, "성공"},
    {2, "DISPATCH 함수 호출에서 처리된 Transaction 이 없습니다."},
    {3, "DISPATCH 함수 호출에서 최대 Transaction 계수를 초과하였습니다."},
    {4, "DISPATCH 함수 호출에서 최대 대기 시간을 초과하였습니다."},
    {-10000, "libRPC 에러 기준값"},
    {-10001, "알수 없는 데이타 타입이 선언되었습니다."},
    {-10002, "버퍼 Overflow가 발생하였습니다."},
    {-10003, "버퍼의 크기가 0 입니다."},
    {-10004, "버퍼의 크기가 너무 큽니다."},
    {-10005, "함수의 입력 파라미터에서 데이타 설정 에러입니다."},
    {-10006, "선언된 데이타의 크기가 작아 데이타 잘림 현상이 발생하였습니다."},
    {-10007, "데이타 타입이 달라 데이타를 가져올 수 없습니다."},
    {-10008,
     "데이타가 설정되어 있지 않거나, 알수 없는 데이타 타입으므로 데이타를 가져올 수 없습니다."},
    {-10009, "파라미터 리스트에서 입력한 파라미터 명을 찾을 수 없습니다."},
    {-10010, "파라미터 데이타 타입이 달라 데이타를 설정할 수 없습니다."},
    {-10011, "PROPERTY 오브젝트를 찾을 수 없습니다."},
    {-10012, "METHOD 오브젝트를 찾을 수 없습니다."},
    {-10013, "EVENT 오브젝트를 찾을 수 없습니다."},
    {-10014, "소켓 통신 중 서버 및 클라이언트의 응답 시간 초과입니다."},
    {-10015, "서버 및 클라이언트로 부터 소켓 연결이 끊어 졌습니다."},
    {-10016, "소켓 통신을 위한 연결이 개방 되어 있지 않거나, 네트웍 장애가 발생하였습니다."},
    {-10017, "소켓 통신 중 시스템 에러가 발생하였습니다."},
    {-10018, "소켓 통신을 위한 DISTPATCH 테이블의 버퍼 OVERFLOW가 발생하였습니다."},
    {-10019, "소켓 인터페이스 통신에 대한 프로토콜 에러 입니다."},
    {-10020, "하나의 세션은 하나의 서버 혹은 하나의 클라이언트만 동작이 가능합니다."},
    {-10021, "패킷 수신 중 시스템 에러가 발생하였습니다."},
    {-10022, "패킷 송신(응답) 중 시스템 에러가 발생하였습니다."},
    {-10024, "HANDLER 루틴에서는 FireEvent 함수를 호출할 수 없습니다."},
    {-10025, "소켓 통신을 위한 서버 소켓 생성 중 에러가 발생하였습니다."},
    {-10026, "서버 소켓이 생성되어 있지 않습니다."},
    {-10027, "소켓 통신을 위한 클라이언트 소켓 생성 중 에러가 발생하였습니다."},
    {-10028, "클라이언트 소켓이 생성되어 있지 않습니다."},
    {-10029, "해당 오브젝트에 대하여 접근할 수 없거나 그에 대한 실행 권한이 없습니다."},
    {-10051, "IF 정의 스크립트에서 시작 블락({)의 개수와 종료 블락(})의 개수가 일치하지 않습니다."},
    {-10052,
     "IF 정의 스크립트에서 인터페이스를 정의하기 위한 시작 블락({)이 이미 선언 되었습니다."},
    {-10053, "IF 정의 스크립트에서 구문 에러가 발생하였습니다."},
    {-10054, "IF 정의 스크립트에서 오브젝트 타입(인터페이스, 함수, Etc)이 선언되지 않았습니다."},
    {-10055,
     "IF 정의 스크립트에서 인터페이스 타입(property:, method:, event:)이 선언되지 않았습니다."},
    {-10056, "IF 정의 스크립트에서 변수 및 함수, 오브젝트명이 255 자를 초과하였습니다."},
    {-10057, "IF 정의 스크립트에서 알수 없는 오브젝트 타입이 선언 되었습니다."},
    {-10058, "IF 정의 스크립트에서 알수 없는 LABEL 타입이 선언 되었습니다."},
    {-10059, "IF 정의 스크립트에서 알수 없는 데이타 타입이 선언 되었습니다."},
    {-10060, "IF 정의 스크립트에서 초기 데이타 선언이 잘못 되었습니다."},
    {-10061, "IF 정의 스크립트에서 PROPERTY 의 데이타타입 선언이 잘못 되었습니다."},
    {-10062, "IF 정의 스크립트에서 PROPERTY 의 PROPERTY 명 선언이 잘못 되었습니다."},
    {-10063, "IF 정의 스크립트에서 PROPERTY 의 초기 데이타 선언이 잘못 되었습니다."},
    {-10064, "IF 정의 스크립트에서 파라미터의 크기가 너무 큽니다."},
    {-10065, "IF 정의 스크립트에서 METHOD 의 리턴-데이타타입 선언이 잘못 되었습니다."},
    {-10066, "IF 정의 스크립트에서 METHOD 의 METHOD 명 선언이 잘못 되었습니다."},
    {-10067, "IF 정의 스크립트에서 METHOD 의 파라미터 선언이 잘못 되었습니다."},
    {-10068,
     "IF 정의 스크립트에서 EVENT 의 리턴-데이타타입 선언이 잘못 되었습니다.(void만 가능합니다.)"},
    {-10069, "IF 정의 스크립트에서 EVENT 의 EVENT 명 선언이 잘못 되었습니다."},
    {-10070, "IF 정의 스크립트에서 EVENT 의 파라미터 선언이 잘못 되었습니다."},
    {-10071, "IF 정의 스크립트에서 EVENT 의 파라미터는 IN 인자만 가능합니다."},
    {-10072, "IF 정의 스크립트에서 데이타 타입의 배열(데이타크기) 선언이 잘못 되었습니다."},
    {-10073,
     "IF 정의 스크립트에서 정의된 데이타 타입에 비해 설정된 데이타가 크거나, 더 길기 때문에 데이타 잘림 현상이 발생합니다."},
    {-10074, "IF 정의 스크립트에서 함수 및 오브젝트 선언 시 파라미터 선언이 잘못되었습니다."},
    {-10075, "IF 정의 스크립트에서 함수의 파라미터의 인자로 VOID형이 올 수 없습니다."},
    {-10076, "IF 정의 스크립트에서 변수명 선언이 잘못 되었습니다."},
    {-10077, "IF 정의 스크립트에서 동일한 PROPERTY가 존재합니다."},
    {-10078, "IF 정의 스크립트에서 동일한 METHOD가 존재합니다."},
    {-10079, "IF 정의 스크립트에서 동일한 EVENT가 존재합니다."},
    {-10080, "IF 정의 스크립트에서 함수 및 이벤트 선언 시 동일한 파라미터가 존재합니다."},
    {-10901, "시스템 메모리 할당중 에러가 발생하였습니다."},
    {-10902, "시스템 메모리 해제중 에러가 발생하였습니다."},
    {-10999, "기타 에러가 발생하였습니다."},
};

constexpr const char kPrefix[] = "libRPC 에러 메시지 : ";

// Longest message plus the prefix and the unknown-code form fit comfortably.
constexpr size_t kTextArea = 512;

// One area per thread: a text handed to one thread is never rewritten under it by another.
thread_local char tErrorText[kTextArea];

}  // namespace

const char* libRPC_ErrorMessage(int code) {
  // A linear scan over a few dozen entries, with no allocation and no shared mutable state.
  for (const ErrorEntry& entry : kErrors) {
    if (entry.code == code) return entry.message;
  }
  // Covers any code missing from the table, such as 0 or -10023; callers must check for null
  // before using the text.
  return nullptr;
}

// Returns the number of bytes copied, not counting the terminator; a null buffer or a size of zero
// or less copies nothing and returns 0; text must not be null, since strlen reads it.
int libRPC_CopyText(char* buffer, int size, const char* text) {
  if (buffer == nullptr || size <= 0) return 0;
  size_t n = std::strlen(text);
  // Example: size 4 with text "ab" plus a three-byte character (5 bytes) gives n = 3; text[3] is a
  // continuation byte, so n drops to 2 and only "ab" is copied.
  if (n > static_cast<size_t>(size - 1)) {
    n = static_cast<size_t>(size - 1);
    // Back off over continuation bytes so the copy ends on a whole character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buffer, text, n);
  // The terminator always fits, because n is at most size - 1.
  buffer[n] = '\0';
  return static_cast<int>(n);
}

const char* libRPC_ErrorText(int code, char* buffer, int bufferSize) {
  const char* message = libRPC_ErrorMessage(code);
  if (message != nullptr) {
    // A known code gives the prefix followed by its table message.
    std::snprintf(tErrorText, sizeof tErrorText, "%s%s", kPrefix, message);
  } else {
    // Example: code 7 is not in the table, so the text becomes the prefix followed by
    // "(Unknown)-ErrorCode=7".
    std::snprintf(tErrorText, sizeof tErrorText, "%s(Unknown)-ErrorCode=%d", kPrefix, code);
  }
  // The copy's length is ignored; the full text is still returned through the thread-local area.
  if (buffer != nullptr) libRPC_CopyText(buffer, bufferSize, tErrorText);
  return tErrorText;
}
