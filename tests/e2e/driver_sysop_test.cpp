// The SysOp's keys on a real console: end, hang up, chat, the time keys, the shell; and the
// caller's attempts to send them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "tests/e2e/driver_e2e.h"

namespace kivot::e2e {
namespace {

const std::string kSysopColour = "\x1b[1;33;40m";
const std::string kCallerColour = "\x1b[0;36;40m";

std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

TEST(DriverSysop, AltXReturnsToTheBbs) {
  Program p(driverRun(CallerLine::Socket, {"wait"}));
  ASSERT_TRUE(p.waitConsole("(Fossil)"));
  p.sendConsole(keys::alt('x'));
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_TRUE(consoleShowed(p, 25, "  Returning to BBS..."));
  EXPECT_FALSE(p.consoleInRawMode());
}

TEST(DriverSysop, AltHInLocalModeTouchesNoLine) {
  Program p(driverRun(CallerLine::None, {"wait"}));
  ASSERT_TRUE(p.waitConsole("Local Mode"));
  p.sendConsole(keys::alt('h'));
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_TRUE(consoleShowed(p, 25, " Hanging Up..."));
}

// Where the door is the telnet end it hangs the connection up itself; a handle the BBS passed
// (fd:) is the BBS's to hang up: the door ends at once and asks for it by its exit status.
TEST(DriverSysop, AltHHangsUpTheDoorsOwnConnectionAndAsksTheBbsForItsOwn) {
  {
    Program p(driverRun(CallerLine::Telnet, {"wait"}));
    ASSERT_TRUE(p.waitConsole("(Fossil)"));
    p.sendConsole(keys::alt('h'));
    ASSERT_TRUE(p.waitCallerLineClosed());
    EXPECT_TRUE(p.running());  // DTR is held low for 55 ticks before the door ends
    ASSERT_TRUE(p.waitConsole(" Hanging Up..."));
    EXPECT_EQ(p.waitExit(), 0);
  }
  Program p(driverRun(CallerLine::Socket, {"wait"}));
  ASSERT_TRUE(p.waitConsole("(Fossil)"));
  p.sendConsole(keys::alt('h'));
  EXPECT_EQ(p.waitExit(), kExitHangUpAsked);
  EXPECT_TRUE(consoleShowed(p, 25, " Hanging Up..."));
}

TEST(DriverSysop, ChatBothWaysWithColoursWrapAndEsc) {
  Program p(driverRun(CallerLine::Socket, {"wait"}));
  ASSERT_TRUE(p.waitConsole("(Fossil)"));
  p.sendConsole(keys::alt('c'));
  ASSERT_TRUE(p.waitCaller("SysOp breaking in for a chat:"));
  ASSERT_TRUE(p.waitConsole("ESC to End Chat Mode"));
  EXPECT_FALSE(p.caller().contains("ESC to End Chat Mode"));

  p.sendCaller("hi");
  ASSERT_TRUE(p.waitCallerBytes(kCallerColour + "hi"));
  p.sendConsole("yo");
  ASSERT_TRUE(p.waitCallerBytes(kSysopColour + "yo"));
  p.sendCaller("\r");
  ASSERT_TRUE(p.waitCallerBytes(kCallerColour + "\r\n"));
  EXPECT_EQ(count(p.callerBytes(), kSysopColour), 1u);
  EXPECT_EQ(count(p.callerBytes(), kCallerColour), 2u);

  // 79 characters ending in a word, and one letter more: the word moves to the next line.
  p.sendConsole("\r" + std::string(74, 'x') + " word" + "z");
  ASSERT_TRUE(p.waitCaller("wordz"));
  ASSERT_TRUE(p.waitConsole("wordz"));
  const int wrapped = p.caller().cursorRow();
  EXPECT_EQ(p.caller().rowText(wrapped), "wordz");
  EXPECT_EQ(p.caller().rowText(wrapped - 1), std::string(74, 'x'));
  EXPECT_EQ(p.console().rowText(p.console().cursorRow()), "wordz");

  // 80 characters without a blank: the line simply goes on at the next one.
  p.sendConsole("\r" + std::string(80, 'y') + "n");
  ASSERT_TRUE(p.waitCallerBytes(std::string(80, 'y') + "n"));

  p.sendCaller(keys::kEsc);  // the caller's ESC does not end chat
  p.sendCaller("still");
  ASSERT_TRUE(p.waitCallerBytes("still"));
  EXPECT_FALSE(p.caller().contains("Chat Mode Ended"));
  p.sendConsole(keys::kEsc);
  ASSERT_TRUE(p.waitCaller("SysOp Chat Mode Ended."));
  p.sendConsole(keys::alt('x'));
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(DriverSysop, TimeKeysMoveTheMinutesOnTheStatusRow) {
  Program p(driverRun(CallerLine::Socket, {"--minutes", "10", "wait"}));
  ASSERT_TRUE(p.waitConsole(" 10 min."));
  p.sendConsole(keys::alt('='));
  ASSERT_TRUE(p.waitConsole(" 11 min."));
  p.sendConsole(keys::alt('-'));
  p.sendConsole(keys::alt('-'));
  ASSERT_TRUE(p.waitConsole(" 9 min."));
  EXPECT_EQ(p.console().rowText(25).substr(71, 7), " 9 min.");
  p.sendConsole(keys::alt('x'));
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(DriverSysop, TimeKeysDoNothingWhenSwitchedOff) {
  const std::pair<const char*, const char*> cases[] = {{"9=0", " Paused"}, {"14=0", " 10 min."}};
  for (const auto& [entry, shown] : cases) {
    SCOPED_TRACE(entry);
    Program p(driverRun(CallerLine::Socket, {"--minutes", "10", "--int", entry, "keys=2"}));
    ASSERT_TRUE(p.waitConsole(shown));
    const std::string before = p.console().rowText(25);
    p.sendConsole(keys::alt('='));
    p.sendConsole(keys::alt('='));
    p.sendConsole("k");  // a key after the chords: once it is read, the chords were handled
    ASSERT_TRUE(p.waitConsole("key 6B"));
    EXPECT_EQ(p.console().rowText(25), before);
    p.sendConsole("k");
    EXPECT_EQ(p.waitExit(), 0);
  }
}

TEST(DriverSysop, ShellRunsOnTheConsoleWhileTheCallerWaits) {
  TempDir dir;
  dir.write("shell", "#!/bin/sh\necho 'in the shell'\nread answer\necho \"$answer\" > \"$(dirname \"$0\")/answer\"\n");
  ASSERT_EQ(chmod(dir.file("shell").c_str(), 0755), 0);
  RunOptions o = driverRun(CallerLine::Socket, {"keys=2"});
  o.env["COMSPEC"] = dir.file("shell");
  Program p(o);
  ASSERT_TRUE(p.waitConsole("(Fossil)"));
  p.sendConsole(keys::alt('j'));
  ASSERT_TRUE(p.waitCaller("The SysOp has shelled to DOS..."));
  ASSERT_TRUE(p.waitConsole("in the shell"));
  EXPECT_TRUE(p.console().contains("Type exit to return to door"));  // above the shell's output
  p.sendCaller("q");                                                 // stays queued while the shell runs
  p.sendConsole("typed at the prompt\r");
  // The key typed meanwhile brings the caller's screen back at once.
  ASSERT_TRUE(p.waitCallerBytes("The SysOp has Returned from DOS, Thanks for Waiting!"));
  ASSERT_TRUE(p.waitConsole("Test Caller"));  // the status bar is back
  ASSERT_TRUE(p.waitCaller("key 71"));
  p.sendCaller("x");
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_EQ(dir.read("answer"), "typed at the prompt\n");
}

// What a caller's terminal sends for Alt chords, escape sequences and the PC's scan codes reaches
// the door as keys; none of it is a SysOp command.
TEST(DriverSysop, CallerCannotSendSysopCommands) {
  const std::string attempts = "\x1bx\x1bh\x1bj\x1b"
                               "c\x1b-\x1b=\x1b[A" +
                               std::string("\0-\0#", 4) + "\x82\x83";
  Program p(driverRun(CallerLine::Socket, {"keys=" + std::to_string(attempts.size()), "line=still here"}));
  ASSERT_TRUE(p.waitConsole("(Fossil)"));
  p.sendCaller(attempts);
  ASSERT_TRUE(p.waitCaller("still here"));
  EXPECT_NE(p.callerBytes().find("key 1B\r\nkey 78\r\nkey 1B\r\nkey 68\r\n"), std::string::npos);
  EXPECT_EQ(p.callerBytes().find("SysOp breaking in"), std::string::npos);
  EXPECT_EQ(p.callerBytes().find("shelled to DOS"), std::string::npos);
  EXPECT_EQ(p.waitExit(), 0);
}

}  // namespace
}  // namespace kivot::e2e
