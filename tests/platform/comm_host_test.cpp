#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/comm/host_comm.h"
#include "platform/comm/line_kinds.h"
#include "platform/fd_io.h"
#include "tests/platform/pty_support.h"

namespace kivot {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr int kWaitMs = 10000;  // generous: a loaded machine is slower, not wrong

// What a telnet line sends first: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD,
// WILL BINARY, DO BINARY.
const std::string kOffers = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s;

std::string allBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

void writeAll(int fd, std::string_view bytes) { ASSERT_TRUE(kivot::writeAll(fd, bytes)); }

// Reads from the caller's end until `want` bytes came or the wait ran out.
std::string readCaller(int fd, std::size_t want) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) <= 0) break;
    char buf[4096];
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Reads what the door receives, waiting on its poll descriptor as the host waiter does.
std::string readDoor(HostComm& comm, std::size_t want) {
  std::string got;
  while (got.size() < want) {
    if (comm.dataWaiting()) {
      got.push_back(static_cast<char>(comm.readChar()));
      continue;
    }
    pollfd p{comm.pollFd(), POLLIN, 0};
    if (p.fd < 0 || ::poll(&p, 1, kWaitMs) <= 0) break;
  }
  return got;
}

class HostCommTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
  }

  // Opens port 1 on the line `value` names.
  int open(HostComm& comm, const std::string& value, bool fossil = false) {
    comm.useLine(parseLineAddress(1, value));
    int status = -1;
    comm.openPort(1, status, 0, 0, 0, 0, fossil);
    comm.setCarrierWatch(1);
    return status;
  }
  // A socket pair: [0] for the door, [1] for the caller.
  std::pair<int, int> sockets() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    keep(sv[0]);
    keep(sv[1]);
    return {sv[0], sv[1]};
  }
  // A pseudo-terminal: the caller's master and the slave's path; the test keeps a slave open too,
  // to look at its settings.
  struct Pty {
    int master = -1, slave = -1;
    std::string path;
  };
  Pty pty() {
    Pty p;
    EXPECT_EQ(::openpty(&p.master, &p.slave, nullptr, nullptr, nullptr), 0);
    p.path = ::ttyname(p.slave);
    keep(p.master);
    keep(p.slave);
    return p;
  }
  int keep(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  void closeKept(int fd) {
    std::erase(fds_, fd);
    ::close(fd);
  }

 private:
  std::vector<int> fds_;
};

TEST_F(HostCommTest, NoPortDoesNothingAndHasCarrier) {
  HostComm comm;
  int status = -1;
  EXPECT_EQ(comm.fossilProbe(0), 0);
  comm.openPort(0, status, 0, 0, 0, 0, false);
  comm.writeText("ignored");
  EXPECT_FALSE(comm.dataWaiting());
  EXPECT_EQ(comm.readChar(), 0);
  EXPECT_FALSE(comm.carrierLost());
  EXPECT_EQ(comm.pollFd(), -1);
  comm.setDtr(false);
  comm.closePort();
}

TEST_F(HostCommTest, ProbeAnswersForHandlesPassedIn) {
  HostComm comm;
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"fd:3", kFossilSignature},
      {"telnet:4", kFossilSignature},
      {"stdio", kFossilSignature},
      {"/dev/ttyS0", 0},
      {"fd:x", 0},
      {"", 0},
  };
  for (auto [value, answer] : cases) {
    comm.useLine(parseLineAddress(1, value));
    EXPECT_EQ(comm.fossilProbe(1), answer) << value;
    EXPECT_EQ(comm.fossilProbe(0), 0) << value;
  }
}

TEST_F(HostCommTest, HandleCarriesEveryByteBothWays) {
  auto [door, caller] = sockets();
  HostComm comm;
  EXPECT_EQ(open(comm, "fd:" + std::to_string(door), true), kFossilSignature);
  writeAll(caller, allBytes());
  EXPECT_EQ(readDoor(comm, 256), allBytes());
  comm.writeText(allBytes());
  comm.flushOutput();
  EXPECT_EQ(readCaller(caller, 256), allBytes());
  EXPECT_FALSE(comm.carrierLost());
}

