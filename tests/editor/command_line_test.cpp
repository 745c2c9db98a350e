// kivotcfg's tools for scripts: --export, --import, --header, --help and --version, run in the
// process with their own environment and streams.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "editor/command_line.h"
#include "editor/config_text.h"
#include "tests/editor/config_ra_bytes.h"
#include "tests/support/temp_dir.h"

namespace kivot::editor {
namespace {

struct Ran {
  int status = -1;
  std::string out, err;
  std::vector<std::string> looked_up;  // the environment variables asked for
};

class KivotcfgTools : public ::testing::Test {
 protected:
  Ran run(const std::vector<std::string>& arguments, const std::string& input = {}) {
    Ran ran;
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    std::map<std::string, std::string> env = {{"FLAXU", dir_.path()}, {"RA", dir_.path()}};
    EnvironmentLookup lookup = [&](const char* name) -> const char* {
      ran.looked_up.push_back(name);
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
    std::istringstream in(input);
    std::ostringstream out, err;
    std::optional<int> status = runCommandLine({argv, lookup, in, out, err});
    ran.status = status.value_or(-1);
    ran.out = out.str();
    ran.err = err.str();
    return ran;
  }
  std::string storeOdd() {
    ConfigRecord r = ConfigRecord::defaults();
    r.setSysopName("Ann Sysop");
    r.setSemaphorePath("/srv/bbs/sem/");
    for (std::size_t i = 0; i < ConfigRecord::kReservedSize; ++i)
      r.bytes()[ConfigRecord::kReservedOffset + i] = static_cast<std::uint8_t>(0xA0 + i % 50);
    storeConfig(dir_.file("KIVOT.CFG"), r);
    return dir_.read("KIVOT.CFG");
  }
  std::size_t filesInDir() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_.path()), {}));
  }

  kivot::testing::TempDir dir_;
};

TEST_F(KivotcfgTools, NoArgumentsIsTheEditor) {
  Ran ran = run({});
  EXPECT_EQ(ran.status, -1);
  EXPECT_TRUE(ran.looked_up.empty());
}

TEST_F(KivotcfgTools, HelpAndVersionOpenNothing) {
  for (const char* option : {"--help", "--version"}) {
    Ran ran = run({option});
    EXPECT_EQ(ran.status, 0) << option;
    EXPECT_EQ(ran.err, "") << option;
    // No variable asked for: no path was even built, so no file can have been opened.
    EXPECT_TRUE(ran.looked_up.empty()) << option;
    EXPECT_EQ(filesInDir(), 0u) << option;
  }
  EXPECT_NE(run({"--help"}).out.find("kivotcfg --import FILE"), std::string::npos);
  EXPECT_EQ(run({"--version"}).out, std::string("kivotcfg ") + KIVOT_VERSION + "\n");
}

TEST_F(KivotcfgTools, WrongCommandLinesShowTheUsage) {
  for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
           {"--export"}, {"--import", "a", "b"}, {"--header", "in"}, {"--frobnicate"}, {"file"}}) {
    Ran ran = run(arguments);
    EXPECT_EQ(ran.status, kExitUsage) << arguments[0];
    EXPECT_NE(ran.err.find("usage: kivotcfg"), std::string::npos) << arguments[0];
    EXPECT_EQ(filesInDir(), 0u);
  }
}

TEST_F(KivotcfgTools, ExportThenImportGivesTheSameFile) {
  std::string before = storeOdd();
  ASSERT_EQ(run({"--export", dir_.file("cfg.txt")}).status, 0);
  std::filesystem::remove(dir_.file("KIVOT.CFG"));
  Ran ran = run({"--import", dir_.file("cfg.txt")});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(dir_.read("KIVOT.CFG"), before);
}

