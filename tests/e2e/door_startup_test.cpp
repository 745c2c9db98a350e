// The door's start on a console terminal: a drop file it cannot run on, and one whose node it
// cannot use, each told with its cause.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/letter_case.h"
#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

class DoorStartup : public ::testing::Test, public DoorBbs {};

// The door ends at once. The SysOp reads why on the terminal as well as on standard error (which
// the harness keeps apart, as a BBS that logs it does), and the terminal is left as it was.
TEST_F(DoorStartup, ADropFileItCannotRunOnIsReportedWithItsCause) {
  dir.write("DOOR.SYS", "COM1:\r\n");
  dir.write("USERS.BBS", "x\r\n");
  dir.mkdir("CHAIN.TXT");
  struct Case {
    std::string file, first, cause;
  } cases[] = {
      {"NODE9.SYS/DOOR.SYS", " NOT FOUND OR BBS TYPE NOT RECOGNIZED", "ITS DIRECTORY DOES NOT EXIST."},
      {"NODE1/DOOR32.SYS", " NOT FOUND OR BBS TYPE NOT RECOGNIZED", "THERE IS NO SUCH FILE."},
      {"USERS.BBS", " NOT FOUND OR BBS TYPE NOT RECOGNIZED",
       "THE FILE IS THERE, BUT NO DROP FILE HAS ITS NAME: THE DOOR READS DORINFO1.DEF, DOOR.SYS, INFO.BBS, "
       "CALLINFO.BBS, SFDOORS.DAT, CHAIN.TXT, PCBOARD.SYS AND DOOR32.SYS."},
      {"CHAIN.TXT", " NOT FOUND OR BBS TYPE NOT RECOGNIZED", "IT IS A DIRECTORY."},
      {"DOOR.SYS", " ENDS AFTER 1 OF THE 20 LINES OF DOOR.SYS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunOptions o = door(1);
    o.argv[1] = dir.file(c.file);
    Program p(o);
    EXPECT_EQ(p.waitExit(), 1);
    const std::string said = files::upperCased(p.stderrBytes()), shown = files::upperCased(p.consoleBytes());
    const std::string first = "ERROR: " + files::upperCased(dir.file(c.file)) + c.first;
    EXPECT_NE(said.find(first), std::string::npos) << said;
    EXPECT_NE(shown.find(first), std::string::npos) << shown;
    if (!c.cause.empty()) {
      EXPECT_NE(said.find(first + "\n" + c.cause + "\n"), std::string::npos) << said;
      EXPECT_NE(shown.find(c.cause), std::string::npos) << shown;
    }
    EXPECT_FALSE(p.consoleInRawMode());
  }
}

// A node the door cannot use starts the call all the same; the SysOp is told why, naming what to
// set, on standard error and in the log.
TEST_F(DoorStartup, ANodeItCannotUseIsToldNamingKivotNode) {
  storeConfig();  // seven nodes
  struct Case {
    std::string node, kivotNode, told;
  } cases[] = {
      {"0", "", "GIVES THE NODE \"0\", WHICH IS NO NODE FROM 1 TO 255: NO ONLINE MESSAGE CAN REACH THIS CALL"},
      {"300", "", "GIVES THE NODE \"300\", WHICH IS NO NODE FROM 1 TO 255"},
      {"9", "", "/DOOR.SYS) IS ABOVE THE 7 NODES OF KIVOT.CFG: NO LISTING SHOWS THIS CALLER"},
      {"3", "12", "NODE 12 (FROM KIVOT_NODE) IS ABOVE THE 7 NODES OF KIVOT.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + " " + c.kivotNode);
    RunOptions o = door(1);
    dir.write("NODE1/DOOR.SYS", door::test::doorSys("1", c.node));
    if (!c.kivotNode.empty()) o.env["KIVOT_NODE"] = c.kivotNode;
    o.env["KIVOT_LOG"] = dir.file("door.log");
    Program p(o);
    ASSERT_TRUE(p.waitCaller("(Enter) To Continue:"));
    p.sendCaller("\r");
    EXPECT_EQ(p.waitExit(), 0);
    const std::string said = files::upperCased(p.stderrBytes()), logged = files::upperCased(dir.read("door.log"));
    EXPECT_NE(said.find(c.told), std::string::npos) << said;
    EXPECT_NE(said.find("KIVOT_NODE"), std::string::npos) << said;
    EXPECT_NE(logged.find(": NOTE "), std::string::npos) << logged;
    EXPECT_NE(logged.find(c.told), std::string::npos) << logged;
    std::filesystem::remove(dir.file("door.log"));
  }
}

}  // namespace
}  // namespace kivot::e2e
