// The door end to end: the real program with its console on a pseudo-terminal and the caller on a
// socket, the caller's screen read through libvterm.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/platform.h"
#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";

class DoorListing : public ::testing::Test, public DoorBbs {
 protected:
  // The caller's row r from column 1, trailing blanks dropped.
  static std::string entry(const std::string& node, const std::string& name, const std::string& baud,
                           const std::string& location) {
    std::string r = node;
    r.resize(6, ' ');
    r += name;
    r.resize(43, ' ');
    r += baud;
    r.resize(50, ' ');
    r += location;
    return r.substr(0, r.find_last_not_of(' ') + 1);
  }
};

TEST_F(DoorListing, SevenNodesOnTwoPagesAndEnterReturnsToTheBbs) {
  setNode(1, "Sam Sysop", 0, "Local console", 5);
  setNode(2, "Alice Walker", 38400, "Helsinki, Finland", 4);
  setNode(3, "John Doe", 300, "Espoo", 255, "Chat Room");
  dir.write("USERDOES.2", std::string(90, 'a') + "\r\n");
  dir.write("OTHER.4", "Fax Machine\r\nReceiving faxes\r\n");
  dir.write("OTHER.5", "Modem Pool, Out of order\r\n");
  setNode(6, "Bob", 14400, "Oulu", 3);  // node 7: beyond the end of USERON.BBS
  storeConfig();
  Program p(door(3));
  ASSERT_TRUE(p.waitCaller(kPrompt));
  const VtScreen& c = p.caller();
  EXPECT_EQ(c.rowText(7), entry("  1", "Sam Sysop", "Local", "Local console"));
  EXPECT_EQ(c.rowText(8), "      > SysOp Chat");
  EXPECT_EQ(c.rowText(9), entry("  2", "Alice Walker", "38400", "Helsinki, Finland"));
  EXPECT_EQ(c.rowText(10), "      > " + std::string(70, 'a'));
  EXPECT_EQ(c.rowText(11), entry("  3", "John Doe", "  300", "Espoo"));
  EXPECT_EQ(c.rowText(12), "      > Chat Room");
  EXPECT_EQ(c.rowText(13), entry("  4", "Fax Machine", "", ""));
  EXPECT_EQ(c.rowText(14), "      > Receiving faxes");
  EXPECT_EQ(c.rowText(15), entry("  5", "Modem Pool", "", ""));
  EXPECT_EQ(c.rowText(16), "      > Out of order");
  EXPECT_EQ(c.rowText(20), "(>) Forward");
  EXPECT_EQ(c.rowText(21), kPrompt);
  EXPECT_EQ(c.cell(7, 7).attribute, 11);    // the name in light cyan
  EXPECT_TRUE(p.waitConsole("Sam Sysop"));  // the SysOp's screen mirrors it

  p.sendCaller(">");
  // The page comes in many writes, the prompt's last piece at the end: wait for all of it.
  ASSERT_TRUE(p.waitUntil([&] {
    return c.rowText(7) == entry("  6", "Bob", "14400", "Oulu") && c.rowText(8) == "      > Message Base" &&
           c.rowText(9) == entry("  7", "Waiting For A Call", "", "") && c.rowText(20) == "(<) Reverse" &&
           c.rowText(21) == kPrompt;
  })) << c.text();
  for (int r = 11; r <= 16; ++r) EXPECT_EQ(c.rowText(r), "") << r;

  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_FALSE(p.consoleInRawMode());
}

