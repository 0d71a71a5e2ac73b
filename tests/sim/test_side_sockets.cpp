// The side sockets: what desktops connected to the dial-request and hang-up ports
// receive, checked against texts encoded independently of the simulator's encoder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/side_texts.h"
#include "sim_support.h"

namespace {

using simtest::Control;
using simtest::Desktop;
using simtest::SimThread;
using ::testing::HasSubstr;

// Reads what arrives within a second, keeping the desktops running meanwhile.
std::string Receive(int fd) {
  std::string text;
  for (int i = 0; i < 1000 && !test_Readable(fd, 0); ++i) {
    simtest::PumpAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  char buffer[1024];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (!test_Readable(fd, 50)) break;
  }
  return text;
}

std::string WithSeparators(std::string text) {
  for (char& c : text) {
    if (c == '|') c = ctisim::kDialItemSeparator;
  }
  return text;
}

struct DialCase {
  const char* command;
  const char* decoded;  // '|' stands for the separator 0x18
  const char* wire;     // Base64 with 'M' padding, twice
};

TEST(SideSockets, DialRequestsReachEveryDesktopAndDecodeToTheRequest) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  Control control(sim.controlPort());
  const int first = test_Connect(sim.dialPort());
  const int second = test_Connect(sim.dialPort());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);

  const DialCase cases[] = {
      {"dialreq 2001 - 901012345678", "2001|901012345678", "TWpBd01SZzVNREV3TVRJek5EVTJOemdN"},
      {"dialreq 2001 0212345678 901012345678", "2001|0212345678|901012345678",
       "TWpBd01SZ3dNakV5TXpRMU5qYzRHRGt3TVRBeE1qTTBOVFkzT0FNTQMM"},
      {"dialraw 2001 x 15880001 G12301012345678", "2001|x|15880001|G12301012345678",
       "TWpBd01SaDRHREUxT0Rnd01EQXhHRWN4TWpNd01UQXhNak0wTlRZM09BTU0M"},
      {"dialreq 2001 12345678 0101234", "2001|12345678|0101234",
       "TWpBd01SZ3hNak0wTlRZM09CZ3dNVEF4TWpNMAMM"},
      {"dialreq 2002 - 01012345678", "2002|01012345678", "TWpBd01oZ3dNVEF4TWpNME5UWTNPQU1N"},
  };
  for (const DialCase& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(control(c.command), "ok sent to 2 desktops");
    for (int fd : {first, second}) {
      const std::string wire = Receive(fd);
      EXPECT_EQ(wire, c.wire);
      const auto inner = ctisim::DecodeBase64M(wire);
      ASSERT_TRUE(inner.has_value());
      EXPECT_EQ(ctisim::DecodeBase64M(*inner), WithSeparators(c.decoded));
    }
  }
  // The inner text of this one ends in a genuine 'M' followed by its padding 'M'; the
  // desktop would read it as "MM" and lose a digit, so nothing is sent: the next text the
  // desktop gets is the next request's.
  EXPECT_THAT(control("dialreq 2001 - 010000003"), ::testing::StartsWith("err "));
  EXPECT_EQ(control(cases[0].command), "ok sent to 2 desktops");
  EXPECT_EQ(Receive(first), cases[0].wire);
  close(first);
  close(second);
}

TEST(SideSockets, HangupNoticesCarryTheExtensionFromTheThirdCharacter) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  Control control(sim.controlPort());
  const int fd = test_Connect(sim.hangupPort());
  ASSERT_GE(fd, 0);

  EXPECT_EQ(control("hangupnote 2001"), "ok sent to 1 desktop");
  const std::string notice = Receive(fd);
  EXPECT_EQ(notice.find("2001"), 2u) << notice;

  // The far side ending an answered call sends the notice by itself.
  Desktop desk(sim.rpcPort());
  ASSERT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  ASSERT_EQ(desk.Call("ChangeState", {Desktop::Text("strStateCode", "3")}), 1);
  ASSERT_THAT(control("ring 0270001000 01012345678"), HasSubstr("rings AG01"));
  desk.WaitEvents(5);
  ASSERT_EQ(desk.Call("Answer"), 1);
  desk.Next(6);
  ASSERT_THAT(control("hangup 2001"), ::testing::StartsWith("ok call "));
  EXPECT_EQ(Receive(fd), notice);
  EXPECT_EQ(desk.Next(2), (std::vector<std::string>{"OnHangup", "OnChangeState 3"}));
  close(fd);
}

// One pass of the simulator sees a dial-port desktop leave and a control connection
// arrive: the control connection gets the descriptor the desktop gave up in that pass,
// and must not be taken for the desktop that had it.
TEST(SideSockets, AConnectionOnAReusedDescriptorIsNotTakenForTheOneBefore) {
  ctisim::Simulator sim(simtest::FreePortConfig(), simtest::SeedDirectory());
  std::string error;
  ASSERT_EQ(sim.Start(&error), 1) << error;
  const auto runUntil = [&](auto done) {
    for (int i = 0; i < 300; ++i) {
      if (done()) return true;
      sim.RunOnce(10);
    }
    return done();
  };

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int desktop = test_Connect(sim.DialPort());
    ASSERT_GE(desktop, 0);
    ASSERT_TRUE(runUntil(
        [&] { return sim.Execute("dialreq 2001 - 901012345678") == "ok sent to 1 desktop"; }));
    ASSERT_GT(Receive(desktop).size(), 0u);

    // Both wait for the same pass: the desktop's end and the control port's new client.
    close(desktop);
    const int console = test_Connect(sim.ControlPort());
    ASSERT_GE(console, 0);
    sim.RunOnce(1000);

    const std::string command = "calls\n";
    ASSERT_EQ(send(console, command.data(), command.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(command.size()));
    std::string reply;
    ASSERT_TRUE(runUntil([&] {
      char c = 0;
      while (test_Readable(console, 0) && recv(console, &c, 1, MSG_DONTWAIT) == 1) reply += c;
      return reply.find('\n') != std::string::npos;
    })) << "no reply: ["
        << reply << "]";
    EXPECT_EQ(reply, "ok 0 calls\n");
    EXPECT_EQ(sim.Execute("dialreq 2001 - 901012345678"), "ok sent to 0 desktops");
    close(console);
    sim.RunOnce(10);
  }
}

}  // namespace