// A connect-back line arrives connected (close-on-exec, as the program's own): it carries raw
// bytes, answers the FOSSIL probe, and the kit closes it when it goes.
TEST_F(HostCommTest, ConnectionMadeAtStartUpIsTheKitsToClose) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  keep(sv[1]);
  LineAddress line = parseLineValue("KIVOT_LINE", "tcp:127.0.0.1:2323");
  line.inFd = line.outFd = sv[0];
  {
    HostComm comm;
    comm.useLine(line);
    EXPECT_EQ(comm.fossilProbe(1), kFossilSignature);
    int status = 0;
    comm.openPort(1, status, 0, 0, 0, 0, true);
    comm.setCarrierWatch(1);
    EXPECT_FALSE(comm.carrierLost());
    comm.writeText("a\xFF");
    comm.flushOutput();
    EXPECT_EQ(readCaller(sv[1], 2), "a\xFF");  // raw: no telnet
    writeAll(sv[1], "\xFF\xFB\x01");
    EXPECT_EQ(readDoor(comm, 3), "\xFF\xFB\x01");
    comm.closePort();
    EXPECT_EQ(::fcntl(sv[0], F_GETFD), FD_CLOEXEC) << "still open between calls";
  }
  EXPECT_EQ(::fcntl(sv[0], F_GETFD), -1) << "closed with the kit";
}

TEST_F(HostCommTest, TelnetEscapesTakesOutNegotiationAndLeavesTheSocketAsFound) {
  auto [door, caller] = sockets();
  int flags = ::fcntl(door, F_GETFL);
  HostComm comm;
  open(comm, "telnet:" + std::to_string(door), true);
  comm.writeText("a\xFF!");
  comm.flushOutput();
  EXPECT_EQ(readCaller(caller, kOffers.size() + 4), kOffers + "a\xFF\xFF!") << "the door's offers first";

  // A client that offers its window size in the middle of typing.
  writeAll(caller, "x\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0y\xFF\xFFz\r\0q\r\n"s);
  EXPECT_EQ(readDoor(comm, 7), "xy\xFFz\rq\r");
  EXPECT_FALSE(comm.dataWaiting());
  comm.flushOutput();
  EXPECT_EQ(readCaller(caller, 3), "\xFF\xFE\x1F");
  EXPECT_EQ(::fcntl(door, F_GETFL), flags);
  comm.closePort();
  EXPECT_EQ(::fcntl(door, F_GETFL), flags);
}

// The records that arrived on a packet socket, one for each send of the door: the first waited
// for up to waitMs, the rest taken as they are there.
std::vector<std::string> sends(int fd, int waitMs) {
  std::vector<std::string> got;
  std::string buf(1 << 20, '\0');
  for (int wait = waitMs;; wait = 0) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, wait) <= 0) return got;
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) return got;
    got.emplace_back(buf.data(), static_cast<std::size_t>(n));
  }
}

// What the door writes between two waits leaves in one send: a screen of a hundred lines is one
// system call, not a hundred.
TEST_F(HostCommTest, OutputIsGatheredIntoOneSendUntilTheFlush) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  keep(sv[0]);
  keep(sv[1]);
  HostComm comm;
  open(comm, "fd:" + std::to_string(sv[0]));
  std::string screen;
  for (int i = 0; i < 100; ++i) {
    const std::string line = "\x1b[1;33mLine " + std::to_string(i) + "\r\n";
    comm.writeText(line);
    screen += line;
  }
  EXPECT_TRUE(sends(sv[1], 0).empty()) << "nothing leaves before the flush";
  comm.flushOutput();
  EXPECT_EQ(sends(sv[1], kWaitMs), std::vector<std::string>{screen});
  comm.flushOutput();
  EXPECT_TRUE(sends(sv[1], 0).empty()) << "no empty send";

  // Much output goes without waiting for the flush, in pieces of at least the gathering's size.
  const std::string piece(1000, 'a');
  std::string gathered;
  while (gathered.size() + piece.size() < HostComm::kGatherLimit) {
    comm.writeText(piece);
    gathered += piece;
  }
  EXPECT_TRUE(sends(sv[1], 0).empty());
  comm.writeText(piece);
  EXPECT_EQ(sends(sv[1], kWaitMs), std::vector<std::string>{gathered + piece});

  // A long text goes at once, with what was gathered in front of it.
  comm.writeText("head");
  comm.writeText(std::string(HostComm::kLongText - 1, 'b'));
  EXPECT_TRUE(sends(sv[1], 0).empty());
  comm.writeText(std::string(HostComm::kLongText, 'c'));
  EXPECT_EQ(sends(sv[1], kWaitMs), std::vector<std::string>{"head" + std::string(HostComm::kLongText - 1, 'b') +
                                                            std::string(HostComm::kLongText, 'c')});
}

