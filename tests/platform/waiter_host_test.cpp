// The host's waits block in the kernel until input, the time-out, the ESC decision or a signal.
#include "platform/host_waiter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/keyboard/host_keyboard.h"
#include "tests/fakes/fakes.h"
#include "tests/support/task_state.h"

namespace kivot {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) read = fds[0], write = fds[1];
  }
  ~Pipe() {
    for (int fd : {read, write})
      if (fd >= 0) ::close(fd);
  }
  void put(std::string_view bytes) const { (void)!::write(write, bytes.data(), bytes.size()); }
};

// The caller's line as a pipe: what the test writes is what the caller typed.
class PipeComm final : public Comm {
 public:
  void callerTypes(std::string_view bytes) { pipe_.put(bytes); }
  void callerHangsUp() {
    ::close(pipe_.write);
    pipe_.write = -1;
  }

  std::uint16_t fossilProbe(int) override { return 0; }
  void openPort(int, int&, int, int, long, int, bool) override {}
  void closePort() override {}
  void setCarrierWatch(int) override {}
  void flushInput() override {}
  void fossilPurgeInput(int) override {}
  bool dataWaiting() override {
    pollfd p{pipe_.read, POLLIN, 0};
    const bool readable = poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    // As the host's line finds the end of a hung-up line: by looking, and then has nothing to poll.
    if (losesLineAtItsEnd && (p.revents & POLLHUP) && !readable) lost_ = true;
    return readable;
  }
  std::uint8_t readChar() override {
    char c = 0;
    return dataWaiting() && ::read(pipe_.read, &c, 1) == 1 ? static_cast<std::uint8_t>(c) : 0;
  }
  void writeText(std::string_view) override {}
  void flushOutput() override { ++flushes; }
  bool carrierLost() override { return pipe_.write < 0; }
  void setDtr(bool) override {}
  int pollFd() const override { return lost_ ? -1 : pipe_.read; }

  int flushes = 0;
  bool losesLineAtItsEnd = false;

 private:
  Pipe pipe_;
  bool lost_ = false;
};

// A console whose keyboard reads a pipe, as the host's reads its terminal.
class PipeKeyboardConsole final : public Console {
 public:
  void sysopTypes(std::string_view bytes) { pipe_.put(bytes); }
  void terminalHangsUp() {
    ::close(pipe_.write);
    pipe_.write = -1;
  }

  TextScreen& screen() override { return screen_; }
  Keyboard& keyboard() override { return keyboard_; }
  bool headless() const override { return false; }
  void present() override {}
  void bell() override {}
  void sysopNote(std::string_view) override {}
  int runCommandInterpreter(std::string_view) override { return -1; }

 private:
  Pipe pipe_;
  TextScreen screen_;
  HostKeyboard keyboard_{pipe_.read};
};

long elapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - since).count();
}

