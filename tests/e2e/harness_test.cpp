// The harness itself, on a plain shell: what the tests of the real programs rely on.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "formats/cp437.h"
#include "tests/e2e/harness/program.h"

namespace kivot::e2e {
namespace {

RunOptions shell(const std::string& script, CallerLine caller = CallerLine::None) {
  RunOptions o;
  o.argv = {"/bin/sh", "-c", script};
  o.caller = caller;
  return o;
}

TEST(Harness, ConsoleScreenShowsColouredTextAndCursor) {
  Program p(shell("printf '\\033[2J\\033[3;5H\\033[1;33;44mHi\\033[0m'; read x"));
  ASSERT_TRUE(p.waitConsole("Hi"));
  EXPECT_EQ(p.console().rowText(3), "    Hi");
  EXPECT_EQ(p.console().cell(3, 5).attribute, 0x1E);  // yellow on blue
  EXPECT_EQ(p.console().cursorRow(), 3);
  EXPECT_EQ(p.console().cursorCol(), 7);
  p.sendConsole("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(Harness, SocketCallerBothWaysAndExitCode) {
  Program p(
      shell("printf 'ping\\r\\n' >&3; read x <&3; printf '%s' \"$x\" | tr a-z A-Z >&3; exit 3", CallerLine::Socket));
  ASSERT_TRUE(p.waitCaller("ping"));
  p.sendCaller("pong\n");
  ASSERT_TRUE(p.waitCallerBytes("PONG"));
  EXPECT_EQ(p.waitExit(), 3);
  EXPECT_TRUE(p.waitCallerLineClosed());
}

TEST(Harness, TelnetCallerDoublesAndStripsCommands) {
  // The program sends IAC DO ECHO, a doubled 255 and text; it echoes back what it reads.
  Program p(shell("printf '\\377\\375\\001A\\377\\377B' >&3; head -c 3 <&3 >&3", CallerLine::Telnet));
  ASSERT_TRUE(p.waitCallerBytes("A\xff"
                                "B"));
  EXPECT_EQ(p.callerTelnetCommands(), "\xff\xfd\x01");
  p.sendCaller("x\xffy");  // goes out as x IAC IAC y: four bytes
  EXPECT_TRUE(p.waitCallerBytes("x\xff"));
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(Harness, PtyCallerGetsPathAndHangUp) {
  // The line is opened once, before the hang-up, as the door opens it: a path opened after the
  // hang-up could name another test's new pseudo-terminal by then.
  RunOptions o = shell("exec 4<>\"$KIVOT_COM2\"; printf 'on line' >&4; cat <&4 >/dev/null; echo gone", CallerLine::Pty);
  o.comPort = 2;
  Program p(o);
  ASSERT_TRUE(p.waitCaller("on line"));
  p.hangUpCaller();
  ASSERT_TRUE(p.waitConsole("gone"));
  EXPECT_EQ(p.waitExit(), 0);
}

// A program that has ended shows nothing more: a wait for what it never wrote fails at once, with
// what it did write read to the end. With the hour's time-out a wait that polled on would be
// stopped by the test's own time-out instead.
TEST(Harness, AWaitEndsWhenTheProgramHasEndedAndItsOutputIsRead) {
  for (CallerLine caller : {CallerLine::None, CallerLine::Socket}) {
    Program p(shell("printf 'last words'; [ -z \"$KIVOT_COM1\" ] || printf 'to the caller' >&3; exit 4", caller));
    EXPECT_FALSE(p.waitConsole("never written", std::chrono::hours(1)));
    EXPECT_FALSE(p.running());
    EXPECT_TRUE(p.console().contains("last words"));
    if (caller == CallerLine::Socket) {
      EXPECT_FALSE(p.waitCaller("never written", std::chrono::hours(1)));
      EXPECT_TRUE(p.caller().contains("to the caller"));
    }
    EXPECT_EQ(p.waitExit(), 4);
  }
}

// What a running program does not show within kStill of standing still will not come: the wait
// gives up then, not at its minute's time-out, and says what it saw. So does a wait after the
// program's end, kStillAfterEnd after it, where a child it left (deaf to the console's hang-up)
// still holds its standard error.
TEST(Harness, AWaitForWhatCannotComeGivesUpSayingWhatItSaw) {
  TempDir dir;
  const std::string childPid = dir.file("child.pid");
  struct Case {
    std::string script;
    std::string_view why;
  } cases[] = {
      {"printf 'waiting here'; sleep 120", "nothing it shows changed for 10 s; the program (/bin/sh) still runs"},
      {"printf 'waiting here'; trap '' HUP; sleep 120 & echo $! > " + childPid + "; exit 5",
       "nothing it shows changed for 3 s; the program (/bin/sh) ended with 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Program p(shell(c.script));
    ASSERT_TRUE(p.waitConsole("waiting here"));
    const auto start = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    const bool came = p.waitConsole("never shown");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(came);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWait / 2);
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_NE(said.find("The console:\nwaiting here"), std::string::npos) << said;
  }
  // The child left behind goes with the test.
  if (dir.exists("child.pid")) ::kill(std::stoi(dir.read("child.pid")), SIGKILL);
}

TEST(Harness, HeadlessCapturesStdoutAndStderr) {
  RunOptions o = shell("echo out; echo err >&2; test -t 0 || echo notty");
  o.console = false;
  Program p(o);
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_EQ(p.stdoutBytes(), "out\nnotty\n");
  EXPECT_EQ(p.stderrBytes(), "err\n");
}

TEST(Harness, Cp437StreamKeepsControlsAndConvertsGlyphs) {
  EXPECT_EQ(cp437TextToUtf8("\x1b[0m\xc9\xcd\r\n"), "\x1b[0m╔═\r\n");
}

}  // namespace
}  // namespace kivot::e2e
