// Driver start-up: the connection it chooses, the port it opens, the emulation it reads, its own
// copies of the tables; and shutdown in local and remote calls.

#include "driver/multitasker.h"
#include "driver/pc_services.h"
#include "tests/driver/driver_fixture.h"

namespace kivot::test {
namespace {

TEST_F(DriverTest, LocalModeOpensNoLineAndShowsLocalMode) {
  ASSERT_TRUE(start({.port = 0}));
  EXPECT_EQ(static_cast<int>(started.mode), -1);
  EXPECT_TRUE(driver.localMode());
  EXPECT_EQ(fake.comm.openedPort, 0);
  EXPECT_FALSE(fake.comm.open);
  EXPECT_EQ(row(25).substr(41, 10), "Local Mode");
  EXPECT_EQ(row(24), tables.str(24));

  EXPECT_EQ(endsWith([&] { driver.driverShutdown(); }), 0);
  EXPECT_EQ(fake.comm.closeCount, 0);
  EXPECT_EQ(row(25), std::string(80, ' '));  // the whole screen cleared
  EXPECT_EQ(row(24), std::string(80, ' '));
}

struct ConnectionCase {
  int modeOnEntry;
  bool fossilAnswers;
  int chosen;
  std::string statusText;
};

class Connection : public DriverTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(Connection, ChoosesFossilOrDirectAndOpensThePort) {
  const ConnectionCase& c = GetParam();
  access = static_cast<LineAccess>(c.modeOnEntry);
  ASSERT_TRUE(start({.port = 2, .connection = "38400", .fossil = c.fossilAnswers}));
  EXPECT_EQ(static_cast<int>(started.mode), c.chosen);
  EXPECT_EQ(static_cast<int>(driver.connectionMode()), c.chosen);
  EXPECT_EQ(fake.comm.openedPort, 2);
  EXPECT_EQ(fake.comm.openedFossil, c.chosen == 0);
  EXPECT_EQ(fake.comm.carrierWatch, 1);
  EXPECT_EQ(row(25).substr(41, 20), c.statusText + std::string(20 - c.statusText.size(), ' '));
  EXPECT_EQ(driver.tables().str(32), c.statusText);
}

INSTANTIATE_TEST_SUITE_P(Modes, Connection,
                         ::testing::Values(ConnectionCase{0, true, 0, "38400 (Fossil)"},
                                           ConnectionCase{0, false, 1, "38400"},
                                           ConnectionCase{1, true, 1, "38400"}));  // no probe asked

TEST(DriverStartup, TakesThePortAndTheEmulationAsTheyCome) {
  for (Emulation emulation : {Emulation::Ascii, Emulation::Ansi, Emulation::Avatar}) {
    FakeCall call;
    ASSERT_TRUE(call.start({.port = 3, .emulation = emulation}));
    EXPECT_EQ(call.driver.emulation(), emulation);
    EXPECT_EQ(call.fake.comm.openedPort, 3);
  }
}

TEST_F(DriverTest, StartUpEndsWithTheClearAsTheCallersFirstBytes) {
  ASSERT_TRUE(start({.emulation = Emulation::Ansi}));
  EXPECT_EQ(fake.comm.sent, esc("[0m") + esc("[2J") + esc("[H"));
}

TEST_F(DriverTest, WorksOnItsOwnCopiesOfTheTables) {
  ASSERT_TRUE(start());
  tables.str(30) = "Someone Else";
  tables.num(17) = 0;
  driver.clearScreen();
  EXPECT_EQ(row(25).substr(1, 8), "Jane Doe");
}

TEST_F(DriverTest, DesqviewGivesItsVideoSegment) {
  MultitaskerAnswers answers;
  answers.desqviewCheckBx = 0x200;
  answers.desqviewVideoSegment = 0xB900;
  driver.setProbeAnswers(answers, DisplayAnswers{});
  ASSERT_TRUE(start());
  EXPECT_TRUE(driver.desqview());
  EXPECT_EQ(driver.videoSegment(), 0xB900);
}

// The local screen is the driver's record of the caller's colours, so it keeps them on a
// monochrome display too (the console draws them as a monochrome adapter shows them).
TEST_F(DriverTest, MonochromeAdapterGivesB000AndTheCallerStillGetsHisColours) {
  DisplayAnswers mda;
  mda.crtcBase = 0x3B4;
  mda.displayCombinationAl = 0;
  driver.setProbeAnswers(MultitaskerAnswers{}, mda);
  ASSERT_TRUE(start());
  EXPECT_EQ(driver.videoSegment(), 0xB000);
  EXPECT_FALSE(driver.desqview());
  fake.comm.takeSent();
  driver.setColour(3, 1);
  driver.setColour(3, 0);
  driver.setColour(3, 0);
  EXPECT_EQ(fake.comm.takeSent(), esc("[36m") + esc("[44m") + esc("[40m"));
}

TEST_F(DriverTest, RemoteShutdownResetsColoursShowsTheMessageAndClosesTheLine) {
  ASSERT_TRUE(start({.emulation = Emulation::Ansi}));
  fake.comm.takeSent();
  EXPECT_EQ(endsWith([&] { driver.driverShutdown(); }), 0);
  EXPECT_EQ(fake.comm.sent, esc("[0m"));
  EXPECT_EQ(fake.comm.closeCount, 1);
  EXPECT_TRUE(fake.comm.dtrLog.empty());  // the line is left up for the BBS
  const std::string message = "  Returning to BBS...";
  EXPECT_EQ(row(25), std::string(28, ' ') + message + std::string(31, ' '));  // column 29
  EXPECT_EQ(fake.console.notes.back(), message);
}

TEST_F(DriverTest, AsciiShutdownSendsNoReset) {
  ASSERT_TRUE(start({.emulation = Emulation::Ascii}));
  fake.comm.takeSent();
  EXPECT_EQ(endsWith([&] { driver.driverShutdown(); }), 0);
  EXPECT_EQ(fake.comm.sent, "");
}

}  // namespace
}  // namespace kivot::test