// Time up on a socket, whose hang-up closes it: the caller gets why, then the colour reset, and
// only then the line drops; the SysOp finds the door's last words on the terminal after the end.
TEST_F(DoorListing, AtTimeUpTheColourResetIsTheLastTheCallerGets) {
  storeConfig();
  RunOptions o = door(3);
  dir.write("NODE3/DOOR.SYS", door::test::doorSys("1", "3", "JOHN DOE", "GR", "1"));
  Program p(o);
  ASSERT_TRUE(p.waitCaller(kPrompt));
  p.sendConsole(keys::alt('-'));              // the SysOp takes the last minute away
  EXPECT_EQ(p.waitExit(), kExitHangUpAsked);  // on a handle the BBS passed (fd:), its hang-up
  const std::string& bytes = p.callerBytes();
  EXPECT_TRUE(bytes.ends_with("\x1b[1;31;40mSorry, daily time limit exceeded -- call back tomorrow.\r\n\x1b[0m"))
      << bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 80));
  EXPECT_EQ(p.stderrBytes(),
            "Sorry, daily time limit exceeded -- call back tomorrow.\n Hanging Up...\n  Returning to BBS...\n");
  EXPECT_FALSE(p.consoleInRawMode());
}

TEST_F(DoorListing, OnePageAndNoNodes) {
  for (int nodes : {5, 0}) {
    config.setNodeCount(static_cast<std::uint8_t>(nodes));
    storeConfig();
    Program p(door(1));
    ASSERT_TRUE(p.waitCaller(kPrompt)) << nodes;
    EXPECT_EQ(p.caller().rowText(20), "") << nodes;
    EXPECT_EQ(p.caller().rowText(21), kPrompt);
    EXPECT_EQ(p.caller().rowText(7), nodes ? entry("  1", "Waiting For A Call", "", "") : "");
    p.sendCaller("\r");
    EXPECT_EQ(p.waitExit(), 0);
  }
}

TEST_F(DoorListing, ARecordChangedByAnotherProgramAppearsAtTheNextRefresh) {
  setNode(2, "Alice Walker", 2400, "Helsinki", 1);
  storeConfig();
  Program p(door(3));
  ASSERT_TRUE(p.waitCaller("Alice Walker"));
  setNode(2, "Eve Newcomer", 9600, "Turku", 2);
  // The entry's status line is drawn after its main row: wait for both.
  ASSERT_TRUE(p.waitUntil([&] {
    return p.caller().rowText(9) == entry("  2", "Eve Newcomer", " 9600", "Turku") &&
           p.caller().rowText(10) == "      > File Transfer";
  })) << p.caller().text();
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_F(DoorListing, MissingConfigurationOrHeaderReturnsAfterTheMessage) {
  Program noConfig(door(3));
  EXPECT_TRUE(noConfig.waitConsole("Could Not Find " + dir.path() + "/KIVOT.CFG."));
  EXPECT_EQ(noConfig.waitExit(), 0);
  EXPECT_FALSE(dir.exists("KIVOT.CFG"));

  storeConfig();
  std::filesystem::remove(dir.file("HEADER.ANS"));
  Program noHeader(door(3));
  EXPECT_TRUE(noHeader.waitConsole("Could Not Find " + dir.path() + "/HEADER.ANS."));
  EXPECT_EQ(noHeader.waitExit(), 0);
}

TEST_F(DoorListing, ErrorReportsWaitForTheSysOpsKey) {
  struct Case {
    std::function<void(RunOptions&)> breakIt;
    const char* code;
    const char* checkpoint;
  } cases[] = {
      {[&](RunOptions&) { dir.write("HEADER.ANS", ""); }, " 62 ", " 30 "},
      {[&](RunOptions& o) {
         dir.write("HEADER.ANS", "x\r\n");
         o.env["FLAXU"] = dir.file("nowhere");
       },
       " 76 ", " 10 "},
  };
  storeConfig();
  for (const Case& c : cases) {
    RunOptions o = door(3);
    c.breakIt(o);
    Program p(o);
    // Rows come without their trailing blanks: the checkpoint's own ends there.
    std::string report = std::string(c.code) + std::string(10, ' ') + c.checkpoint;
    report.pop_back();
    ASSERT_TRUE(p.waitConsole(report)) << report;
    EXPECT_TRUE(p.running());
    p.sendConsole("k");
    EXPECT_EQ(p.waitExit(), 1);
    EXPECT_FALSE(p.consoleInRawMode());
  }
  // Without a local screen the report goes to standard error and does not wait.
  dir.write("HEADER.ANS", "");
  RunOptions headless = door(3);
  headless.console = false;
  Program p(headless);
  EXPECT_EQ(p.waitExit(), 1);
  EXPECT_NE(p.stderrBytes().find("Error 62 at checkpoint 30"), std::string::npos) << p.stderrBytes();
}

// The BBS ends the door by a signal while the report waits for the SysOp: the door ends as a
// signal ends it anywhere, with the terminal put back.
TEST_F(DoorListing, ASignalDuringTheErrorReportEndsTheDoorWith128PlusTheSignal) {
  storeConfig();
  dir.write("HEADER.ANS", "");
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    Program p(door(3));
    ASSERT_TRUE(p.waitConsole(" 62 "));
    kill(p.pid(), sig);
    EXPECT_EQ(p.waitExit(), 128 + sig);
    EXPECT_FALSE(p.consoleInRawMode());
  }
}