std::int64_t threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Runs action() on another thread as soon as thread `tid` sleeps in the kernel.
std::thread whenAsleep(pid_t tid, std::function<void()> action) {
  return std::thread([tid, action = std::move(action)] {
    auto deadline = Clock::now() + milliseconds(10000);
    while (testing::threadState(tid) != 'S' && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
    action();
  });
}

constexpr int kLong = 20000;  // a time-out no wait in these tests may reach

TEST(HostWaiter, ReturnsAtOnceWhenInputIsWaitingAndPresentsFirst) {
  struct Case {
    const char* what;
    bool key, callerByte;
  } cases[] = {{"local key", true, false}, {"caller byte", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::FakeConsole console;
    PipeComm comm;
    HostWaiter waiter(console, comm);
    if (c.key) console.keys().type("a");
    if (c.callerByte) comm.callerTypes("b");
    auto start = Clock::now();
    waiter.waitForInput(kLong);
    EXPECT_LT(elapsedMs(start), kLong / 2);
    EXPECT_EQ(console.presents, 1);
  }
}

// The caller sees everything the door sent before any wait begins, and before the console is drawn.
TEST(HostWaiter, EveryWaitFlushesTheLineFirst) {
  fake::FakeConsole console;
  PipeComm comm;
  HostWaiter waiter(console, comm);
  waiter.waitForInput(1);
  EXPECT_GE(comm.flushes, 1);
  const int afterWait = comm.flushes;
  waiter.sleepMs(1);
  EXPECT_EQ(comm.flushes, afterWait + 1);
  comm.callerTypes("b");
  waiter.waitForInput(kLong);  // returns at once, and still flushes
  EXPECT_GE(comm.flushes, afterWait + 2);
}

TEST(HostWaiter, IdleWaitSleepsInTheKernelForTheWholeTimeout) {
  fake::FakeConsole console;
  PipeComm comm;
  HostWaiter waiter(console, comm);
  auto start = Clock::now();
  auto cpuStart = threadCpuMicros();
  waiter.waitForInput(300);
  EXPECT_GE(elapsedMs(start), 300);
  EXPECT_LT(threadCpuMicros() - cpuStart, 30000) << "a wait that blocks uses next to no CPU";
}

TEST(HostWaiter, ByteArrivingDuringTheWaitEndsIt) {
  fake::FakeConsole console;
  PipeComm comm;
  HostWaiter waiter(console, comm);
  auto typist = whenAsleep(static_cast<pid_t>(syscall(SYS_gettid)), [&comm] { comm.callerTypes("x"); });
  auto start = Clock::now();
  waiter.waitForInput(kLong);
  EXPECT_LT(elapsedMs(start), kLong / 2);
  typist.join();
  EXPECT_TRUE(comm.dataWaiting());
}

TEST(HostWaiter, LoneEscIsDecidedWithoutMoreInput) {
  PipeKeyboardConsole console;
  PipeComm comm;
  HostWaiter waiter(console, comm);
  console.sysopTypes("\x1b");
  auto start = Clock::now();
  for (int i = 0; i < 3 && !console.keyboard().peekKey(); ++i) waiter.waitForInput(kLong);
  EXPECT_LT(elapsedMs(start), kLong / 2);
  EXPECT_EQ(console.keyboard().readKey(), (BiosKey{27, 1, false}));
}

void onAlarm(int) {}

TEST(HostWaiter, SignalEndsTheWait) {
  fake::FakeConsole console;
  PipeComm comm;
  HostWaiter waiter(console, comm);
  struct sigaction act {
  }, old{};
  act.sa_handler = onAlarm;
  sigemptyset(&act.sa_mask);
  sigaction(SIGALRM, &act, &old);
  itimerval once{{0, 0}, {0, 50000}};
  setitimer(ITIMER_REAL, &once, nullptr);
  auto start = Clock::now();
  waiter.waitForInput(kLong);
  EXPECT_LT(elapsedMs(start), kLong / 2);
  sigaction(SIGALRM, &old, nullptr);
}

TEST(HostWaiter, HungUpLineDoesNotWakeEveryWait) {
  fake::FakeConsole console;
  PipeComm comm;
  HostWaiter waiter(console, comm);
  comm.callerHangsUp();
  waiter.waitForInput(kLong);  // finds the hang-up at once
  auto start = Clock::now();
  waiter.waitForInput(100);
  EXPECT_GE(elapsedMs(start), 100) << "the dead line must not end every wait at once";
}

// A watch with a descriptor to poll on which nothing ever changes.
class QuietWatch final : public FileWatch {
 public:
  bool watchFiles(const std::vector<WatchedFile>&) override { return true; }
  unsigned takeChanges() override { return 0; }
  int pollFd() const override { return pipe_.read; }

 private:
  Pipe pipe_;
};

// A hang-up found by the wait's own look (the end read where it looks for a key or a caller's
// byte) leaves it nothing to poll for: the wait ends then, with or without the watch, rather than
// at its time-out, whatever ended the waits before; the next wait blocks as ever.
TEST(HostWaiter, AHangUpFoundOnTheWayIntoAWaitEndsIt) {
  struct Case {
    const char* what;
    bool console, watched;
  } cases[] = {
      {"the console's terminal", true, false},
      {"the console's terminal, watching files", true, true},
      {"the caller's line", false, false},
      {"the caller's line, watching files", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PipeKeyboardConsole console;
    PipeComm comm;
    comm.losesLineAtItsEnd = true;
    QuietWatch watch;
    HostWaiter waiter(console, comm, nullptr, &watch);
    auto wait = [&](int ms) { c.watched ? waiter.waitForInputOrChange(ms) : waiter.waitForInput(ms); };
    // A wait that a key or a caller's byte ends before it blocks, as most do in a call.
    if (c.console) {
      console.sysopTypes("a");
      wait(kLong);
      ASSERT_TRUE(console.keyboard().readKey());
      console.terminalHangsUp();
    } else {
      comm.callerTypes("b");
      wait(kLong);
      ASSERT_EQ(comm.readChar(), 'b');
      comm.callerHangsUp();
    }
    auto start = Clock::now();
    wait(kLong);
    EXPECT_LT(elapsedMs(start), kLong / 2);
    EXPECT_EQ(c.console ? console.keyboard().pollFd() : comm.pollFd(), -1);
    start = Clock::now();
    wait(100);
    EXPECT_GE(elapsedMs(start), 100) << "the hang-up ends one wait, not every one";
  }
}

// The wait for the caller's terminal to answer: only the line ends it, and it blocks meanwhile.
TEST(HostWaiter, WaitForTheLineIsEndedByTheLineAloneAndBlocks) {
  fake::FakeConsole console;
  PipeComm comm;
  HostWaiter waiter(console, comm);
  console.keys().type("a");  // a local key stays queued
  auto start = Clock::now();
  auto cpuStart = threadCpuMicros();
  waiter.waitForLine(200);
  EXPECT_GE(elapsedMs(start), 200);
  EXPECT_LT(threadCpuMicros() - cpuStart, 30000) << "a wait that blocks uses next to no CPU";
  EXPECT_EQ(console.presents, 1);

  auto typist = whenAsleep(static_cast<pid_t>(syscall(SYS_gettid)), [&comm] { comm.callerTypes("x"); });
  start = Clock::now();
  waiter.waitForLine(kLong);
  EXPECT_LT(elapsedMs(start), kLong / 2);
  typist.join();
  EXPECT_TRUE(comm.dataWaiting());
}

TEST(HostWaiter, SleepLastsWhateverArrives) {
  fake::FakeConsole console;
  PipeComm comm;
  HostWaiter waiter(console, comm);
  console.keys().type("a");
  comm.callerTypes("b");
  auto start = Clock::now();
  waiter.sleepMs(80);
  EXPECT_GE(elapsedMs(start), 80);
  EXPECT_EQ(console.presents, 1);
  EXPECT_EQ(console.keys().pending(), 1u);
}

}  // namespace
}  // namespace kivot
