// The time limit, its warning and its end; midnight; the inactivity limit of Wait for input; the
// carrier watch. Time is the fake clock's: it moves when the test moves it or when the driver waits.

#include "tests/driver/driver_fixture.h"

namespace kivot::test {
namespace {

// CR LF, then entry 29 (which has CR LFs of its own), then CR LF.
const std::string kWarning = "\r\n\r\n\x1b[1;31;40mWARNING -- Time remaining: 2 minutes.\r\n\r\n";
const std::string kExceededLine = "\r\n\x1b[1;31;40mSorry, daily time limit exceeded -- call back tomorrow.\r\n";
const std::string kInactivityWarning = "\x1b[1;31;40mYou are about to be disconnected for inactivity!\r\n";
const std::string kInactivityTimeout = "\x1b[1;31;40m* User Inactivity Timeout, Disconnecting *\r\n";

std::string centred(const std::string& message) {
  const int col = (80 - static_cast<int>(message.size())) / 2;
  std::string r(80, ' ');
  r.replace(static_cast<std::size_t>(col - 1), message.size(), message);
  return r;
}

struct MinutesCase {
  const char* minutes;
  int secondsLater;
  std::string shown;  // from column 72 to 80
};

class MinutesLeft : public DriverTest, public ::testing::WithParamInterface<MinutesCase> {};

TEST_P(MinutesLeft, StatusRowShowsRemainingDiv60PlusOne) {
  const MinutesCase& c = GetParam();
  ASSERT_TRUE(start({.minutes = c.minutes}));
  advanceDriverSeconds(c.secondsLater);
  driver.timeCheck();
  EXPECT_EQ(row(25).substr(71), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Remaining, MinutesLeft,
                         ::testing::Values(MinutesCase{"10", 0, " 10 min. "},   // 599 seconds remain at the first check
                                           MinutesCase{"2", 59, " 2 min.  "},   // 60 seconds left
                                           MinutesCase{"2", 60, " 1 min.  "},   // 59 seconds left
                                           MinutesCase{"100", 0, " 100 min."},  // ten characters, cut at column 80
                                           MinutesCase{"99999999", 0, " 99999999"}));  // too many seconds for 32 bits

// Time check finds the warning due; it is given where the door next looks for a key, not in the
// middle of what the door draws.
TEST_F(DriverTest, WarningComesOnceBelowTheThresholdAndAltEqualsRearmsIt) {
  ASSERT_TRUE(start({.minutes = "3"}));  // 179 seconds left
  fake.comm.takeSent();
  advanceDriverSeconds(59);
  driver.getKey();
  EXPECT_EQ(fake.comm.takeSent(), "");  // 120 left: not below the threshold
  advanceDriverSeconds(1);
  driver.timeCheck();
  driver.sendText("drawn");
  EXPECT_EQ(fake.comm.takeSent(), "drawn");
  driver.getKey();
  driver.getKey();
  EXPECT_EQ(fake.comm.takeSent(), "\x07" + kWarning);

  fake.keys().pressAlt(scan::kAltEquals);
  driver.getKey();
  advanceDriverSeconds(60);
  driver.getKey();
  EXPECT_EQ(fake.comm.takeSent(), "\x07" + kWarning);
}

TEST_F(DriverTest, TwoMinutesLeftAtStartUpWarnAtTheFirstLookForAKey) {
  ASSERT_TRUE(start({.minutes = "2"}));
  EXPECT_EQ(fake.comm.takeSent(), "\x1b[0m\x1b[2J\x1b[H");
  driver.getKey();
  EXPECT_EQ(fake.comm.takeSent(), "\x07" + kWarning);
}

TEST_F(DriverTest, NoWarningWhenTheThresholdIsZero) {
  tables.num(13) = 0;
  ASSERT_TRUE(start({.minutes = "1"}));
  EXPECT_EQ(fake.comm.sent.find("WARNING"), std::string::npos);
}

TEST_F(DriverTest, TimeRunsOutAtZero) {
  ASSERT_TRUE(start({.minutes = "1"}));  // 59 seconds left
  advanceDriverSeconds(58);
  driver.timeCheck();
  fake.comm.takeSent();
  advanceDriverSeconds(1);
  EXPECT_EQ(endsWith([&] { driver.timeCheck(); }), 0);
  // The colour reset goes out before the hang-up: a line that drops with it (a socket) gets it.
  EXPECT_EQ(fake.comm.sentBeforeHangUp, "\x07" + kExceededLine + "\x1b[0m");
  EXPECT_EQ(fake.comm.sent, fake.comm.sentBeforeHangUp);
  EXPECT_EQ(row(24).substr(69, 10), "Exceeded  ");
  EXPECT_EQ(fake.comm.dtrLog, (std::vector<bool>{false, true}));
  EXPECT_EQ(fake.comm.closeCount, 1);
  EXPECT_EQ(row(25), centred("  Returning to BBS..."));
  // Why the call ended, for the SysOp after the end too.
  EXPECT_EQ(fake.console.lastingNotes,
            (std::vector<std::string>{"Sorry, daily time limit exceeded -- call back tomorrow.", " Hanging Up...",
                                      "  Returning to BBS..."}));
}

TEST(DriverTime, NoTimeLeftEndsTheCallDuringStartUp) {
  for (const char* minutes : {"0", "none"}) {
    FakeCall call;
    EXPECT_FALSE(call.start({.minutes = minutes})) << minutes;
    EXPECT_NE(call.fake.comm.sent.find("Sorry, daily time limit exceeded"), std::string::npos) << minutes;
  }
}

TEST_F(DriverTest, PausedDisplayStillEndsTheCall) {
  tables.num(9) = 0;
  ASSERT_TRUE(start({.minutes = "1"}));
  EXPECT_EQ(row(25).substr(71), " Paused  ");
  advanceDriverSeconds(59);
  EXPECT_EQ(endsWith([&] { driver.timeCheck(); }), 0);
}

TEST_F(DriverTest, WithoutStatusBarWarningsEndAndMessagesStillHappen) {
  tables.num(17) = 0;
  ASSERT_TRUE(start({.minutes = "1"}));
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(row(25), std::string(80, ' '));
  driver.getKey();
  EXPECT_NE(fake.comm.sent.find(kWarning), std::string::npos);
  advanceDriverSeconds(59);
  EXPECT_EQ(endsWith([&] { driver.timeCheck(); }), 0);
  EXPECT_EQ(row(25), centred("  Returning to BBS..."));
}

TEST_F(DriverTest, CallSpanningMidnightKeepsCounting) {
  fake.clock.setMicros(microsAtDriverSecond(87391 - 100));
  ASSERT_TRUE(start({.minutes = "10"}));
  fake.clock.setMicros(microsAtDriverSecond(50));  // 151 seconds after the start
  driver.timeCheck();
  EXPECT_EQ(row(25).substr(71), " 8 min.  ");
  fake.clock.setMicros(microsAtDriverSecond(498));
  driver.timeCheck();
  EXPECT_EQ(row(25).substr(71), " 1 min.  ");
  fake.clock.setMicros(microsAtDriverSecond(499));  // 600 seconds used
  EXPECT_EQ(endsWith([&] { driver.timeCheck(); }), 0);
}

TEST_F(DriverTest, InactivityWarnsAfter271AndDisconnectsAfter301) {
  ASSERT_TRUE(start());
  fake.comm.takeSent();
  const std::int32_t idleStart = driverClock();
  auto sentHas = [&](const std::string& s) { return fake.comm.sent.find(s) != std::string::npos; };
  fake.waiter.at(microsAtDriverSecond(idleStart + 271), [&] { EXPECT_FALSE(sentHas(kInactivityWarning)); });
  fake.waiter.at(microsAtDriverSecond(idleStart + 272), [&] { EXPECT_TRUE(sentHas("\x07" + kInactivityWarning)); });
  fake.waiter.at(microsAtDriverSecond(idleStart + 301), [&] { EXPECT_FALSE(sentHas(kInactivityTimeout)); });

  EXPECT_EQ(endsWith([&] { driver.waitForKey(); }), 0);
  // The warning stays a few seconds, the screen comes back, and then the end.
  const std::string& sent = fake.comm.sent;
  const auto warning = sent.find(kInactivityWarning), screenBack = sent.find("\x1b[0m\x1b[2J\x1b[H", warning),
             timeout = sent.find(kInactivityTimeout, screenBack);
  EXPECT_NE(warning, std::string::npos);
  EXPECT_NE(screenBack, std::string::npos);
  EXPECT_NE(timeout, std::string::npos);
  EXPECT_TRUE(fake.comm.sentBeforeHangUp.ends_with(kInactivityTimeout + "\x1b[0m"));
  EXPECT_EQ(fake.console.lastingNotes, (std::vector<std::string>{"* User Inactivity Timeout, Disconnecting *",
                                                                 " Hanging Up...", "  Returning to BBS..."}));
  // About three seconds' pause, then the hang-up holds DTR low for 55 ticks.
  EXPECT_GE(driverClock() - idleStart, 301 + 3 + 2);
  EXPECT_LE(driverClock() - idleStart, 301 + 3 + 4);
  EXPECT_EQ(fake.comm.dtrLog, (std::vector<bool>{false, true}));
  // Each pass blocks until the next driver second.
  EXPECT_LE(fake.waiter.waits, 310);
}

// On a line the BBS keeps, the time limit ends the call as ever (so does the inactivity limit,
// through the same hang-up), but the hang-up is the BBS's: nothing drops on the line, and the
// exit status asks the BBS to hang up.
TEST_F(DriverTest, LimitsOnALineTheBbsKeepsAskTheBbsToHangUp) {
  fake.comm.hangsUp = false;
  ASSERT_TRUE(start({.minutes = "1"}));  // 59 seconds left, the inactivity limit is 300
  advanceDriverSeconds(59);
  EXPECT_EQ(endsWith([&] { driver.timeCheck(); }), kExitHangUpAsked);
  EXPECT_TRUE(fake.comm.dtrLog.empty());
  EXPECT_EQ(driver.endReason(), EndReason::TimeUp);
}

TEST_F(DriverTest, AKeyStartsAFreshInactivityPeriod) {
  ASSERT_TRUE(start());
  const std::int32_t firstStart = driverClock();
  fake.waiter.at(microsAtDriverSecond(firstStart + 200), [&] { fake.keys().type("a"); });
  EXPECT_EQ(driver.waitForKey(), "a");
  EXPECT_EQ(fake.comm.sent.find("inactivity"), std::string::npos);
  const std::int32_t secondStart = driverClock();
  EXPECT_EQ(secondStart - firstStart, 200);
  EXPECT_EQ(endsWith([&] { driver.waitForKey(); }), 0);
  EXPECT_GE(driverClock() - secondStart, 301);
}

// A chat or a shell that the SysOp starts while the door waits is no idle time of the caller's:
// the wait's inactivity period starts afresh after it.
TEST_F(DriverTest, AChatOrShellDuringAWaitIsNoInactivity) {
  for (std::uint8_t command : {scan::kAltC, scan::kAltJ}) {
    SCOPED_TRACE(static_cast<int>(command));
    FakeCall call;
    ASSERT_TRUE(call.start());
    fake::FakePlatform& f = call.fake;
    f.console.onShell = [&] { f.clock.advanceMs(400 * 1000); };
    f.waiter.after(100 * 1000, [&] { f.keys().pressAlt(command); });
    if (command == scan::kAltC) f.waiter.after(500 * 1000, [&] { f.keys().type("\x1b"); });
    f.waiter.after(700 * 1000, [&] { f.comm.callerTypes("k"); });
    std::string key;
    EXPECT_EQ(call.endsWith([&] { key = call.driver.waitForKey(); }), std::nullopt);
    EXPECT_EQ(key, "k");
    EXPECT_EQ(f.comm.sent.find("nactivity"), std::string::npos);
  }
}

TEST_F(DriverTest, LostCarrierEndsTheCallWithoutDroppingDtr) {
  ASSERT_TRUE(start());
  const std::int32_t lostAt = driverClock() + 10;
  fake.waiter.at(microsAtDriverSecond(lostAt), [&] { fake.comm.lost = true; });
  EXPECT_EQ(endsWith([&] { driver.waitForKey(); }), 0);
  EXPECT_TRUE(fake.comm.dtrLog.empty());
  EXPECT_EQ(fake.comm.closeCount, 1);
  EXPECT_EQ(fake.console.notes.front(), "No Carrier, Communication Lost.");
  EXPECT_LE(driverClock() - lostAt, 3);  // a second's pause, not a wait for anything else
}

TEST_F(DriverTest, LostCarrierIsFoundByGetKeyAsTheListingPolls) {
  ASSERT_TRUE(start());
  fake.comm.lost = true;
  EXPECT_EQ(endsWith([&] { driver.getKey(); }), 0);
  EXPECT_EQ(fake.console.notes.front(), "No Carrier, Communication Lost.");
}

// In a local session the SysOp is the caller: his console's terminal going away is a lost carrier,
// not a call that runs on to its time limit. In a call with a caller, the call goes on headless.
TEST_F(DriverTest, ALocalSessionWhoseConsoleGoesAwayEndsLikeALostCarrier) {
  ASSERT_TRUE(start({.port = 0}));
  const std::int64_t t0 = fake.clock.elapsedMicros();
  fake.waiter.after(3000, [&] { fake.console.loseTerminal(); });
  EXPECT_EQ(endsWith([&] { driver.waitForKey(); }), 0);
  ASSERT_FALSE(fake.console.notes.empty());
  EXPECT_EQ(fake.console.notes.back(), "No Carrier, Communication Lost.");
  EXPECT_LT(fake.clock.elapsedMicros() - t0, 10000000) << "at once, not at a limit";

  FakeCall remote;
  ASSERT_TRUE(remote.start());
  remote.fake.waiter.after(3000, [&] { remote.fake.console.loseTerminal(); });
  remote.fake.waiter.after(6000, [&] { remote.fake.comm.callerTypes("k"); });
  std::string key;
  EXPECT_EQ(remote.endsWith([&] { key = remote.driver.waitForKey(); }), std::nullopt);
  EXPECT_EQ(key, "k");
}

TEST_F(DriverTest, CarrierNotWatchedUnlessEntry7Is1) {
  tables.num(7) = 0;
  ASSERT_TRUE(start());
  fake.comm.lost = true;
  fake.keys().type("k");
  EXPECT_EQ(driver.waitForKey(), "k");
}

}  // namespace
}  // namespace kivot::test

namespace kivot::test {
namespace {

// The clock starts again at midnight: a wait that began before it ends there, never a day later.
TEST(DriverTime, AWaitJustBeforeMidnightNeverLastsADay) {
  for (std::int64_t start = kMicrosPerDay - 4000; start < kMicrosPerDay; start += 250) {
    fake::CreepingTime time(start - 600000, 700);
    fake::FakeConsole console;
    fake::FakeComm comm;
    Platform platform{time, time, console, comm};
    Driver driver(platform);
    DriverTables tables = FakeCall::doorTables();
    tables.str(35) = "60";
    driver.driverStartup(tables, {});
    time.now = start;
    int waits = 0;
    time.onWait = [&] {
      if (++waits == 3) console.keys().type("k");
    };
    driver.waitForInput();
    // Until midnight, or after it until the minutes shown change: never for the day.
    EXPECT_LE(time.longestWaitMs, 60000) << "starting " << kMicrosPerDay - start << " us before midnight";
  }
}

}  // namespace
}  // namespace kivot::test
