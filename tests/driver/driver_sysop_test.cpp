// The SysOp's Alt keys, hang-up and the shell; and that nothing the caller sends is ever taken for
// a SysOp command.

#include <signal.h>

#include "tests/driver/driver_fixture.h"

namespace kivot::test {
namespace {

struct ExitKeyCase {
  std::uint8_t scan;
  int entry12;
  bool ends;
};

class ExitKeys : public DriverTest, public ::testing::WithParamInterface<ExitKeyCase> {};

TEST_P(ExitKeys, EndTheDoorOnlyWhenEnabled) {
  const ExitKeyCase& c = GetParam();
  tables.num(12) = static_cast<std::int16_t>(c.entry12);
  ASSERT_TRUE(start());
  fake.keys().pressAlt(c.scan);
  fake.keys().type("k");
  std::string key;
  const auto end = endsWith([&] { key = driver.waitForKey(); });
  if (c.ends) {
    EXPECT_EQ(end, 0);
    EXPECT_EQ(fake.console.notes.back(), "  Returning to BBS...");
    EXPECT_TRUE(fake.comm.dtrLog.empty());
  } else {
    EXPECT_EQ(end, std::nullopt);
    EXPECT_EQ(key, "k");  // the Alt chord was taken, never handed on as a key
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitKeys,
                         ::testing::Values(ExitKeyCase{scan::kAltX, 1, true}, ExitKeyCase{scan::kAltR, 1, true},
                                           ExitKeyCase{scan::kAltX, 0, false}, ExitKeyCase{scan::kAltR, 2, false},
                                           ExitKeyCase{30 /* Alt-A */, 1, false},
                                           ExitKeyCase{120 /* Alt-1 */, 1, false}));

TEST_F(DriverTest, AltHInLocalModeTouchesNoLine) {
  ASSERT_TRUE(start({.port = 0}));
  fake.keys().pressAlt(scan::kAltH);
  EXPECT_EQ(endsWith([&] { driver.getKey(); }), 0);
  EXPECT_EQ(fake.console.notes, std::vector<std::string>{" Hanging Up..."});
  EXPECT_TRUE(fake.comm.dtrLog.empty());
  EXPECT_EQ(fake.comm.closeCount, 0);
}

TEST_F(DriverTest, AltHOnALineDropsDtrFor55Ticks) {
  ASSERT_TRUE(start());
  fake.keys().pressAlt(scan::kAltH);
  const std::uint32_t before = fake.clock.ticks();
  EXPECT_EQ(endsWith([&] { driver.getKey(); }), 0);
  EXPECT_EQ(fake.comm.dtrLog, (std::vector<bool>{false, true}));
  EXPECT_GE(fake.clock.ticks() - before, 55u);
  EXPECT_LE(fake.clock.ticks() - before, 56u);
  EXPECT_EQ(fake.comm.closeCount, 1);
  EXPECT_TRUE(fake.comm.sentBeforeHangUp.ends_with("\x1b[0m"));  // the reset, before the line drops
}

// On a line the BBS keeps (a handle it passed, standard input and output) the door never drops
// the line: Alt-H shows the hang-up, ends the call and asks the BBS to hang up by its exit status.
TEST_F(DriverTest, AltHOnALineTheBbsKeepsAsksTheBbsToHangUp) {
  fake.comm.hangsUp = false;
  ASSERT_TRUE(start());
  fake.keys().pressAlt(scan::kAltH);
  EXPECT_EQ(endsWith([&] { driver.getKey(); }), kExitHangUpAsked);
  EXPECT_TRUE(fake.comm.dtrLog.empty());
  EXPECT_EQ(fake.comm.closeCount, 1);
  EXPECT_EQ(fake.console.notes.front(), " Hanging Up...");
  EXPECT_TRUE(fake.comm.sent.ends_with("\x1b[0m"));  // the caller's colours still reset
}

struct TimeKeyCase {
  int entry9, entry14;
  std::uint8_t scan;
  int secondsLeft;  // after the key, of the 119 left at start-up
};

class TimeKeys : public DriverTest, public ::testing::WithParamInterface<TimeKeyCase> {};

TEST_P(TimeKeys, MoveTheEndOfTheCallByAMinute) {
  const TimeKeyCase& c = GetParam();
  tables.num(9) = static_cast<std::int16_t>(c.entry9);
  tables.num(14) = static_cast<std::int16_t>(c.entry14);
  ASSERT_TRUE(start({.minutes = "2"}));
  fake.keys().pressAlt(c.scan);
  driver.pollSysopKeys();
  advanceDriverSeconds(c.secondsLeft - 1);
  EXPECT_EQ(endsWith([&] { driver.timeCheck(); }), std::nullopt);
  advanceDriverSeconds(1);
  EXPECT_EQ(endsWith([&] { driver.timeCheck(); }), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TimeKeys,
    ::testing::Values(TimeKeyCase{1, 1, scan::kAltMinus, 59}, TimeKeyCase{1, 1, scan::kAltEquals, 179},
                      TimeKeyCase{2, 1, scan::kAltEquals, 179},  // entry 9 only needs to be non-zero
                      TimeKeyCase{0, 1, scan::kAltMinus, 119}, TimeKeyCase{0, 1, scan::kAltEquals, 119},
                      TimeKeyCase{1, 0, scan::kAltMinus, 119}, TimeKeyCase{1, 0, scan::kAltEquals, 119}));

TEST_F(DriverTest, TimeKeysMoveTheMinutesShown) {
  ASSERT_TRUE(start({.minutes = "10"}));
  fake.keys().pressAlt(scan::kAltEquals);
  driver.pollSysopKeys();
  driver.timeCheck();
  EXPECT_EQ(row(25).substr(71), " 11 min. ");
  fake.keys().pressAlt(scan::kAltMinus);
  fake.keys().pressAlt(scan::kAltMinus);
  driver.pollSysopKeys();
  driver.pollSysopKeys();
  driver.timeCheck();
  EXPECT_EQ(row(25).substr(71), " 9 min.  ");
}

// The door hears of every SysOp action once it is carried out, for its log, and of every key the
// caller types, for those who watch the node; what the time keys did shows in the time left.
TEST_F(DriverTest, EverySysopActionAndCallerKeyIsTold) {
  std::vector<SysopAction> told;
  int callerKeys = 0;
  driver.setNews({[&](SysopAction a) { told.push_back(a); }, [&] { ++callerKeys; }});
  ASSERT_TRUE(start({.minutes = "10"}));
  // A driver second is 18 ticks of 1/18.2 s: the ten minutes end in 599 of them.
  const double msPerDriverSecond = 18 * 65536 * 1000.0 / 1193182;
  EXPECT_NEAR(static_cast<double>(driver.msUntilTimeUp()), 599 * msPerDriverSecond, msPerDriverSecond);
  EXPECT_EQ(driver.minutesLeft(), 10);
  fake.keys().pressAlt(scan::kAltEquals);
  driver.pollSysopKeys();
  EXPECT_NEAR(static_cast<double>(driver.msUntilTimeUp()), 659 * msPerDriverSecond, msPerDriverSecond);
  EXPECT_EQ(driver.minutesLeft(), 11);
  fake.keys().pressAlt(scan::kAltMinus);
  driver.pollSysopKeys();
  fake.keys().pressAlt(scan::kAltJ);
  driver.pollSysopKeys();
  fake.keys().pressAlt(scan::kAltC);
  fake.waiter.after(1000, [&] { fake.keys().type("\x1b"); });  // ESC ends the chat
  driver.pollSysopKeys();
  fake.keys().type("local");
  fake.comm.callerTypes("ab");
  std::string keys;
  for (int i = 0; i < 7; ++i) keys += driver.getKey();
  EXPECT_EQ(keys, "localab");
  EXPECT_EQ(callerKeys, 2) << "the local keyboard's keys are not the caller's";
  fake.keys().pressAlt(scan::kAltH);
  EXPECT_EQ(endsWith([&] { driver.getKey(); }), 0);
  EXPECT_EQ(told, (std::vector<SysopAction>{SysopAction::TimeGiven, SysopAction::TimeTaken, SysopAction::ShellStarted,
                                            SysopAction::ShellEnded, SysopAction::ChatStarted, SysopAction::ChatEnded,
                                            SysopAction::HungUp}));
}

TEST_F(DriverTest, TheEndKeysAreToldOnlyWhenTheyEnd) {
  std::vector<SysopAction> told;
  driver.setNews({[&](SysopAction a) { told.push_back(a); }, {}});
  tables.num(12) = 0;  // Alt-X and Alt-R do nothing
  tables.num(9) = 0;   // nor do the time keys
  ASSERT_TRUE(start());
  for (std::uint8_t key : {scan::kAltX, scan::kAltR, scan::kAltMinus, scan::kAltEquals}) fake.keys().pressAlt(key);
  for (int i = 0; i < 4; ++i) driver.pollSysopKeys();
  EXPECT_TRUE(told.empty());
}

TEST_F(DriverTest, ShellTellsTheCallerAndKeepsHisTypingQueued) {
  ASSERT_TRUE(start());
  driver.sendText("On the screen before");
  fake.comm.takeSent();
  const std::int32_t before = driverClock();
  const int flushesBefore = fake.comm.outputFlushes;
  fake.console.onShell = [&] {
    EXPECT_GT(fake.comm.outputFlushes, flushesBefore) << "the caller's notice leaves before the shell";
    EXPECT_NE(row(2).find("SysOp DOS Shell Function:"), std::string::npos);
    EXPECT_NE(row(4).find("Type exit to return to door"), std::string::npos);
    EXPECT_EQ(fake.console.screen().cursor().row, 5);
    EXPECT_EQ(fake.console.screen().cursor().col, 1);
    EXPECT_EQ(row(25), std::string(80, ' '));  // the local screen was cleared for the shell
    fake.keys().pressAlt(scan::kAltX);         // no command is read while the shell runs
    driver.pollSysopKeys();
    fake.comm.callerTypes("abc");
    fake.clock.setMicros(microsAtDriverSecond(before + 120));
  };
  fake.keys().pressAlt(scan::kAltJ);
  driver.pollSysopKeys();
  EXPECT_EQ(fake.console.shells, 1);
  // The interpreter's own screen gets the SysOp's text as well.
  EXPECT_EQ(fake.console.shellIntro, "\r\nSysOp DOS Shell Function:\r\n\r\nType exit to return to door");
  EXPECT_EQ(fake.comm.takeSent(), "\r\n\r\nThe SysOp has shelled to DOS...\r\n"
                                  "\r\n\r\nThe SysOp has Returned from DOS, Thanks for Waiting!\r\n\r\n");
  EXPECT_EQ(row(25).substr(1, 8), "Jane Doe");
  EXPECT_EQ(row(25).substr(71), " 58 min. ");  // the time in the shell counts
  // The local screen shows what the caller sees: nothing of the SysOp's text.
  EXPECT_EQ(row(1).substr(0, 20), "On the screen before");
  EXPECT_EQ(row(3).substr(0, 31), "The SysOp has shelled to DOS...");
  EXPECT_EQ(row(6).substr(0, 52), "The SysOp has Returned from DOS, Thanks for Waiting!");
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(row(r).find("Shell Function"), std::string::npos) << r;
  EXPECT_EQ(fake.comm.input, "abc");
  EXPECT_EQ(fake.keys().pending(), 1u);
}

TEST_F(DriverTest, ShellThatCannotStartLeavesTheCallRunning) {
  ASSERT_TRUE(start());
  fake.console.shellResult = -1;
  fake.keys().pressAlt(scan::kAltJ);
  EXPECT_EQ(endsWith([&] { driver.pollSysopKeys(); }), std::nullopt);
  EXPECT_EQ(fake.console.notes.back(), "Could not start the command interpreter");
  EXPECT_NE(fake.comm.sent.find("Returned from DOS"), std::string::npos);
}

// Everything a caller could send: Alt chords as terminals encode them, the PC's Alt scan codes
// as bytes, escape sequences, and every byte value. None may end, hang up, shell, chat or change
// the time; each arrives as an ordinary key.
TEST_F(DriverTest, ASignalThatAsksTheDoorToEndEndsItWithoutAWordToTheCaller) {
  ASSERT_TRUE(start());
  fake.comm.takeSent();
  fake.waiter.after(3000, [&] { fake.waiter.endSignal = SIGTERM; });
  EXPECT_EQ(endsWith([&] { driver.waitForKey(); }), 128 + SIGTERM);
  EXPECT_EQ(fake.comm.takeSent(), "");
  EXPECT_TRUE(fake.comm.dtrLog.empty());
}

TEST(DriverSecurity, CallerBytesNeverStartSysopCommands) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  const std::string attempts[] = {
      "\x1bx",
      "\x1bX",
      "\x1br",
      "\x1bR",
      "\x1bh",
      "\x1bj",
      "\033c",
      "\x1b-",
      "\x1b=",
      "\x1b[A",
      "\x1bOP",
      "\x1b[1;3D",
      "\x1b\x1b",
      std::string("\0-", 2),
      std::string("\0\x13", 2),
      std::string("\0#", 2),
      std::string("\0$", 2),
      std::string("\0.", 2),
      std::string("\0\x82", 2),
      std::string("\0\x83", 2),
      "-=\x82\x83",
      "\xff\xfb\x01\xff\xfd\x03",
      everyByte,
  };
  for (const std::string& bytes : attempts) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    FakeCall call;
    ASSERT_TRUE(call.start());
    fake::FakePlatform& fake = call.fake;
    Driver& driver = call.driver;
    const std::string minutes = call.row(25).substr(71);
    fake.comm.callerTypes(bytes);

    std::string received;
    try {
      for (std::size_t i = 0; i < bytes.size(); ++i) received += driver.waitForKey();
      EXPECT_FALSE(driver.inputWaiting());
    } catch (const ProgramEnd&) {
      ADD_FAILURE() << "the caller ended the call";
    }
    std::string expected = bytes;
    for (char& c : expected)
      if (c == '\x7f') c = '\b';
    EXPECT_EQ(received, expected);
    EXPECT_EQ(fake.console.shells, 0);
    EXPECT_EQ(driver.tables().num(16), 0);
    EXPECT_TRUE(fake.comm.dtrLog.empty());
    EXPECT_EQ(fake.comm.closeCount, 0);
    EXPECT_EQ(call.row(25).substr(71), minutes);
    EXPECT_EQ(fake.comm.sent.find("SysOp breaking in"), std::string::npos);
  }
}

}  // namespace
}  // namespace kivot::test
