// The driver on real lines: local mode, a pseudo-terminal, a handle passed in, telnet; and a
// caller who hangs up while the door is sending.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "tests/e2e/driver_e2e.h"

namespace kivot::e2e {
namespace {

TEST(DriverLines, LocalModeDrawsTheStatusBarAndReadsLocalKeys) {
  Program p(driverRun(CallerLine::None, {"--name", "JANE DOE", "line=Hello local", "keys=2"}));
  ASSERT_TRUE(p.waitConsole("Hello local"));
  ASSERT_TRUE(p.waitConsole("Local Mode"));
  const std::string status = p.console().rowText(25);
  EXPECT_EQ(status.substr(1, 8), "Jane Doe");
  EXPECT_EQ(status.substr(41, 10), "Local Mode");
  EXPECT_NE(p.console().rowText(24).find("(ANSI)  (DOS)"), std::string::npos);
  p.sendConsole("a");
  ASSERT_TRUE(p.waitConsole("key 61"));
  p.sendConsole("b");
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_FALSE(p.consoleInRawMode());
}

TEST(DriverLines, PseudoTerminalLineAndBothScreensAlike) {
  Program p(driverRun(CallerLine::Pty, {"--connection", "9600", "colour=14,1", "line=Hello caller", "colour=7,0",
                                        "move=5,10", "send=at 5,10", "field=3", "keys=1"}));
  ASSERT_TRUE(p.waitCaller("Hello caller"));
  ASSERT_TRUE(p.waitConsole("Field:"));
  ASSERT_TRUE(p.waitConsole("9600"));  // the status bar may reach the console after the field
  EXPECT_EQ(p.console().rowText(25).substr(41, 4), "9600");
  EXPECT_EQ(p.console().rowText(25).find("Fossil"), std::string::npos);  // a device is driven directly
  p.sendCaller("abcd\r");
  ASSERT_TRUE(p.waitCaller("[abc]"));
  ASSERT_TRUE(p.waitConsole("[abc]"));
  // The local screen interprets what the caller's terminal interprets.
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(p.console().rowText(r), p.caller().rowText(r)) << "row " << r;
  EXPECT_EQ(p.caller().cell(1, 1).attribute, 0x1E);
  EXPECT_EQ(p.console().cell(1, 1).attribute, 0x1E);
  EXPECT_EQ(p.caller().rowText(5).substr(9, 7), "at 5,10");
  p.sendCaller("x");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(DriverLines, PassedHandleShowsFossil) {
  Program p(driverRun(CallerLine::Socket, {"--connection", "38400", "keys=1"}));
  ASSERT_TRUE(p.waitConsole("38400 (Fossil)"));
  EXPECT_EQ(p.console().rowText(25).substr(41, 14), "38400 (Fossil)");
  p.sendCaller("z");
  ASSERT_TRUE(p.waitCaller("key 7A"));
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(DriverLines, TelnetCarries255BothWaysAndNegotiationIsNoKey) {
  Program p(driverRun(CallerLine::Telnet, {"send=<\\xff>", "keys=2", "line=done"}));
  ASSERT_TRUE(p.waitCallerBytes("<\xff>"));
  p.sendCallerRaw("\xff\xfb\x1f");                          // WILL NAWS
  p.sendCallerRaw("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0");  // the window size
  p.sendCallerRaw("\xff\xf1");                              // NOP
  p.sendCaller("\xffx");                                    // a 255 byte, doubled on the line
  ASSERT_TRUE(p.waitCaller("done"));
  EXPECT_NE(p.callerBytes().find("key FF\r\nkey 78\r\n"), std::string::npos);
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(DriverLines, ConsoleShowsTheCallWhileTheCallerStopsReading) {
  Program p(driverRun(CallerLine::Socket, {"--name", "JANE DOE", "flood=1000000"}));
  p.stopReadingCaller();
  // The door waits on the full line for up to a minute; the SysOp sees the call meanwhile.
  EXPECT_TRUE(p.waitConsole("Jane Doe"));
  EXPECT_TRUE(p.waitConsole("of the flood, with some words"));
  p.hangUpCaller();
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(DriverLines, ASignalEndsTheDoorAtOnceEvenWhileTheCallerStopsReading) {
  Program p(driverRun(CallerLine::Socket, {"--name", "JANE DOE", "flood=1000000"}));
  p.stopReadingCaller();
  ASSERT_TRUE(p.waitConsole("of the flood, with some words"));  // the write waits on the full line
  const auto asked = std::chrono::steady_clock::now();
  kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.waitExit(std::chrono::seconds(45)), 128 + SIGTERM);
  // Well before the minute after which a stalled write gives up by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
  EXPECT_FALSE(p.consoleInRawMode());
}

class DriverHangUp : public ::testing::TestWithParam<CallerLine> {};

TEST_P(DriverHangUp, MidOutputEndsTheDoorWithinAboutASecond) {
  Program p(driverRun(GetParam(), {"flood=1000000"}));
  ASSERT_TRUE(p.waitCallerBytes("Line 20 "));
  const auto hungUp = std::chrono::steady_clock::now();
  p.hangUpCaller();
  EXPECT_EQ(p.waitExit(std::chrono::seconds(45)), 0);
  // Found by the carrier watch, well before the minute after which a stalled write gives up.
  EXPECT_LT(std::chrono::steady_clock::now() - hungUp, std::chrono::seconds(30));
  EXPECT_TRUE(consoleShowed(p, 25, "No Carrier, Communication Lost."));
  EXPECT_FALSE(p.consoleInRawMode());
}

INSTANTIATE_TEST_SUITE_P(CallerLines, DriverHangUp,
                         ::testing::Values(CallerLine::Socket, CallerLine::Telnet, CallerLine::Pty),
                         [](const auto& caseInfo) {
                           switch (caseInfo.param) {
                             case CallerLine::Socket:
                               return std::string("Socket");
                             case CallerLine::Telnet:
                               return std::string("Telnet");
                             default:
                               return std::string("Pty");
                           }
                         });

}  // namespace
}  // namespace kivot::e2e