TEST_F(KivotcfgTools, StandardInputAndOutput) {
  storeOdd();
  Ran exported = run({"--export", "-"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_NE(exported.out.find("sysop_name      = Ann Sysop\n"), std::string::npos);
  ASSERT_EQ(run({"--import", "-"}, "sysop_name = Bob\n").status, 0);
  EXPECT_EQ(loadConfig(dir_.file("KIVOT.CFG")).sysopName(), "Bob");
}

TEST_F(KivotcfgTools, ABadLineLeavesKivotCfgUntouched) {
  std::string before = storeOdd();
  auto when = std::chrono::file_clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(dir_.file("KIVOT.CFG"), when);
  dir_.write("cfg.txt", "sysop_name = Carl\nnode_count = 300\n");
  Ran ran = run({"--import", dir_.file("cfg.txt")});
  EXPECT_EQ(ran.status, kExitFailure);
  EXPECT_NE(ran.err.find("line 2: node_count: must be a whole number from 0 to 255"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("KIVOT.CFG was not written"), std::string::npos) << ran.err;
  EXPECT_EQ(dir_.read("KIVOT.CFG"), before);
  EXPECT_EQ(std::filesystem::last_write_time(dir_.file("KIVOT.CFG")), when);
}

TEST_F(KivotcfgTools, AFirstImportStartsFromTheEditorsFirstRunRecord) {
  dir_.write("CONFIG.RA", kivot::test::configRa("The Fox Den", "Ann Sysop", "C:\\RA\\SEM\\"));
  Ran ran = run({"--import", "-"}, "node_count = 5\n");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "") << "C:\\RA\\SEM\\ is a full path";
  ConfigRecord r = loadConfig(dir_.file("KIVOT.CFG"));
  EXPECT_EQ(r.bbsName(), "The Fox Den");
  EXPECT_EQ(r.nodeCount(), 5);
  EXPECT_EQ(r.statusText(8), "New-User Logging On");
}

// A CONFIG.RA whose name lengths run past their fields (255 for 30, 40 for 35, 61 for 60): the
// names are the texts in the fields, without the zeros or blanks behind them.
TEST_F(KivotcfgTools, OverLongNameLengthsFromConfigRaAreCutToTheirFields) {
  std::string ra = kivot::test::configRa("The Fox Den", "Ann Sysop", "C:\\RA\\SEM\\");
  ra[1258] = '\xFF';
  ra.replace(1258 + 1 + 11, 19, std::string(19, '\0'));
  ra[1374] = 40;
  ra[3027] = 61;
  dir_.write("CONFIG.RA", ra);
  ASSERT_EQ(run({"--import", "-"}, "node_count = 5\n").status, 0);
  ConfigRecord r = loadConfig(dir_.file("KIVOT.CFG"));
  EXPECT_EQ(r.bytes()[ConfigRecord::kBbsNameOffset], 11);
  EXPECT_EQ(r.bytes()[ConfigRecord::kSysopNameOffset], 9);
  EXPECT_EQ(r.bbsName(), "The Fox Den");
  EXPECT_EQ(r.sysopName(), "Ann Sysop");
  EXPECT_EQ(r.semaphorePath(), "C:\\RA\\SEM\\");
  Ran exported = run({"--export", "-"});
  EXPECT_NE(exported.out.find("= The Fox Den\n"), std::string::npos) << exported.out;
  EXPECT_EQ(exported.out.find("\\x00"), std::string::npos) << exported.out;
}

TEST_F(KivotcfgTools, ARelativeSemaphoreDirectoryIsImportedWithANote) {
  Ran ran = run({"--import", "-"}, "semaphore_path = SEM/\n");
  EXPECT_EQ(ran.status, 0);
  EXPECT_NE(ran.err.find("kivotcfg: note: the semaphore directory \"SEM/\" is not a full path"), std::string::npos)
      << ran.err;
  EXPECT_EQ(loadConfig(dir_.file("KIVOT.CFG")).semaphorePath(), "SEM/");
}

TEST_F(KivotcfgTools, ASemaphoreDirectoryWithoutItsSeparatorGetsOneWithANote) {
  Ran ran = run({"--import", "-"}, "semaphore_path = /srv/bbs/sem\n");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "kivotcfg: note: the semaphore directory \"/srv/bbs/sem\" has no final separator: stored as "
                     "\"/srv/bbs/sem/\", so that the online messages go into it\n");
  EXPECT_EQ(loadConfig(dir_.file("KIVOT.CFG")).semaphorePath(), "/srv/bbs/sem/");
  // A full field has no room: the doors add the separator themselves.
  const std::string full = "/" + std::string(59, 's');
  EXPECT_EQ(run({"--import", "-"}, "semaphore_path = " + full + "\n").err, "");
  EXPECT_EQ(loadConfig(dir_.file("KIVOT.CFG")).semaphorePath(), full);
}

TEST_F(KivotcfgTools, ExportWithoutAConfigurationIsAFileError) {
  Ran ran = run({"--export", dir_.file("cfg.txt")});
  EXPECT_EQ(ran.status, kExitFailure);
  EXPECT_NE(ran.err.find("KIVOT.CFG"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("(error 53)"), std::string::npos) << ran.err;
  EXPECT_FALSE(dir_.exists("cfg.txt"));
}

TEST_F(KivotcfgTools, HeaderFromUtf8TextAndARefusedOne) {
  dir_.write("header.txt", "{1;33}\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n");
  Ran ran = run({"--header", dir_.file("header.txt"), dir_.file("HEADER.ANS")});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(dir_.read("HEADER.ANS"), "\x1b[1;33m\xC9\xCD\xBB\r\n");

  dir_.write("bad.txt", "ok\n\xE2\x82\xAC\n");
  ran = run({"--header", dir_.file("bad.txt"), dir_.file("BAD.ANS")});
  EXPECT_EQ(ran.status, kExitFailure);
  EXPECT_NE(ran.err.find("line 2:"), std::string::npos) << ran.err;
  EXPECT_FALSE(dir_.exists("BAD.ANS"));
}

}  // namespace
}  // namespace kivot::editor
