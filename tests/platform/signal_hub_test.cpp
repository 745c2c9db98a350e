// The program's signal hub: a signal that asks the program to end is kept for the program to
// answer, a second one (or one before the program answers) puts back every registered step and
// goes where it went before; the terminal and the line are put back whichever came up first.
#include "platform/signal_hub.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/comm/host_comm.h"
#include "platform/comm/line_address.h"
#include "platform/screen/terminal_guard.h"
#include "tests/platform/pty_support.h"

namespace kivot {
namespace {

using namespace testing_pty;

volatile sig_atomic_t gEarlier = 0;
void earlierHandler(int sig) { gEarlier = sig; }

// Puts the test process's handlers back whatever the test did.
class SignalHubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
    struct sigaction earlier {};
    earlier.sa_handler = earlierHandler;
    sigemptyset(&earlier.sa_mask);
    sigaction(SIGTERM, &earlier, nullptr);
    sigaction(SIGHUP, &earlier, nullptr);
    gEarlier = 0;
    order_.clear();
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }

  // A restore step that notes its name when it runs.
  struct Noting {
    char name;
  };
  static void note(void* data) { order_.push_back(static_cast<Noting*>(data)->name); }
  static RestoreStep step(Noting& n, bool noticesHangup = false) {
    return {.putBack = note, .data = &n, .ownerNoticesHangup = noticesHangup};
  }

  // SIGHUP as the kernel sends it when a terminal hangs up (a process may send itself any code).
  static void kernelHangup() {
    siginfo_t info{};
    info.si_signo = SIGHUP;
    info.si_code = SI_KERNEL;
    syscall(SYS_rt_sigqueueinfo, getpid(), SIGHUP, &info);
  }

  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction saved_[3]{};
  static inline std::string order_;
};

TEST_F(SignalHubTest, FirstSignalIsARequestTheSecondGoesToTheEarlierHandler) {
  SignalHub hub;
  ASSERT_TRUE(hub.active());
  hub.answerEndRequests();
  EXPECT_EQ(hub.endRequested(), 0);
  raise(SIGHUP);  // sent by a process, not the kernel's hang-up of a terminal
  EXPECT_EQ(hub.endRequested(), SIGHUP);
  EXPECT_EQ(gEarlier, 0);
  raise(SIGTERM);
  EXPECT_EQ(hub.endRequested(), SIGHUP) << "the first request stands";
  EXPECT_EQ(gEarlier, SIGTERM);
}

