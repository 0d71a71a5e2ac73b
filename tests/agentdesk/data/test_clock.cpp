// The desktop's clock drives the RPC session's time through the one adapter between them.
#include "common/clock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rpc/errors.h"
#include "rpc/script.h"
#include "rpc/session.h"

namespace {

// Local time that moves ten seconds at every reading.
class RunningClock final : public agentdesk::Clock {
 public:
  QDateTime now() const override {
    now_ = now_.addSecs(10);
    return now_;
  }

 private:
  mutable QDateTime now_ = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
};

}  // namespace

TEST(SessionClock, ACallWithoutAnswerTimesOutByTheDesktopClock) {
  // A peer that takes the connection and never answers.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);

  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  ASSERT_EQ(libRPC_SetScript(format, "interface T { methods: int Answer(void); }"), 1);
  S_RPC_SESSION* s = libRPC_CreateSession(format);
  RunningClock clock;
  libRPC_SetClock(s, agentdesk::SessionSecondsOf, &clock);
  ASSERT_EQ(libRPC_RemoteConnect(s, "127.0.0.1", ntohs(a.sin_port)), 1);
  S_RPC_DATA ret{};
  S_RPC_PARAMS out{};
  // 180 s of the desktop's time pass within a few dozen readings, not three minutes.
  EXPECT_EQ(libRPC_CallMethod(s, "Answer", &ret, nullptr, &out), RPC_ERR_TIMEOUT);
  libRPC_Params_Release(&out);
  libRPC_ReleaseSession(s);
  libRPC_IFFormat_Release(format);
  close(listener);
}
