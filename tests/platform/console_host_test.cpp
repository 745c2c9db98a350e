// The console on a real pseudo-terminal: drawn there when it is the SysOp's, headless otherwise,
// the shell handed the terminal in cooked mode, a hang-up survived.
#include "platform/console/host_console.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "formats/cp437.h"
#include "platform/host_waiter.h"
#include "tests/e2e/harness/vt_screen.h"
#include "tests/fakes/fakes.h"
#include "tests/platform/pty_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/task_state.h"
#include "tests/support/temp_dir.h"

namespace kivot {
namespace {

using namespace testing_pty;

class ConsoleTest : public ::testing::Test {
 protected:
  // A script in the temporary directory, made executable.
  std::string script(const std::string& name, const std::string& body) {
    dir.write(name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_all);
    return dir.file(name);
  }

  testing::ScopedEnv term{"TERM", "xterm"};
  testing::ScopedEnv noColor{"NO_COLOR", nullptr};
  testing::ScopedEnv comspec{"COMSPEC", nullptr};
  testing::ScopedEnv shell{"SHELL", nullptr};
  testing::TempDir dir;
};

TEST_F(ConsoleTest, DrawsOnTheTerminalAndPutsItBack) {
  PtyPair pty;
  std::string seen;
  e2e::VtScreen vt(25, 80);
  {
    HostConsole console({.inFd = pty.slave, .outFd = pty.slave});
    ASSERT_FALSE(console.headless());
    console.screen().writeAt(3, 5, "Hello ░▒▓"_cp437, 0x1E);
    console.screen().cursor() = {3, 14, true, CursorShape::HalfBlock};
    console.present();
    console.bell();
    ASSERT_TRUE(readUntil(pty.master, seen, "\a"));
    vt.feed(seen);
    EXPECT_TRUE(vt.altScreen());
    EXPECT_EQ(vt.rowText(3), "    Hello ░▒▓");
    EXPECT_EQ(vt.cell(3, 5).attribute, 0x1E);
    EXPECT_EQ(vt.cursorRow(), 3);
    EXPECT_EQ(vt.cursorCol(), 14);
    console.sysopNote("only on the screen");
    seen.clear();
  }
  ASSERT_TRUE(readUntil(pty.master, seen, "\x1b[?1049l"));
  EXPECT_EQ(seen.find("only on the screen"), std::string::npos);
  vt.feed(seen);
  EXPECT_FALSE(vt.altScreen());
  termios t{};
  tcgetattr(pty.slave, &t);
  EXPECT_TRUE(t.c_lflag & ICANON);
}

// A program that needs a size of terminal: on a smaller one the note of what it needs takes the
// screen's place, at any size down to one cell, and the screen comes back whole once it fits.
TEST_F(ConsoleTest, ATerminalTooSmallForTheRequiredSizeShowsTheNoteInstead) {
  PtyPair pty;
  HostConsole console({.inFd = pty.slave, .outFd = pty.slave});
  console.requireSize(24, 80, "prog");
  console.screen().writeAt(1, 1, "READY", 7);
  std::string seen;
  for (auto [rows, cols] : {std::pair{1, 1}, {3, 7}, {10, 40}, {25, 79}}) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
    console.present();
    EXPECT_FALSE(console.showsScreen()) << rows << "x" << cols;
    seen.clear();
    readAvailable(pty.master, seen);
    e2e::VtScreen vt(rows, cols);
    vt.feed(seen);
    EXPECT_EQ(seen.find("READY"), std::string::npos);
    std::string expected = "prog needs a terminal of at least 80x24; this one is " + std::to_string(cols) + "x" +
                           std::to_string(rows) + ". Make it larger to go on.";
    if (cols >= 40) {
      std::string shown;
      for (int r = 1; r <= rows; ++r) shown += (r > 1 && !vt.rowText(r).empty() ? " " : "") + vt.rowText(r);
      EXPECT_EQ(shown, expected) << vt.text();
    }
    console.present();  // the same size: not drawn again
    seen.clear();
    readAvailable(pty.master, seen, 20);
    EXPECT_EQ(seen, "");
  }
  winsize fits{};
  fits.ws_row = 24;
  fits.ws_col = 80;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &fits), 0);
  console.present();
  EXPECT_TRUE(console.showsScreen());
  seen.clear();
  readAvailable(pty.master, seen);
  EXPECT_NE(seen.find("\x1b[2J"), std::string::npos) << "drawn whole";
  EXPECT_NE(seen.find("READY"), std::string::npos);
}