// A long text goes out from where it is, behind what was gathered; a line that takes it in small
// parts still gets every byte once and in order.
TEST_F(HostCommTest, ALongTextArrivesWholeThoughTheLineTakesItInParts) {
  auto [door, caller] = sockets();
  HostComm comm;
  open(comm, "fd:" + std::to_string(door));
  std::string text;
  for (int i = 0; text.size() < 3 * HostComm::kGatherLimit; ++i) text += "Line " + std::to_string(i) + "\r\n";
  auto read = std::async(std::launch::async, [caller = caller, want = text.size() + 8] {
    std::string got;
    char buf[4096];  // a slow reader: the line fills and the door waits
    while (got.size() < want) {
      pollfd p{caller, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      ssize_t n = ::recv(caller, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  });
  comm.writeText("gathered");
  comm.writeText(text);
  comm.flushOutput();
  EXPECT_EQ(read.get(), "gathered" + text);
}

TEST_F(HostCommTest, CloseAndHangUpSendWhatWasGathered) {
  auto [door, caller] = sockets();
  HostComm comm;
  open(comm, "fd:" + std::to_string(door));
  comm.writeText("Returning to BBS");
  comm.closePort();
  EXPECT_EQ(readCaller(caller, 16), "Returning to BBS");

  open(comm, "fd:" + std::to_string(door));
  comm.writeText("Goodbye");
  comm.setDtr(false);
  EXPECT_EQ(readCaller(caller, 7), "Goodbye");
}

// The answers to the client's commands keep their place among the door's output, and leave with it.
// A telnet connection a BBS negotiated and passed in gets no offers, only the telnet rules.
TEST_F(HostCommTest, TelnetNegotiatedByTheBbsGetsNoOffers) {
  auto [door, caller] = sockets();
  LineAddress line = parseLineValue("DOOR32.SYS", "telnet:" + std::to_string(door));
  line.negotiator = LineAddress::Negotiator::Bbs;
  HostComm comm;
  comm.useLine(line);
  int status = 0;
  comm.openPort(1, status, 0, 0, 0, 0, true);
  writeAll(caller, "\xFF\xFD\x18"
                   "A");  // DO TERMINAL-TYPE, then a key
  EXPECT_EQ(readDoor(comm, 1), "A");
  comm.writeText("\xFF");
  comm.flushOutput();
  EXPECT_EQ(readCaller(caller, 5), "\xFF\xFC\x18\xFF\xFF");
}

TEST_F(HostCommTest, TelnetAnswersLeaveInOrderWithTheOutput) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  keep(sv[0]);
  keep(sv[1]);
  HostComm comm;
  open(comm, "telnet:" + std::to_string(sv[0]));
  comm.writeText("A");
  writeAll(sv[1], "\xFF\xFD\x18k\xFF\xF6");  // DO TERMINAL-TYPE, a key, are you there
  EXPECT_EQ(readDoor(comm, 1), "k");
  comm.writeText("B\xFF");
  comm.flushOutput();
  EXPECT_EQ(sends(sv[1], kWaitMs),
            std::vector<std::string>{kOffers + "A\xFF\xFC\x18" + std::string(TelnetDecoder::kAreYouThereAnswer) +
                                     "B\xFF\xFF"});
}

TEST_F(HostCommTest, PurgeDiscardsWhatWasNotRead) {
  auto [door, caller] = sockets();
  HostComm comm;
  open(comm, "telnet:" + std::to_string(door));
  writeAll(caller, "abc");
  ASSERT_TRUE(comm.dataWaiting());
  writeAll(caller, "def\xFF\xFD\x18");  // more typing and a negotiation, all unread
  comm.fossilPurgeInput(1);
  EXPECT_FALSE(comm.dataWaiting());
  comm.flushOutput();
  EXPECT_EQ(readCaller(caller, kOffers.size() + 3), kOffers + "\xFF\xFC\x18");  // still answered
  writeAll(caller, "g");
  EXPECT_EQ(readDoor(comm, 1), "g");

  Pty p = pty();
  open(comm, p.path);
  writeAll(p.master, "abc");
  ASSERT_EQ(readDoor(comm, 1), "a");
  comm.flushInput();
  writeAll(p.master, "z");
  EXPECT_EQ(readDoor(comm, 1), "z");
}

// The caller hangs up while the door is blocked sending: the write returns at once, the carrier
// reads as lost and later writes do not wait.
TEST_F(HostCommTest, CallerHangingUpMidOutputIsCarrierLost) {
  for (bool onPty : {false, true}) {
    SCOPED_TRACE(onPty ? "pseudo-terminal" : "socket");
    HostComm comm;  // the full minute of stall limit: only the hang-up may end the write
    int caller;
    if (onPty) {
      Pty p = pty();
      caller = p.master;
      open(comm, p.path);
    } else {
      auto [door, c] = sockets();
      caller = c;
      open(comm, "fd:" + std::to_string(door));
    }
    auto started = std::chrono::steady_clock::now();
    auto writer = std::async(std::launch::async, [&] { comm.writeText(std::string(4 << 20, 'x')); });
    ASSERT_EQ(readCaller(caller, 1000).size(), 1000u);  // output is flowing
    closeKept(caller);
    ASSERT_EQ(writer.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(comm.carrierLost());
    EXPECT_EQ(comm.pollFd(), -1);
    comm.writeText(std::string(1 << 20, 'y'));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  }
}

TEST_F(HostCommTest, WriteGivesUpOnACallerWhoStopsReading) {
  for (bool onPty : {false, true}) {
    SCOPED_TRACE(onPty ? "pseudo-terminal" : "socket");
    HostComm comm(500ms);
    if (onPty) {
      open(comm, pty().path);
    } else {
      open(comm, "fd:" + std::to_string(sockets().first));
    }
    comm.writeText(std::string(8 << 20, 'x'));
    EXPECT_TRUE(comm.carrierLost());
    auto before = std::chrono::steady_clock::now();
    comm.writeText("more");
    EXPECT_LT(std::chrono::steady_clock::now() - before, 400ms);  // dropped, not waited for
  }
}

// A slow caller who goes on reading is no caller who stopped: each piece the line takes gives the
// send the whole stall limit again, so a text that takes many times the limit to go out arrives
// whole and the line stays up.
TEST_F(HostCommTest, ASlowButMovingCallerIsWaitedForPastTheStallLimit) {
  HostComm comm(300ms);
  auto [door, caller] = sockets();
  open(comm, "fd:" + std::to_string(door));
  constexpr std::size_t size = 1 << 20;
  // About 16 KiB each 50 ms: three seconds and more for the whole, ten times the limit.
  auto reader = std::async(std::launch::async, [caller = caller] {
    std::size_t got = 0;
    char buf[16384];
    while (got < size) {
      pollfd p{caller, POLLIN, 0};
      if (::poll(&p, 1, kWaitMs) <= 0) break;
      ssize_t n = ::read(caller, buf, sizeof buf);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      ::poll(nullptr, 0, 50);  // the slow caller's pace
    }
    return got;
  });
  auto started = std::chrono::steady_clock::now();
  comm.writeText(std::string(size, 'x'));
  comm.flushOutput();
  EXPECT_GT(std::chrono::steady_clock::now() - started, 900ms) << "the line was not slow enough to tell";
  EXPECT_FALSE(comm.carrierLost());
  EXPECT_EQ(reader.get(), size);
}

TEST_F(HostCommTest, WriteThatMustWaitCallsTheWaitHookOnceFirst) {
  HostComm comm(300ms);
  int waits = 0;
  comm.setOutputWaitHook([&] { ++waits; });
  open(comm, "fd:" + std::to_string(sockets().first));
  comm.writeText("fits in the socket at once");
  EXPECT_EQ(waits, 0);
  comm.writeText(std::string(8 << 20, 'x'));  // the caller never reads
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(comm.carrierLost());
}

TEST_F(HostCommTest, PseudoTerminalIsRawWhileOpenAndPutBackAtClose) {
  Pty p = pty();
  termios cooked{};
  ASSERT_EQ(::tcgetattr(p.slave, &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO;
  cfsetspeed(&cooked, B2400);
  ASSERT_EQ(::tcsetattr(p.slave, TCSANOW, &cooked), 0);
  ASSERT_EQ(::tcgetattr(p.slave, &cooked), 0);

  HostComm comm;
  comm.useLine(parseLineAddress(1, p.path));
  EXPECT_EQ(comm.fossilProbe(1), 0);
  EXPECT_EQ(open(comm, p.path), 0);
  EXPECT_GE(comm.lineFd(), 0);
  termios during{};
  ASSERT_EQ(::tcgetattr(p.slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(cfgetospeed(&during), B2400);  // the speed as found

  writeAll(p.master, "k");  // a key arrives without Enter, and is not echoed
  EXPECT_EQ(readDoor(comm, 1), "k");
  comm.writeText("\xFF\r\n");
  comm.flushOutput();
  EXPECT_EQ(readCaller(p.master, 3), "\xFF\r\n");

  comm.closePort();
  termios after{};
  ASSERT_EQ(::tcgetattr(p.slave, &after), 0);
  EXPECT_EQ(after.c_iflag, cooked.c_iflag);
  EXPECT_EQ(after.c_oflag, cooked.c_oflag);
  EXPECT_EQ(after.c_lflag, cooked.c_lflag);
  EXPECT_EQ(after.c_cflag, cooked.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), B2400);
}

// Speed and flow control are the door's to set on a line it drives itself; a handle passed in keeps
// what the BBS set. (A pseudo-terminal keeps no data bits or parity, so those are not looked at.)
// A device opened at start-up is the one the call runs on: opened once, kept across a close of the
// port (which would drop DTR under the caller), closed when the kit lets the line go.
TEST_F(HostCommTest, DeviceOpenedAtStartUpIsTheKitsToClose) {
  Pty p = pty();
  LineAddress line = parseLineAddress(1, p.path);
  ASSERT_EQ(openDeviceLine(line), std::nullopt);
  const int fd = line.inFd;
  ASSERT_GE(fd, 0);
  HostComm comm;
  comm.useLine(line);
  int status = 0;
  for (int call = 0; call < 2; ++call) {
    comm.openPort(1, status, 0, 0, 0, 0, false);
    EXPECT_EQ(comm.lineFd(), fd);
    comm.writeText("hi");
    comm.flushOutput();
    EXPECT_EQ(readCaller(p.master, 2), "hi");
    comm.closePort();
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "still open after close " << call;
  }
  comm.useLine({});
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed with the line";

  for (const char* notALine : {"/dev/null", "/dev/zero"}) {
    LineAddress device = parseLineAddress(1, notALine);
    auto problem = openDeviceLine(device);
    ASSERT_TRUE(problem) << notALine;
    EXPECT_EQ(*problem, std::string(notALine) + " is not a terminal device; the caller's line needs one");
    EXPECT_EQ(device.inFd, -1);
  }
}

TEST_F(HostCommTest, LineSettingsApplyToADeviceTheDoorOpens) {
  Pty p = pty();
  HostComm comm;
  comm.useLine(parseLineAddress(1, p.path));
  int status = 0;
  comm.openPort(1, status, 7, 2, 19200, 2, false);
  termios during{};
  ASSERT_EQ(::tcgetattr(p.slave, &during), 0);
  EXPECT_EQ(cfgetospeed(&during), B19200);
  EXPECT_NE(during.c_cflag & CRTSCTS, 0u);
  comm.closePort();

  termios found{};
  ASSERT_EQ(::tcgetattr(p.slave, &found), 0);
  comm.useLine(parseLineAddress(1, "fd:" + std::to_string(p.slave)));
  comm.openPort(1, status, 7, 2, 19200, 2, true);
  ASSERT_EQ(::tcgetattr(p.slave, &during), 0);
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&found));
  EXPECT_EQ(during.c_cflag & CRTSCTS, found.c_cflag & CRTSCTS);
}

TEST_F(HostCommTest, TerminalHandleIsRawWhileOpenAndPutBackAtClose) {
  Pty p = pty();
  int line = keep(::open(p.path.c_str(), O_RDWR | O_NOCTTY));
  termios found{};
  ASSERT_EQ(::tcgetattr(line, &found), 0);
  int flags = ::fcntl(line, F_GETFL);
  HostComm comm;
  open(comm, "fd:" + std::to_string(line), true);
  termios during{};
  ::tcgetattr(line, &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  comm.closePort();
  termios after{};
  ::tcgetattr(line, &after);
  EXPECT_EQ(after.c_lflag, found.c_lflag);
  EXPECT_EQ(after.c_iflag, found.c_iflag);
  EXPECT_EQ(::fcntl(line, F_GETFL), flags);
  EXPECT_EQ(::fcntl(line, F_GETFD), 0) << "a handle passed in stays open";
}

TEST_F(HostCommTest, DtrOnAPseudoTerminalIsQuietAndKeepsTheLine) {
  Pty p = pty();
  HostComm comm;
  open(comm, p.path);
  ::testing::internal::CaptureStderr();
  comm.setDtr(false);
  comm.setDtr(true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(comm.carrierLost());
  comm.writeText("up");
  comm.flushOutput();
  EXPECT_EQ(readCaller(p.master, 2), "up");
}

// Dropping DTR on a socket hangs the connection up where the door is its end: a telnet
// connection of which it is the telnet end (a plain acceptor's). A handle the BBS passed and keeps
// (fd:, a DOOR32.SYS handle: Synchronet's relay, a socket the BBS still serves) is never shut
// down, or the BBS's connection would be broken for the rest of the call: the door leaves it up.
TEST_F(HostCommTest, DroppingDtrHangsUpOnlyASocketThatIsTheDoorsToEnd) {
  struct Case {
    const char* kind;
    bool hangsUp;
  } cases[] = {{"telnet:", true}, {"fd:", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto [door, caller] = sockets();
    HostComm comm;
    open(comm, c.kind + std::to_string(door));
    EXPECT_EQ(comm.hangsUpCaller(), c.hangsUp);
    comm.setDtr(false);
    ::fcntl(caller, F_SETFL, O_NONBLOCK);
    char chunk[64];
    ssize_t n;
    pollfd p{caller, POLLIN, 0};
    // What the door sent first (its telnet offers), then the end of the connection or nothing.
    do {
      ::poll(&p, 1, c.hangsUp ? 5000 : 0);
      n = ::read(caller, chunk, sizeof chunk);
    } while (n > 0);
    if (c.hangsUp) {
      EXPECT_EQ(n, 0) << "the caller sees the end of the connection";
      comm.setDtr(true);
      EXPECT_TRUE(comm.carrierLost());
    } else {
      EXPECT_EQ(n, -1) << "the connection stays up";
      EXPECT_FALSE(comm.carrierLost());
      comm.writeText("still here");
      comm.flushOutput();
      EXPECT_EQ(readCaller(caller, 10), "still here");
    }
    comm.writeText("dropped");
  }
}

TEST_F(HostCommTest, BadLineIsLostFromTheStartWithANote) {
  ASSERT_EQ(::fcntl(1000, F_GETFD), -1);
  int own[2];  // close-on-exec, as every descriptor the program opens itself: never passed in
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, own), 0);
  keep(own[0]);
  keep(own[1]);
  const std::string cases[] = {"fd:abc",    "fd:-2",
                               "telnet:",   "nonsense",
                               "fd:1000",   "/nonexistent/ttyS9",
                               "/dev/null", "fd:" + std::to_string(own[0])};
  for (const auto& value : cases) {
    SCOPED_TRACE(value);
    HostComm comm;
    ::testing::internal::CaptureStderr();
    open(comm, value);
    std::string note = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(note.find("kivot: "), std::string::npos);
    EXPECT_TRUE(comm.carrierLost());
    EXPECT_FALSE(comm.dataWaiting());
    EXPECT_EQ(comm.pollFd(), -1);
    comm.writeText("dropped");
    comm.setDtr(false);
    comm.flushInput();
  }
}

// Standard input and output carry the caller; the fixture puts the test's own back.
class StdioCommTest : public HostCommTest {
 protected:
  void SetUp() override {
    savedIn_ = ::dup(STDIN_FILENO);
    savedOut_ = ::dup(STDOUT_FILENO);
  }
  void TearDown() override {
    ::dup2(savedIn_, STDIN_FILENO);
    ::dup2(savedOut_, STDOUT_FILENO);
    ::close(savedIn_);
    ::close(savedOut_);
    HostCommTest::TearDown();
  }
  int savedIn_ = -1, savedOut_ = -1;
};

// While standard output is the caller's pipe the test's own messages would go there too, so the
// results are noted and checked once the fixture's output is back.
TEST_F(StdioCommTest, PipesCarryTheCallerUntilTheyClose) {
  int toDoor[2], fromDoor[2];
  ASSERT_EQ(::pipe(toDoor), 0);
  ASSERT_EQ(::pipe(fromDoor), 0);
  keep(toDoor[1]);
  keep(fromDoor[0]);
  std::string received, sent;
  bool upWhileOpen = false, lostAfterClose = false;
  {
    ::dup2(toDoor[0], STDIN_FILENO);
    ::dup2(fromDoor[1], STDOUT_FILENO);
    ::close(toDoor[0]);
    ::close(fromDoor[1]);
    HostComm comm;
    open(comm, "stdio", true);
    writeAll(toDoor[1], "hi\xFF");
    received = readDoor(comm, 3);
    comm.writeText("ok\xFF");
    comm.flushOutput();
    sent = readCaller(fromDoor[0], 3);
    upWhileOpen = !comm.carrierLost();
    closeKept(toDoor[1]);
    lostAfterClose = comm.carrierLost();
  }
  ::dup2(savedIn_, STDIN_FILENO);
  ::dup2(savedOut_, STDOUT_FILENO);
  EXPECT_EQ(received, "hi\xFF");
  EXPECT_EQ(sent, "ok\xFF");
  EXPECT_TRUE(upWhileOpen);
  EXPECT_TRUE(lostAfterClose);
}

TEST_F(StdioCommTest, LineUsesConsoleWhenItIsTheProgramsTerminal) {
  Pty console = pty();
  Pty other = pty();
  auto [door, caller] = sockets();
  ::dup2(console.slave, STDIN_FILENO);
  int sameTerminal = keep(::open(console.path.c_str(), O_RDWR | O_NOCTTY));
  const std::pair<std::string, bool> cases[] = {
      {"stdio", true},
      {"fd:0", true},
      {"fd:1", true},
      {"telnet:1", true},
      {console.path, true},
      {"fd:" + std::to_string(sameTerminal), true},
      {other.path, false},
      {"fd:" + std::to_string(other.slave), false},
      {"fd:" + std::to_string(door), false},
      {"fd:x", false},
      {"/nonexistent", false},
  };
  for (const auto& [value, uses] : cases) {
    EXPECT_EQ(HostComm::lineUsesConsole(parseLineAddress(1, value)), uses) << value;
  }
  EXPECT_FALSE(HostComm::lineUsesConsole(parseLineAddress(0, "stdio")));
  EXPECT_FALSE(HostComm::lineUsesConsole(parseLineValue("KIVOT_LINE", "tcp:localhost:23")));
}

// The caller's line is the controlling terminal on standard input and output (one open file, as a
// login gives it): the kernel's SIGHUP when it hangs up is a lost carrier, not the end of the
// program, and close and the hub's end put back the signal's old handling, the terminal's modes and
// the file's flags. Runs in a child with its own session; the test hangs the terminal up.
TEST(HostCommHangup, SighupOnTheControllingTerminalIsCarrierLost) {
  int master, slave;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string path = ::ttyname(slave);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(master);  // the hang-up comes when the test closes its own
    ::close(ready[0]);
    ::setsid();
    int tty = ::open(path.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0 || ::tcgetsid(tty) != ::getsid(0)) ::_exit(10);
    ::dup2(tty, STDIN_FILENO);
    ::dup2(tty, STDOUT_FILENO);
    struct sigaction before {};
    ::sigaction(SIGHUP, nullptr, &before);
    termios modes{};
    ::tcgetattr(STDIN_FILENO, &modes);
    int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    {
      SignalHub hub;
      hub.answerEndRequests();
      HostComm comm(HostComm::kStallLimit, &hub);
      comm.useLine(parseLineAddress(1, "stdio"));
      int status = 0;
      comm.openPort(1, status, 0, 0, 0, 0, true);
      if (comm.carrierLost()) ::_exit(11);
      sigset_t hup, waiting;
      ::sigemptyset(&hup);
      ::sigaddset(&hup, SIGHUP);
      ::sigprocmask(SIG_BLOCK, &hup, &waiting);
      (void)!::write(ready[1], "R", 1);
      while (hub.hangups() == 0) ::sigsuspend(&waiting);
      ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
      if (hub.hangups() != 1) ::_exit(12);
      if (!comm.carrierLost()) ::_exit(15);
      if (hub.endRequested() != 0) ::_exit(16);
      comm.closePort();
      termios after{};
      if (::tcgetattr(STDIN_FILENO, &after) == 0 && after.c_lflag != modes.c_lflag) ::_exit(14);
      if (::fcntl(STDIN_FILENO, F_GETFL) != flags) ::_exit(14);
    }
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler != before.sa_handler) ::_exit(13);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(slave);
  char c = 0;
  EXPECT_EQ(::read(ready[0], &c, 1), 1);
  ::close(master);  // the terminal hangs up
  auto status = testing_pty::waitChild(child);
  ::close(ready[0]);
  ASSERT_TRUE(status.has_value()) << "the hang-up never reached the program";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A signal that ends the program while the port is open: the line's modes are put back, a handler
// that was there before (the console's guard) still runs, and the signal still ends the program.
int gChainPipe = -1;
void chainedHandler(int sig, siginfo_t*, void*) {
  (void)!::write(gChainPipe, "C", 1);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

TEST(HostCommSignals, EndingSignalPutsTheLineBackAndStillEndsTheProgram) {
  for (bool chained : {false, true}) {
    for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (chained ? ", after an earlier handler" : ""));
      testing_pty::PtyPair line;
      termios cooked{};
      ASSERT_EQ(::tcgetattr(line.slave, &cooked), 0);
      ASSERT_TRUE(cooked.c_lflag & ICANON);
      int ready[2], chain[2];
      ASSERT_EQ(::pipe(ready) | ::pipe(chain), 0);
      const std::string path = ::ttyname(line.slave);
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);  // no core file from SIGQUIT
        if (chained) {
          gChainPipe = chain[1];
          struct sigaction act {};
          act.sa_sigaction = chainedHandler;
          act.sa_flags = SA_SIGINFO;
          ::sigaction(sig, &act, nullptr);
        }
        SignalHub hub;
        HostComm comm(HostComm::kStallLimit, &hub);
        comm.useLine(parseLineAddress(1, path));
        int status = 0;
        comm.openPort(1, status, 0, 0, 0, 0, false);
        (void)!::write(ready[1], "R", 1);
        for (;;) ::pause();
      }
      ::close(ready[1]);
      ::close(chain[1]);
      char c = 0;
      ASSERT_EQ(::read(ready[0], &c, 1), 1);
      termios during{};
      ::tcgetattr(line.slave, &during);
      EXPECT_FALSE(during.c_lflag & ICANON);
      ::kill(child, sig);
      auto status = testing_pty::waitChild(child);
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << "status " << *status;
      termios after{};
      ::tcgetattr(line.slave, &after);
      EXPECT_EQ(after.c_lflag, cooked.c_lflag);
      EXPECT_EQ(after.c_oflag, cooked.c_oflag);
      EXPECT_EQ(::read(chain[0], &c, 1), chained ? 1 : 0);
      ::close(ready[0]);
      ::close(chain[0]);
    }
  }
}

TEST(ConsoleDevice, SameTerminalByDevice) {
  testing_pty::PtyPair a, b;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string pathA = ptsname(a.master);
  EXPECT_TRUE(isSameTerminal(a.slave, pathA));
  EXPECT_FALSE(isSameTerminal(b.slave, pathA));
  EXPECT_FALSE(isSameTerminal(p[0], pathA));
  EXPECT_FALSE(isSameTerminal(a.slave, "/nonexistent"));
  close(p[0]);
  close(p[1]);
}

}  // namespace
}  // namespace kivot