// The caller hangs up while the report waits for the SysOp's key: the door ends, so the node takes
// calls again; the report is still on the SysOp's terminal (standard error, once the screen is
// given back) as it is when the door runs without one.
TEST_F(DoorListing, ACallerWhoHangsUpDuringTheErrorReportEndsTheWait) {
  storeConfig();
  dir.write("HEADER.ANS", "");
  for (bool console : {true, false}) {
    SCOPED_TRACE(console ? "console" : "headless");
    RunOptions o = door(3);
    o.console = console;
    Program p(o);
    if (console) {
      ASSERT_TRUE(p.waitConsole(" 62 "));
    } else {
      ASSERT_TRUE(p.waitUntil([&] { return p.stderrBytes().find("Error 62") != std::string::npos; }));
    }
    p.hangUpCaller();
    EXPECT_EQ(p.waitExit(), 1);
    EXPECT_NE(p.stderrBytes().find("Error 62 at checkpoint 30"), std::string::npos) << p.stderrBytes();
    EXPECT_FALSE(p.consoleInRawMode());
  }
}

// The SysOp's terminal is smaller than the screen: its last row says so, in place of the part of
// the status bar that would fit; the caller's screen is not touched.
TEST_F(DoorListing, ASysopTerminalSmallerThanTheScreenSaysSo) {
  storeConfig();
  RunOptions o = door(3);
  o.rows = 24;
  Program p(o);
  ASSERT_TRUE(p.waitCaller(kPrompt));
  ASSERT_TRUE(p.waitConsole(std::string(kPrompt)));
  ASSERT_TRUE(p.waitConsole("Terminal 80x24 is smaller than the 80x25 screen: its last rows are not shown"));
  EXPECT_EQ(p.console().rowText(24), "Terminal 80x24 is smaller than the 80x25 screen: its last rows are not shown");
  EXPECT_EQ(p.console().rowText(21), kPrompt);
  EXPECT_FALSE(p.caller().contains("Terminal 80x24"));
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0);
}

// A local session (no caller's line) whose console's terminal is closed: nobody is left, so it ends
// as a call whose carrier is lost, rather than running on to its time limit.
TEST_F(DoorListing, ALocalSessionWhoseConsoleIsClosedEnds) {
  storeConfig();
  RunOptions o = door(3);
  o.caller = CallerLine::None;
  dir.write("NODE3/DOOR.SYS", door::test::doorSys("0", "3"));
  Program p(o);
  ASSERT_TRUE(p.waitConsole(std::string(kPrompt)));
  p.hangUpConsole();
  EXPECT_EQ(p.waitExit(), 0);
  EXPECT_NE(p.stderrBytes().find("No Carrier, Communication Lost."), std::string::npos) << p.stderrBytes();
}

}  // namespace
}  // namespace kivot::e2e
