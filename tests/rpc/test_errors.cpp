/*
 * Checks libRPC_ErrorText in three ways: the text for known, unknown and dispatch codes, the copy
 * into a caller's buffer, and that the returned text belongs to the calling thread.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "rpc/errors.h"

TEST(ErrorText, KnownUnknownAndDispatchCodes) {
  struct Case {
    int code;
    const char* expected;
  } cases[] = {
      {1, "libRPC 에러 메시지 : 성공"},
      {-10023, "libRPC 에러 메시지 : (Unknown)-ErrorCode=-10023"},
      {5, "libRPC 에러 메시지 : (Unknown)-ErrorCode=5"},
      {-10029,
       "libRPC 에러 메시지 : 해당 오브젝트에 대하여 접근할 수 없거나 그에 대한 실행 권한이 없습니다."},
      {-10056,
       "libRPC 에러 메시지 : IF 정의 스크립트에서 변수 및 함수, 오브젝트명이 255 자를 초과하였습니다."},
      {2, "libRPC 에러 메시지 : DISPATCH 함수 호출에서 처리된 Transaction 이 없습니다."},
  };
  for (const Case& c : cases) EXPECT_STREQ(libRPC_ErrorText(c.code), c.expected) << c.code;
}

// The size counts the terminator. With 11 bytes, "libRPC " (7) plus one 3-byte syllable plus the
// terminator fit exactly. With 10 bytes the syllable would leave no room for the terminator, so
// the copy stops at 7 bytes. Size 4 gives "lib", and size 1 gives only the terminator.
TEST(ErrorText, BufferCopyNeverSplitsACharacter) {
  // "libRPC " is 7 bytes; the following Hangul syllable takes 3 more.
  struct Case {
    int size;
    const char* expected;
  } cases[] = {{10, "libRPC "}, {11, "libRPC 에"}, {1, ""}, {4, "lib"}};
  for (const Case& c : cases) {
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    const char* whole = libRPC_ErrorText(1, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << c.size;
    EXPECT_STREQ(whole, "libRPC 에러 메시지 : 성공");
    // The buffer was filled with 'x', so the byte at index size shows whether anything was written
    // past the given size.
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
  }
}

// The pointer from the first call must still hold its own text after another thread has asked for
// a different code.
TEST(ErrorText, EachThreadKeepsItsOwnText) {
  const char* mine = libRPC_ErrorText(-10014);
  std::thread other([] { libRPC_ErrorText(-10015); });
  other.join();
  EXPECT_NE(std::string(mine).find("응답 시간 초과"), std::string::npos);
}
