// The terminal is put back as it was found: after a normal end, around a shell, and when a signal
// ends the program.
#include "platform/screen/terminal_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <functional>
#include <string>

#include "tests/e2e/harness/vt_screen.h"
#include "tests/platform/pty_support.h"

namespace kivot {
namespace {

using namespace testing_pty;

constexpr std::string_view kEnter = "\x1b[?1049h";
constexpr std::string_view kLeave = "\x1b[?1049l";

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

bool raw(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_iflag & ICRNL) && t.c_cc[VMIN] == 1;
}

TEST(TerminalGuard, RawAlternateScreenAndBackAsFound) {
  PtyPair pty;
  termios found{};
  ASSERT_EQ(tcgetattr(pty.slave, &found), 0);
  std::string seen;
  e2e::VtScreen vt(25, 80);
  auto expectAsFound = [&] {
    termios now{};
    tcgetattr(pty.slave, &now);
    EXPECT_TRUE(sameModes(now, found));
    ASSERT_TRUE(readUntil(pty.master, seen, kLeave));
    vt.feed(seen);
    seen.clear();
    EXPECT_FALSE(vt.altScreen());
    EXPECT_TRUE(vt.cursorVisible());
  };
  {
    TerminalGuard guard(nullptr, pty.slave, pty.slave, TerminalKind::Xterm);
    ASSERT_TRUE(guard.active());
    EXPECT_TRUE(raw(pty.slave));
    ASSERT_TRUE(readUntil(pty.master, seen, kEnter));
    vt.feed(seen);
    seen.clear();
    vt.feed("\x1b[?25l\x1b[1 q");  // as the renderer may leave it
    guard.suspend();               // as for a shell
    expectAsFound();

    guard.resume();
    EXPECT_TRUE(raw(pty.slave));
    ASSERT_TRUE(readUntil(pty.master, seen, kEnter));
    vt.feed(seen);
    seen.clear();
    EXPECT_TRUE(vt.altScreen());
    vt.feed("\x1b[?25l\x1b[1 q");
  }
  expectAsFound();
}

TEST(TerminalGuard, NotATerminalIsLeftAlone) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  {
    SignalHub hub;
    TerminalGuard guard(&hub, p[0], p[1], TerminalKind::Xterm);
    EXPECT_FALSE(guard.active());
  }
  std::string seen;
  readAvailable(p[0], seen, 0);
  EXPECT_EQ(seen, "");
  close(p[0]);
  close(p[1]);
}

volatile sig_atomic_t gOther = 0;
void otherHandler(int sig) { gOther = sig; }

TEST(TerminalGuard, ASignalOthersHandleStillReachesThemAndTheHandlersGoBack) {
  PtyPair pty;
  struct sigaction mine {
  }, before{}, now{};
  mine.sa_handler = otherHandler;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGTERM, &mine, &before);
  gOther = 0;
  {
    SignalHub hub;
    TerminalGuard guard(&hub, pty.slave, pty.slave, TerminalKind::Xterm);
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_DFL) << "the hub handles SIGINT";
    std::string seen;
    ASSERT_TRUE(readUntil(pty.master, seen, kEnter));
    raise(SIGTERM);
    EXPECT_EQ(gOther, SIGTERM);
    EXPECT_TRUE(readUntil(pty.master, seen, kLeave)) << "the terminal went back first";
    EXPECT_FALSE(raw(pty.slave));
  }
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, otherHandler);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigaction(SIGTERM, &before, nullptr);
}

TEST(TerminalGuard, EndingSignalRestoresTheTerminalAndStillEndsTheProgram) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    int master = -1;
    pid_t pid = runOnPty(master, []() -> int {
      prctl(PR_SET_DUMPABLE, 0);  // no core file from SIGQUIT
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      SignalHub hub;
      TerminalGuard guard(&hub, 0, 1, TerminalKind::Xterm);
      (void)!write(1, "READY", 5);
      for (;;) pause();
    });
    ASSERT_GT(pid, 0);
    std::string seen;
    ASSERT_TRUE(readUntil(master, seen, "READY"));
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);  // to read its modes after the end
    ASSERT_GE(slave, 0);
    ASSERT_TRUE(raw(slave));
    kill(pid, sig);
    auto status = waitChild(pid);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << "status " << *status;
    EXPECT_TRUE(readUntil(master, seen, kLeave));
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_iflag & ICRNL);
    e2e::VtScreen vt(25, 80);
    vt.feed(seen);
    EXPECT_FALSE(vt.altScreen());
    EXPECT_TRUE(vt.cursorVisible());
    close(slave);
    close(master);
  }
}

// The child on the terminal plays the shell of job control: it runs the program as a job in a
// process group of its own in the foreground, takes the terminal back when the job stops, says
// "STOPPED", and on a line from the test puts the job in the foreground again and continues it.
int runAsShellJob(const std::function<void()>& job) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    tcsetpgrp(0, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    job();
    _exit(0);
  }
  setpgid(pid, pid);
  int status = 0;
  while (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
    tcsetpgrp(0, getpgrp());
    (void)!write(1, "STOPPED\n", 8);
    char line[16];
    if (read(0, line, sizeof line) <= 0) break;
    tcsetpgrp(0, pid);
    kill(-pid, SIGCONT);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

TEST(TerminalGuard, StopHandsTheTerminalBackAndContinueTakesItAgain) {
  int master = -1;
  pid_t shell = runOnPty(master, [] {
    return runAsShellJob([] {
      SignalHub hub;
      TerminalGuard guard(&hub, 0, 1, TerminalKind::Xterm);
      // The continue is held off but while the job waits: one that came between the look and the
      // wait would leave the job waiting for ever.
      sigset_t cont, waiting;
      sigemptyset(&cont);
      sigaddset(&cont, SIGCONT);
      sigprocmask(SIG_BLOCK, &cont, &waiting);
      std::string ready = "JOB " + std::to_string(getpid()) + ".";
      (void)!write(1, ready.data(), ready.size());
      for (;;) {
        if (guard.takeContinued()) (void)!write(1, "REDRAW", 6);
        sigsuspend(&waiting);
      }
    });
  });
  ASSERT_GT(shell, 0);
  std::string seen;
  ASSERT_TRUE(readUntil(master, seen, "."));
  pid_t job = std::stoi(seen.substr(seen.find("JOB ") + 4));
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(raw(slave));

  seen.clear();
  kill(job, SIGTSTP);
  ASSERT_TRUE(readUntil(master, seen, "STOPPED"));
  EXPECT_LT(seen.find(kLeave), seen.find("STOPPED")) << "the screen goes back before the stop";
  EXPECT_FALSE(raw(slave));

  seen.clear();
  ASSERT_EQ(write(master, "fg\n", 3), 3);
  ASSERT_TRUE(readUntil(master, seen, "REDRAW"));
  EXPECT_NE(seen.find(kEnter), std::string::npos);
  EXPECT_TRUE(raw(slave));

  kill(job, SIGTERM);
  auto status = waitChild(shell);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM) << "status " << *status;
  EXPECT_FALSE(raw(slave));
  close(slave);
  close(master);
}

}  // namespace
}  // namespace kivot