// A lasting note (an error report, a message file set aside) would be lost under the next frame
// and with the alternate screen: it waits until the terminal is back, then goes to standard error.
TEST_F(ConsoleTest, ALastingNoteWaitsForTheTerminalToBeGivenBack) {
  PtyPair pty;
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  std::string seen, logged;
  {
    HostConsole console({.inFd = pty.slave, .outFd = pty.slave, .errFd = err[1]});
    ASSERT_FALSE(console.headless());
    console.lastingNote("Set aside NODE3.RA \xB0");
    readAvailable(err[0], logged, 50);
    EXPECT_EQ(logged, "") << "nothing while the screen is drawn";
  }
  ASSERT_TRUE(readUntil(pty.master, seen, "\x1b[?1049l"));
  EXPECT_EQ(seen.find("Set aside"), std::string::npos) << "never on the terminal itself";
  readAvailable(err[0], logged, 50);
  EXPECT_EQ(logged, "Set aside NODE3.RA \u2591\n");

  {
    HostConsole headless({.headless = true, .errFd = err[1]});
    headless.lastingNote("at once");
    logged.clear();
    readAvailable(err[0], logged, 50);
    EXPECT_EQ(logged, "at once\n") << "as every note without a local screen";
  }
  ::close(err[0]);
  ::close(err[1]);
}

TEST_F(ConsoleTest, KeysTypedOnTheTerminalArrive) {
  PtyPair pty;
  HostConsole console({.inFd = pty.slave, .outFd = pty.slave});
  fake::FakeComm comm;
  HostWaiter waiter(console, comm);
  ASSERT_EQ(write(pty.master, "\x1b[Ax\x1b", 5), 5);
  std::vector<BiosKey> keys;
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (keys.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    waiter.waitForInput(1000);
    while (auto k = console.keyboard().readKey()) keys.push_back(*k);
  }
  EXPECT_EQ(keys, (std::vector<BiosKey>{{0, 72, false}, {'x', 45, false}, {27, 1, false}}));
}

