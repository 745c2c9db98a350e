// Start-up and its ends: the drop-file path, the messages to the SysOp with their waits, the
// missing or broken configuration and header files, and the error report.
#include <csignal>

#include "door/driver_setup.h"
#include "tests/door/door_fixture.h"

namespace kivot::door::test {
namespace {

class StartupTest : public DoorTest {
 protected:
  bool noted(std::string_view text) {
    for (const std::string& n : fake.console.notes)
      if (n.find(text) != std::string::npos) return true;
    return false;
  }
  // Anywhere on the screen: in local mode without a drop file the call is plain text, where
  // cursor moves only go down and right.
  bool listingShown() {
    for (int r = 1; r <= 23; ++r)
      if (row(r).find("(S)end Message To Node") != std::string::npos) return true;
    return false;
  }
};

TEST_F(StartupTest, NameCapitalisedTitleAndStatusBar) {
  dir.write("DOOR.SYS", doorSys("1", "3", "mARY-jANE sMITH", "GR"));
  std::string title, status;
  at(1000, [&] {
    title = fake.console.screen().rowText(24);
    status = fake.console.screen().rowText(25);
  });
  callerTypesAt(1500, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(title, titleText(Emulation::Ansi, 0));
  EXPECT_EQ(status.substr(1, 15), "Mary-Jane Smith");
  EXPECT_TRUE(fake.console.screen().cursor().visible);
}

TEST_F(StartupTest, EmptyPathWaitsTwoSecondsThenRunsLocally) {
  std::string message;
  bool earlyListing = true, lateListing = false;
  at(1900, [&] {
    message = row(1);
    earlyListing = listingShown();
  });
  std::string status;
  at(2500, [&] {
    lateListing = listingShown();
    status = fake.console.screen().rowText(25);
  });
  at(3000, [&] { fake.keys().type("\r"); });
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(message, "You Must Specify The Full Path And Filename To DOOR.SYS");
  EXPECT_FALSE(earlyListing);
  EXPECT_TRUE(lateListing);
  EXPECT_EQ(fake.comm.openedPort, 0);  // local mode
  EXPECT_EQ(status.substr(41, 10), "Local Mode");
  EXPECT_EQ(status.substr(71, 8), " 60 min.");  // a local session of an hour, not no time at all
  EXPECT_TRUE(noted("You Must Specify The Full Path And Filename To DOOR.SYS"));
}

TEST_F(StartupTest, LocalKeyEndsTheTwoSecondsEarly) {
  at(300, [&] { fake.keys().type(" "); });
  bool listing = false;
  at(400, [&] { listing = listingShown(); });
  at(1000, [&] { fake.keys().type("\r"); });
  EXPECT_EQ(run(""), 0);
  EXPECT_TRUE(listing);
}

TEST_F(StartupTest, HeadlessTheMessageGoesToTheNoteWithoutWaiting) {
  fake.console.setHeadless(true);
  bool listing = false;
  at(10, [&] { listing = listingShown(); });
  at(100, [&] { fake.comm.callerTypes("\r"); });
  EXPECT_EQ(run(""), 0);
  EXPECT_TRUE(listing);
  EXPECT_EQ(fake.console.notes.at(0), "You Must Specify The Full Path And Filename To DOOR.SYS");
}

// The same line for both, and a second one that tells them apart.
TEST_F(StartupTest, DropFileNotFoundOrOfNoKnownTypeEndsBeforeTheDriver) {
  dir.write("USERS.BBS", "x\r\n");
  const std::pair<const char*, std::string> cases[] = {
      {"NODE9/DOOR.SYS", "Its directory does not exist."},
      {"USERS.BBS",
       "The file is there, but no drop file has its name: the door reads DORINFO1.DEF, DOOR.SYS, INFO.BBS, "
       "CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT, PCBOARD.SYS and DOOR32.SYS."},
  };
  for (const auto& [file, cause] : cases) {
    fake::FakePlatform p;
    std::string path = upper(dir.file(file));
    int code = -1;
    try {
      runDoor(p.platform, doorStartFromPath(path), {});
    } catch (const ProgramEnd& end) {
      code = end.exitCode;
    }
    std::string message = "ERROR: " + path + " not found or BBS type not recognized";
    EXPECT_EQ(code, kExitFailure);
    EXPECT_EQ(p.console.screen().rowText(2).substr(0, 7), "ERROR: ");
    EXPECT_EQ(p.console.notes, (std::vector<std::string>{message, cause}));
    EXPECT_EQ(p.comm.openCount, 0);
    EXPECT_EQ(p.waiter.waits, 0);
  }
}

TEST_F(StartupTest, ShortDropFileNamesTheFileAndWhatIsMissing) {
  dir.write("DOOR.SYS", "COM1:\r\n2400\r\n");
  EXPECT_EQ(run(), kExitFailure);
  EXPECT_TRUE(noted("ERROR: " + upper(dir.file("DOOR.SYS")) + " ends after 2 of the 20 lines of DOOR.SYS"));
  EXPECT_EQ(fake.comm.openCount, 0);
}

TEST_F(StartupTest, MissingConfigSaysSoForTwoSecondsAndLeavesThroughShutdown) {
  writeConfigOnRun = false;
  std::string screen;
  at(1500, [&] { screen = row(1) + "|" + row(2); });
  std::int64_t t0 = fake.clock.elapsedMicros();
  EXPECT_EQ(run(), 0);
  std::int64_t took = fake.clock.elapsedMicros() - t0;
  EXPECT_NE(screen.find("Could Not Find " + dir.path() + "/KIVOT.CFG."), std::string::npos) << screen;
  EXPECT_GE(took, 2000000);
  EXPECT_LT(took, 3000000);
  EXPECT_FALSE(dir.exists("KIVOT.CFG"));
  EXPECT_EQ(fake.comm.closeCount, 1);
}

TEST_F(StartupTest, MissingHeaderSaysSoAndLeavesThroughShutdown) {
  std::filesystem::remove(dir.file("HEADER.ANS"));
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(noted("Could Not Find " + dir.path() + "/HEADER.ANS."));
  EXPECT_EQ(fake.comm.closeCount, 1);
}

TEST_F(StartupTest, HeaderKeepsAHundredLinesAndItsLastLineWithoutEnd) {
  std::string header;
  for (int i = 1; i <= 120; ++i) header += "h" + std::to_string(i) + (i < 120 ? "\r\n" : "");
  dir.write("HEADER.ANS", header);
  callerTypesAt(1000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(fake.comm.sent.find("h100\r\n"), std::string::npos);
  EXPECT_EQ(fake.comm.sent.find("h101"), std::string::npos);

  dir.write("HEADER.ANS", "only line");
  fake.comm.takeSent();
  callerTypesAt(1000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(fake.comm.sent.find("only line\r\n"), std::string::npos);
}

struct ReportCase {
  const char* name;
  std::function<void(DoorTest&, kivot::testing::TempDir&, ConfigRecord&)> breakIt;
  int code;
  int checkpoint;
};

class ErrorReportTest : public StartupTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ErrorReportTest, ShownWithCodeAndCheckpointUntilALocalKey) {
  const ReportCase& c = GetParam();
  c.breakIt(*this, dir, config);
  // The code with a blank on each side, then the checkpoint likewise at the next print zone.
  std::string code = " " + std::to_string(c.code) + " ", checkpoint = " " + std::to_string(c.checkpoint) + " ";
  at(20000, [&] { fake.keys().type("k"); });
  bool shown = false;
  at(19000, [&] {
    for (int r = 1; r <= 23; ++r) {
      std::string text = fake.console.screen().rowText(r);
      auto at = text.find(code);
      if (at == std::string::npos) continue;
      std::size_t zone = (at + code.size()) / 14 * 14 + 14;
      shown = shown || text.compare(zone, checkpoint.size(), checkpoint) == 0;
    }
  });
  EXPECT_EQ(run(), kExitFailure);
  EXPECT_TRUE(shown);
  EXPECT_GE(fake.clock.elapsedMicros(), 12LL * 3600 * 1000000 + 20000000);
  EXPECT_TRUE(noted("Error " + std::to_string(c.code) + " at checkpoint " + std::to_string(c.checkpoint)));
  EXPECT_EQ(fake.comm.closeCount, 0);  // no shutdown on this path
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorReportTest,
    ::testing::Values(ReportCase{"EmptyHeader", [](DoorTest&, auto& d, auto&) { d.write("HEADER.ANS", ""); }, 62, 30},
                      ReportCase{"ConfigDirectoryMissing",
                                 [](DoorTest&, auto& d, auto&) { ::setenv("FLAXU", d.file("nowhere").c_str(), 1); }, 76,
                                 10},
                      ReportCase{"SemaphoreDirectoryMissing",
                                 [](DoorTest&, auto& d, auto& c) { c.setSemaphorePath(d.path() + "/NOSEM/"); }, 76,
                                 60}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(StartupTest, ASignalDuringTheReportEndsTheDoorAsASignalDoes) {
  dir.write("HEADER.ANS", "");
  at(20000, [&] { fake.waiter.endSignal = SIGTERM; });
  EXPECT_EQ(run(), 128 + SIGTERM);
  EXPECT_TRUE(noted("Error 62 at checkpoint 30"));
  EXPECT_EQ(fake.comm.closeCount, 0);  // no shutdown: nothing more goes to the caller
}

TEST_F(StartupTest, ASignalWhileMissingFilesAreShownEndsTheDoorAsASignalDoes) {
  writeConfigOnRun = false;
  at(500, [&] { fake.waiter.endSignal = SIGHUP; });
  EXPECT_EQ(run(), 128 + SIGHUP);
}

// The caller hangs up while the report waits for the SysOp's key: the door ends, so the node takes
// calls again, and the report is kept for after the end.
TEST_F(StartupTest, ACallerWhoHangsUpDuringTheReportEndsTheWait) {
  dir.write("HEADER.ANS", "");
  at(20000, [&] { fake.comm.lost = true; });
  std::int64_t t0 = fake.clock.elapsedMicros();
  EXPECT_EQ(run(), kExitFailure);
  EXPECT_LT(fake.clock.elapsedMicros() - t0, 120000000) << "no key ever comes: only the lost line ends it";
  ASSERT_EQ(fake.console.lastingNotes.size(), 1u);
  EXPECT_NE(fake.console.lastingNotes.front().find("Error 62 at checkpoint 30"), std::string::npos);
}

TEST_F(StartupTest, HeadlessReportGoesToTheNoteWithoutWaiting) {
  fake.console.setHeadless(true);
  dir.write("HEADER.ANS", "");
  std::int64_t t0 = fake.clock.elapsedMicros();
  EXPECT_EQ(run(), kExitFailure);
  EXPECT_LT(fake.clock.elapsedMicros() - t0, 1000000);
  EXPECT_TRUE(noted("Error 62 at checkpoint 30"));
}

}  // namespace
}  // namespace kivot::door::test
