// The door's start on a console terminal when it has no drop file to run on.
#include <gtest/gtest.h>

#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

class DoorStartup : public ::testing::Test, public DoorBbs {};

// The door ends at once; the SysOp must still be able to read why once it has gone, and the
// terminal is left as it was.
TEST_F(DoorStartup, AMissingOrShortDropFileIsReportedOnTheSysOpsTerminal) {
  dir.write("DOOR.SYS", "COM1:\r\n");
  struct Case {
    std::string file, message;
  } cases[] = {
      {"NODE9/DOOR.SYS", " NOT FOUND OR BBS TYPE NOT RECOGNIZED"},
      {"DOOR.SYS", "/DOOR.SYS ENDS AFTER 1 OF THE 20 LINES OF DOOR.SYS"},
  };
  for (const Case& c : cases) {
    RunOptions o = door(1);
    o.argv[1] = dir.file(c.file);
    Program p(o);
    EXPECT_EQ(p.waitExit(), 1) << c.file;
    std::string said = p.stderrBytes();
    for (char& ch : said) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(said.find("ERROR: "), std::string::npos) << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_FALSE(p.consoleInRawMode());
  }
}

}  // namespace
}  // namespace kivot::e2e