// Nothing is drawn and no key is read. A program without a local screen still writes its notes on
// the SysOp's terminal, since its standard error goes elsewhere.
TEST_F(ConsoleTest, HeadlessWhenNotTheSysOpsTerminal) {
  struct Case {
    const char* what;
    bool pty, carriesCaller, headless;
    std::string onTerminal;
  } cases[] = {
      {"pipes", false, false, false, ""},
      {"terminal carrying the caller", true, true, false, ""},
      {"program without a local screen", true, false, true, "Note ░\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    termios noEcho{};  // as the caller's line would be: what is typed is not echoed back
    tcgetattr(pty.slave, &noEcho);
    cfmakeraw(&noEcho);
    tcsetattr(pty.slave, TCSANOW, &noEcho);
    int in[2], out[2], err[2];
    ASSERT_EQ(pipe(in) | pipe(out) | pipe(err), 0);
    HostConsoleOptions o{c.carriesCaller, c.headless, c.pty ? pty.slave : in[0], c.pty ? pty.slave : out[1], err[1]};
    std::string marker = dir.file("shell-ran");
    setenv("COMSPEC", script("shell", "touch " + marker).c_str(), 1);
    {
      HostConsole console(o);
      EXPECT_TRUE(console.headless());
      console.screen().writeAt(1, 1, "invisible", 7);
      console.present();
      console.bell();
      (void)!write(c.pty ? pty.master : in[1], "k", 1);
      EXPECT_EQ(console.keyboard().readKey(), std::nullopt);
      console.sysopNote("Note ░"_cp437);
      EXPECT_EQ(console.runCommandInterpreter(), -1);
    }
    std::string drawn, noted;
    readAvailable(c.pty ? pty.master : out[0], drawn, 50);
    EXPECT_EQ(drawn, c.onTerminal);
    readAvailable(err[0], noted, 50);
    EXPECT_EQ(noted, "Note ░\n");
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a shell ran without a console";
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
  }
}

TEST_F(ConsoleTest, NoteOnARawTerminalEndsWithItsOwnCarriageReturn) {
  // With the caller on standard input and output, standard error is often that same terminal,
  // raw while the line is open: the shell prompt after the door must start at column 1.
  PtyPair pty;
  termios raw{};
  tcgetattr(pty.slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(pty.slave, TCSANOW, &raw);
  {
    HostConsole console({.terminalCarriesCaller = true, .inFd = pty.slave, .outFd = pty.slave, .errFd = pty.slave});
    console.sysopNote("  Returning to BBS...");
  }
  std::string seen;
  readAvailable(pty.master, seen, 50);
  EXPECT_EQ(seen, "  Returning to BBS...\r\n");
}

TEST_F(ConsoleTest, CommandInterpreterGetsTheTerminalCookedAndNothingElse) {
  // The script exits 7 when it found the terminal in cooked mode and no descriptor of ours.
  int secret[2];
  ASSERT_EQ(pipe(secret), 0);  // stands for the caller's line, not close-on-exec
  std::string check = "case \"$(stty -a)\" in *-icanon*) exit 3;; esac\n"
                      "[ -e /proc/$$/fd/" +
                      std::to_string(secret[0]) +
                      " ] && exit 4\n"
                      "echo in the shell\nexit 7";
  struct Case {
    const char* comspec;
    const char* shell;
    int status;
  } cases[] = {
      {"checks", nullptr, 7},
      {nullptr, "checks", 7},
      {"exits-5", "checks", 5},
      {"/nonexistent/COMMAND.COM", "checks", -1},
  };
  script("checks", check);
  script("exits-5", "exit 5");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.comspec ? c.comspec : "-") + " " + (c.shell ? c.shell : "-"));
    auto value = [this](const char* v) { return v[0] == '/' ? std::string(v) : dir.file(v); };
    if (c.comspec)
      setenv("COMSPEC", value(c.comspec).c_str(), 1);
    else
      unsetenv("COMSPEC");
    if (c.shell)
      setenv("SHELL", value(c.shell).c_str(), 1);
    else
      unsetenv("SHELL");
    PtyPair pty;
    HostConsole console({.inFd = pty.slave, .outFd = pty.slave});
    console.screen().writeAt(10, 10, "before", 0x2F);
    console.present();
    std::string seen;
    ASSERT_TRUE(readUntil(pty.master, seen, "before"));
    EXPECT_EQ(console.runCommandInterpreter(), c.status);
    console.present();
    readAvailable(pty.master, seen);
    if (c.status == 7) {
      auto left = seen.find("\x1b[?1049l"), ran = seen.find("in the shell"), back = seen.rfind("\x1b[?1049h");
      EXPECT_TRUE(left < ran && ran < back) << "main screen for the shell, then back";
    }
    // Taken back raw, and drawn again whole at the next present.
    termios t{};
    tcgetattr(pty.slave, &t);
    EXPECT_FALSE(t.c_lflag & ICANON);
    e2e::VtScreen vt(25, 80);
    vt.feed(seen.substr(seen.rfind("\x1b[?1049h")));
    EXPECT_EQ(vt.rowText(10), "         before");
    EXPECT_EQ(vt.cell(10, 10).attribute, 0x2F);
  }
  close(secret[0]);
  close(secret[1]);
}

