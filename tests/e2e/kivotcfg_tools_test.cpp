// The real kivotcfg as scripts run it: no terminal, its tools on the command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/config_record.h"
#include "tests/e2e/harness/program.h"

namespace kivot::e2e {
namespace {

RunOptions headless(const TempDir& dir, std::vector<std::string> arguments) {
  RunOptions o;
  o.argv = {KIVOT_BIN_KIVOTCFG};
  o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
  o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}};
  o.cwd = dir.path();
  o.console = false;
  return o;
}

TEST(KivotcfgTools, HelpAndVersionWithoutATerminalOpenNoFile) {
  TempDir dir;
  for (const char* option : {"--help", "--version"}) {
    Program p(headless(dir, {option}));
    ASSERT_EQ(p.waitExit(), 0) << option << p.stderrBytes();
    EXPECT_EQ(p.stderrBytes(), "") << option;
    EXPECT_NE(p.stdoutBytes().find(option == std::string_view("--help") ? "usage: kivotcfg" : KIVOT_VERSION),
              std::string::npos)
        << p.stdoutBytes();
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(KivotcfgTools, ImportAndExportWithoutATerminal) {
  TempDir dir;
  dir.write("cfg.txt", "sysop_name = Ann Sysop\nsemaphore_path = /srv/bbs/sem/\nnode_count = 9\n");
  {
    Program p(headless(dir, {"--import", "cfg.txt"}));
    ASSERT_EQ(p.waitExit(), 0) << p.stderrBytes();
  }
  EXPECT_EQ(loadConfig(dir.file("KIVOT.CFG")).nodeCount(), 9);
  Program p(headless(dir, {"--export", "-"}));
  ASSERT_EQ(p.waitExit(), 0) << p.stderrBytes();
  EXPECT_NE(p.stdoutBytes().find("node_count      = 9\n"), std::string::npos) << p.stdoutBytes();
}

}  // namespace
}  // namespace kivot::e2e