// A request that came after the program last looked, but before its wait began, still ends the
// wait: at once, never after the wait's whole time.
TEST_F(SignalHubTest, AnEndRequestedJustBeforeTheWaitEndsItAtOnce) {
  SignalHub hub;
  hub.answerEndRequests();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pollfd p{pipeFds[0], POLLIN, 0};
  EXPECT_EQ(hub.pollUnlessEndRequested(&p, 1, 10), 0) << "a wait without a request lasts its time";
  raise(SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(hub.pollUnlessEndRequested(&p, 1, 60000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(SignalHubTest, GoingPutsBackWhatWasThereAndASecondHubStartsAfresh) {
  struct sigaction ignore {
  }, now{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
  {
    SignalHub hub;
    hub.answerEndRequests();
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "an ignored signal stays ignored";
    raise(SIGTERM);
    EXPECT_EQ(hub.endRequested(), SIGTERM);
  }
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, earlierHandler);
  {
    SignalHub again;
    ASSERT_TRUE(again.active());
    EXPECT_EQ(again.endRequested(), 0);
    raise(SIGTERM);
    EXPECT_EQ(gEarlier, SIGTERM) << "ends at once until the program answers requests";
  }
  gEarlier = 0;
  raise(SIGTERM);
  EXPECT_EQ(gEarlier, SIGTERM);
}

TEST_F(SignalHubTest, OnlyOneHubAtATime) {
  SignalHub first, second;
  EXPECT_TRUE(first.active());
  EXPECT_FALSE(second.active());
  first.answerEndRequests();
  second.answerEndRequests();
  Noting n{'n'};
  EXPECT_LT(second.add(step(n)), 0);
  raise(SIGTERM);
  EXPECT_EQ(first.endRequested(), SIGTERM);
  EXPECT_EQ(second.endRequested(), 0);
}

TEST_F(SignalHubTest, AnEndingSignalPutsBackEveryStepLastRegisteredFirstAndOnce) {
  SignalHub hub;
  Noting a{'a'}, b{'b'}, c{'c'};
  SignalHub::StepId ia = hub.add(step(a));
  SignalHub::StepId ib = hub.add(step(b));
  hub.add(step(c));
  hub.remove(ib);
  raise(SIGTERM);
  EXPECT_EQ(order_, "ca");
  EXPECT_EQ(gEarlier, SIGTERM) << "the signal still goes where it went before";
  raise(SIGTERM);
  EXPECT_EQ(order_, "ca") << "what is put back is not put back again";
  hub.remove(ia);
  hub.remove(ia);  // twice is harmless
}

TEST_F(SignalHubTest, TheKernelsHangUpEndsNothingOnceAnOwnerNoticesIt) {
  SignalHub hub;
  hub.answerEndRequests();
  Noting line{'l'};
  {
    RestoreRegistration noticing;
    noticing.set(&hub, step(line, true));
    kernelHangup();
    EXPECT_EQ(hub.hangups(), 1);
    EXPECT_EQ(hub.endRequested(), 0);
    EXPECT_EQ(order_, "");
    EXPECT_EQ(gEarlier, 0);
  }
  // The owner is gone, as when the program ends because it saw the hang-up before the kernel's
  // signal arrived: the late signal still ends nothing.
  kernelHangup();
  EXPECT_EQ(hub.hangups(), 2);
  EXPECT_EQ(hub.endRequested(), 0);
  EXPECT_EQ(order_, "");
}

TEST_F(SignalHubTest, TheKernelsHangUpEndsTheProgramWhenNoOwnerEverNoticedOne) {
  SignalHub hub;
  hub.answerEndRequests();
  kernelHangup();
  EXPECT_EQ(hub.hangups(), 0);
  EXPECT_EQ(hub.endRequested(), SIGHUP);
}

TEST_F(SignalHubTest, StepsMayBeTakenAndGivenBackInAnyOrder) {
  SignalHub hub;
  Noting a{'a'}, b{'b'};
  for (std::size_t round = 0; round < SignalHub::kMaxSteps * 3; ++round) {
    RestoreRegistration first, second;
    first.set(&hub, step(a));
    second.set(&hub, step(b));
    if (round % 2 == 0) first.reset();
  }
  std::vector<RestoreRegistration> full(SignalHub::kMaxSteps + 1);
  for (auto& r : full) r.set(&hub, step(a));
  order_.clear();
  raise(SIGTERM);
  EXPECT_EQ(order_, std::string(SignalHub::kMaxSteps, 'a')) << "a full list takes no more and lost none";
}

// The console's terminal and the caller's line, each on a pseudo-terminal, come up in either
// order in a child: a signal that ends it, before or after the program answers requests (then as
// the second signal), puts both back and still ends it by the signal.
TEST(SignalHubGuards, TerminalAndLinePutBackWhicheverCameFirst) {
  struct Case {
    bool lineFirst;
    bool answering;
    int sig;
  };
  const Case cases[] = {
      {false, false, SIGTERM}, {true, false, SIGTERM}, {false, true, SIGTERM},
      {true, true, SIGINT},    {true, false, SIGQUIT}, {false, false, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lineFirst ? "line first, " : "terminal first, ") + (c.answering ? "answering, " : "") +
                 strsignal(c.sig));
    PtyPair console, line;
    termios consoleFound{}, lineFound{};
    ASSERT_EQ(tcgetattr(console.slave, &consoleFound) | tcgetattr(line.slave, &lineFound), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string linePath = ttyname(line.slave);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);  // no core file from SIGQUIT
      SignalHub hub;
      std::optional<TerminalGuard> guard;
      HostComm comm(HostComm::kStallLimit, &hub);
      comm.useLine(parseLineAddress(1, linePath));
      int status = 0;
      if (c.lineFirst) comm.openPort(1, status, 0, 0, 0, 0, false);
      guard.emplace(&hub, console.slave, console.slave, TerminalKind::Xterm);
      if (!c.lineFirst) comm.openPort(1, status, 0, 0, 0, 0, false);
      if (c.answering) hub.answerEndRequests();
      // Held off but while the child waits, so that none comes between a look and the wait.
      sigset_t held, waiting;
      sigemptyset(&held);
      sigaddset(&held, c.sig);
      sigprocmask(SIG_BLOCK, &held, &waiting);
      (void)!write(ready[1], "R", 1);
      for (;;) {
        sigsuspend(&waiting);
        if (hub.endRequested() != 0) (void)!write(ready[1], "Q", 1);
      }
    }
    close(ready[1]);
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    termios during{};
    tcgetattr(console.slave, &during);
    EXPECT_FALSE(during.c_lflag & ICANON);
    tcgetattr(line.slave, &during);
    EXPECT_FALSE(during.c_lflag & ICANON);
    if (c.answering) {
      kill(child, c.sig);
      ASSERT_EQ(read(ready[0], &got, 1), 1);
      EXPECT_EQ(got, 'Q');
      tcgetattr(line.slave, &during);
      EXPECT_FALSE(during.c_lflag & ICANON) << "a request puts nothing back yet";
    }
    kill(child, c.sig);
    auto status = waitChild(child);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.sig) << "status " << *status;
    termios after{};
    tcgetattr(console.slave, &after);
    EXPECT_EQ(after.c_lflag, consoleFound.c_lflag) << "the console's terminal";
    tcgetattr(line.slave, &after);
    EXPECT_EQ(after.c_lflag, lineFound.c_lflag) << "the caller's line";
    std::string seen;
    readAvailable(console.master, seen, 50);
    EXPECT_NE(seen.find("\x1b[?1049l"), std::string::npos) << "the main screen again";
    close(ready[0]);
  }
}

}  // namespace
}  // namespace kivot