TEST_F(ConsoleTest, HungUpTerminalTurnsHeadlessAndTheProgramGoesOn) {
  int master = -1;
  pid_t pid = runOnPty(master, [] {
    SignalHub hub;
    HostConsole console({}, &hub);  // standard input and output: the pseudo-terminal, controlling terminal
    if (console.headless()) return 2;
    fake::FakeComm comm;
    HostWaiter waiter(console, comm);
    console.screen().writeAt(1, 1, "READY", 7);
    console.present();
    for (int i = 0; i < 100 && !console.headless(); ++i) waiter.waitForInput(100);
    console.sysopNote("still running");
    return console.headless() ? 0 : 1;
  });
  ASSERT_GT(pid, 0);
  std::string seen;
  ASSERT_TRUE(readUntil(master, seen, "READY"));
  close(master);  // the SysOp's terminal window closes: the kernel hangs the terminal up
  auto status = waitChild(pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(ConsoleTest, ResizeEndsTheWaitAndTheScreenIsDrawnAgainForTheNewSize) {
  int master = -1;
  pid_t pid = runOnPty(master, [] {
    SignalHub hub;
    HostConsole console({}, &hub);  // standard input and output: the pseudo-terminal, controlling terminal
    fake::FakeComm comm;
    HostWaiter waiter(console, comm);
    console.screen().writeAt(1, 1, "READY", 7);
    auto start = std::chrono::steady_clock::now();
    waiter.waitForInput(60000);  // as an idle editor waits for its next key
    console.present();
    return std::chrono::steady_clock::now() - start < kPatience ? 0 : 3;
  });
  ASSERT_GT(pid, 0);
  std::string seen;
  ASSERT_TRUE(readUntil(master, seen, "READY"));
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (testing::processState(pid) != 'S' && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  seen.clear();
  winsize smaller{};
  smaller.ws_row = 20;
  smaller.ws_col = 60;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &smaller), 0);  // the SysOp resizes the window
  bool drawnAgain = readUntil(master, seen, "READY");
  auto status = waitChild(pid);
  EXPECT_TRUE(drawnAgain);
  EXPECT_NE(seen.find("\x1b[2J"), std::string::npos) << "drawn whole";
  ASSERT_TRUE(status.has_value()) << "the wait went on after the resize";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
  close(master);
}

// Screens that differ in every cell, many times what a terminal's buffers hold.
void drawManyScreens(HostConsole& console, int frames) {
  for (int frame = 0; frame < frames; ++frame) {
    std::string row(80, static_cast<char>(frame % 2 ? 0xB0 : 0xB2));  // three bytes each in UTF-8
    for (int r = 1; r <= kScreenRows; ++r) console.screen().writeAt(r, 1, row, static_cast<std::uint8_t>(frame));
    console.present();
    console.bell();
  }
}

TEST_F(ConsoleTest, TerminalThatStopsReadingHoldsNothingUpAndIsDrawnWholeWhenItReads) {
  PtyPair pty;  // the master side is not read: a frozen remote session
  HostConsole console({.inFd = pty.slave, .outFd = pty.slave, .stallMs = 100});
  auto start = std::chrono::steady_clock::now();
  drawManyScreens(console, 60);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPatience / 2);
  ASSERT_FALSE(console.headless());

  std::string backlog;
  readAvailable(pty.master, backlog);  // the terminal reads again
  console.screen().writeAt(12, 30, "back again", 0x1F);
  console.present();
  std::string seen;
  ASSERT_TRUE(readUntil(pty.master, seen, "\x1b[?25h"));
  ASSERT_NE(seen.find("\x1b[2J"), std::string::npos) << "a whole frame";
  e2e::VtScreen vt(25, 80);
  vt.feed(seen.substr(seen.find("\x1b[2J")));
  for (int r = 1; r <= kScreenRows; ++r)
    EXPECT_EQ(vt.rowText(r), cp437ToUtf8(console.screen().rowText(r))) << "row " << r;
  EXPECT_EQ(vt.cell(12, 30).attribute, 0x1F);
}

TEST_F(ConsoleTest, SignalEndsTheProgramAndPutsTheModesBackWhenTheTerminalStoppedReading) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  int master = -1;
  pid_t pid = runOnPty(master, [&ready] {
    SignalHub hub;
    HostConsole console(HostConsoleOptions{.stallMs = 100}, &hub);
    if (console.headless()) return 2;
    drawManyScreens(console, 60);
    (void)!write(ready[1], "R", 1);
    for (;;) pause();
  });
  ASSERT_GT(pid, 0);
  close(ready[1]);
  std::string seen;
  ASSERT_TRUE(readUntil(ready[0], seen, "R")) << "the draws held the program up";
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  kill(pid, SIGTERM);
  auto status = waitChild(pid);
  ASSERT_TRUE(status.has_value()) << "the signal handler hung on the terminal";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
  termios t{};
  tcgetattr(slave, &t);
  EXPECT_TRUE(t.c_lflag & ICANON);
  for (int fd : {slave, master, ready[0]}) close(fd);
}

// A terminal attached to a headless console (kivotspy's): drawn whole at once, its keys read, a
// frozen one costs frames and never a wait, and letting it go puts it back and leaves the console
// headless, ready for the next.
TEST_F(ConsoleTest, AnAttachedTerminalIsDrawnWholeNeverWaitedForAndPutBack) {
  HostConsole console({.headless = true});
  console.screen().writeAt(3, 10, "before the attach", 0x1E);
  console.present();
  EXPECT_TRUE(console.headless());
  EXPECT_FALSE(console.attachTerminal(open("/dev/null", O_RDWR), "xterm")) << "no terminal";

  PtyPair pty;
  ASSERT_TRUE(console.attachTerminal(dup(pty.slave), "xterm"));
  EXPECT_FALSE(console.headless());
  EXPECT_FALSE(console.hasOwnTerminal());
  console.present();
  std::string seen;
  ASSERT_TRUE(readUntil(pty.master, seen, "\x1b[?25"));
  e2e::VtScreen vt(25, 80);
  vt.feed(seen);
  EXPECT_EQ(vt.rowText(3), "         before the attach");
  EXPECT_EQ(vt.cell(3, 10).attribute, 0x1E);
  ASSERT_EQ(write(pty.master, "k", 1), 1);
  std::optional<BiosKey> key;
  for (int i = 0; i < 100 && !key; ++i) {
    pollfd p{console.keyboard().pollFd(), POLLIN, 0};
    poll(&p, 1, 100);
    key = console.keyboard().readKey();
  }
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ch, 'k');

  // Nobody reads the master now: every draw still returns at once.
  auto start = std::chrono::steady_clock::now();
  drawManyScreens(console, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(console.outputPending());
  console.screen().writeAt(12, 30, "the last screen", 0x1F);
  console.present();
  std::string backlog;
  while (console.outputPending()) {
    readAvailable(pty.master, backlog, 20);
    console.flushPending();
    console.present();
  }
  readAvailable(pty.master, backlog);
  e2e::VtScreen after(25, 80);
  after.feed(backlog);
  for (int r = 1; r <= kScreenRows; ++r)
    EXPECT_EQ(after.rowText(r), cp437ToUtf8(console.screen().rowText(r))) << "row " << r;

  console.detachTerminal();
  EXPECT_TRUE(console.headless());
  EXPECT_FALSE(console.terminalGone());
  termios t{};
  tcgetattr(pty.slave, &t);
  EXPECT_TRUE(t.c_lflag & ICANON) << "put back as found";
  std::string rest;
  readAvailable(pty.master, rest);
  EXPECT_NE(rest.find("\x1b[?1049l"), std::string::npos);
  ASSERT_TRUE(console.attachTerminal(dup(pty.slave), "xterm")) << "the next SysOp";
}

}  // namespace
}  // namespace kivot
