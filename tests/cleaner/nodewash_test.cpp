// nodewash as a library: banner, usage, the work and its failures, on a terminal and off it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <limits>
#include <sstream>
#include <vector>

#include "cleaner/banner.h"
#include "cleaner/nodewash.h"
#include "formats/cp437.h"
#include "tests/files/files_test_support.h"

namespace kivot::cleaner {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

struct Result {
  int status;
  std::string out, err;
};

Result run(std::string_view commandLine, const char* ra, bool terminal = false) {
  std::ostringstream out, err;
  int status = runNodewash({commandLine, ra, out, err, terminal});
  return {status, out.str(), err.str()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines behind the banner and its empty line.
std::vector<std::string> bodyOf(const std::string& text) {
  std::vector<std::string> lines = linesOf(text);
  EXPECT_GE(lines.size(), 6u);
  if (lines.size() < 6) return {};
  EXPECT_EQ(lines[5], "");
  return {lines.begin() + 6, lines.end()};
}

std::string records(std::initializer_list<char> fills) {
  std::string bytes;
  for (char fill : fills) bytes += std::string(214, fill);
  return bytes;
}

TEST(NodewashBanner, BlockLettersInTheirBlockWithTheirColours) {
  const int colours[5] = {15, 11, 3, 9, 1};
  bool touchesFirst = false, touchesLast = false;
  for (std::size_t i = 0; i < 5; ++i) {
    const BannerLine& line = bannerLines()[i];
    ASSERT_EQ(line.block.size(), kBannerBlockWidth) << i;
    EXPECT_EQ(line.block.find_first_not_of(" \xF9"), std::string_view::npos) << i;
    EXPECT_EQ(line.block.substr(35), "  ") << i;
    touchesFirst = touchesFirst || line.block[0] != ' ';
    touchesLast = touchesLast || line.block[34] != ' ';
    EXPECT_EQ(line.colour, colours[i]) << i;
    EXPECT_FALSE(line.text.empty()) << i;
  }
  EXPECT_TRUE(touchesFirst && touchesLast);  // the drawing is 35 columns wide
  EXPECT_EQ(bannerLines()[0].text, "RemoteAccess");
  EXPECT_EQ(bannerLines()[1].text, "Zantovik v1.00");
  EXPECT_EQ(bannerLines()[3].text, "Support:");
}

TEST(NodewashBanner, PlainTextOffATerminalWithTheDotsInUtf8) {
  TempDir dir;
  Result r = run("0", dir.path().c_str());
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  std::vector<std::string> lines = linesOf(r.out);
  ASSERT_GE(lines.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(lines[i], cp437ToUtf8(bannerLines()[i].block) + std::string(bannerLines()[i].text)) << i;
  EXPECT_NE(lines[0].find("\xE2\x88\x99"), std::string::npos);  // U+2219, the CP437 small dot
}

TEST(NodewashBanner, OnATerminalClearsAndColoursEachLine) {
  TempDir dir;
  Result r = run("1", dir.path().c_str(), true);
  EXPECT_EQ(r.out.rfind("\x1b[H\x1b[2J", 0), 0u);
  const char* sgr[5] = {"\x1b[0;97;40m", "\x1b[0;96;40m", "\x1b[0;36;40m", "\x1b[0;94;40m", "\x1b[0;34;40m"};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    std::string expected = sgr[i] + cp437ToUtf8(bannerLines()[i].block) + std::string(bannerLines()[i].text) + "\n";
    std::size_t found = r.out.find(expected, at);
    ASSERT_NE(found, std::string::npos) << i;
    at = found + expected.size();
  }
  EXPECT_EQ(r.out.substr(at), "\n\x1b[0;97;40mOpening " + dir.path() +
                                  "/USERON.BBS File.\nWiping Node 1.\nFinished Successfully.\n\x1b[0m");
}

TEST(NodewashUsage, ShownForAnEmptyOrBlankCommandLine) {
  for (std::string blank : {"", "   ", " \t "}) {
    TempDir dir;
    Result r = run(blank, dir.path().c_str());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(bodyOf(r.out), (std::vector<std::string>{"You Must Specify The Number Of Nodes On The Command Line.", "",
                                                       "  Example:  NODEWASH.EXE 3",
                                                       "    Cleans USERON.BBS File For A 3-Node System."}));
    EXPECT_FALSE(dir.exists("USERON.BBS"));
  }
  TempDir dir;
  Result coloured = run("", dir.path().c_str(), true);
  EXPECT_NE(coloured.out.find("\x1b[0;96;40mYou Must"), std::string::npos);
  EXPECT_NE(coloured.out.find("\x1b[0;36;40m\n  Example:"), std::string::npos);
  EXPECT_NE(coloured.out.find("\x1b[0;94;40m    Cleans"), std::string::npos);
}

TEST(NodewashWork, EmptiesRecordsOneToTheLeadingNumber) {
  struct Case {
    std::string commandLine;
    int wiped;
  } cases[] = {{"3", 3}, {"2.5", 2}, {" 2 nodes", 2}, {"0", 0}, {"X", 0}, {"-4", 0}, {"0.9", 0}, {"1e1", 10}};
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("USERON.BBS", records({'a', 'b', 'c', 'd', 'e'}));
    Result r = run(c.commandLine, dir.path().c_str());
    EXPECT_EQ(r.status, 0) << c.commandLine;
    std::vector<std::string> expected = {"Opening " + dir.path() + "/USERON.BBS File."};
    for (int node = 1; node <= c.wiped; ++node) expected.push_back("Wiping Node " + std::to_string(node) + ".");
    expected.push_back("Finished Successfully.");
    EXPECT_EQ(bodyOf(r.out), expected) << c.commandLine;
    std::string file = dir.read("USERON.BBS");
    std::string before = records({'a', 'b', 'c', 'd', 'e'});
    std::size_t zeroed = static_cast<std::size_t>(c.wiped) * 214;
    EXPECT_EQ(file.substr(0, zeroed), std::string(zeroed, '\0')) << c.commandLine;
    if (zeroed < before.size()) {
      EXPECT_EQ(file.substr(zeroed), before.substr(zeroed)) << c.commandLine;
    }
    EXPECT_EQ(file.size(), std::max(before.size(), zeroed)) << c.commandLine;
  }
}

TEST(NodewashWork, FindsUseronThroughRaInEveryStyle) {
  TempDir dir;
  dir.mkdir("BBS/RA");
  ScopedEnv drive("KIVOT_DRIVE_C", dir.path().c_str());
  struct Case {
    std::string ra, shown;
  } cases[] = {
      {"C:\\BBS\\RA", "C:\\BBS\\RA\\"},
      {"C:\\BBS\\RA\\", "C:\\BBS\\RA\\"},
      {"c:\\bbs\\ra", "c:\\bbs\\ra\\"},
      {dir.path() + "/BBS/RA", dir.path() + "/BBS/RA/"},
      {dir.path() + "/BBS/RA/", dir.path() + "/BBS/RA/"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.file("BBS/RA/USERON.BBS"));
    Result r = run("2", c.ra.c_str());
    EXPECT_EQ(r.status, 0) << c.ra;
    EXPECT_EQ(bodyOf(r.out).at(0), "Opening " + c.shown + "USERON.BBS File.");
    EXPECT_EQ(dir.read("BBS/RA/USERON.BBS"), std::string(428, '\0')) << c.ra;
  }
}

// A count no system has would grow the file by 214 bytes a node until the disk is full.
TEST(NodewashFailure, ACountAboveTheLargestSystemIsRefusedBeforeTheFileIsOpened) {
  for (const char* commandLine : {"65536", "99999999999999", "1e400"}) {
    TempDir dir;
    dir.write("USERON.BBS", records({'a', 'b'}));
    Result r = run(commandLine, dir.path().c_str());
    EXPECT_EQ(r.status, 1) << commandLine;
    EXPECT_EQ(r.err, std::string("nodewash: ") + commandLine + " nodes: at most 65535 nodes can be emptied\n");
    EXPECT_EQ(r.out.find("Opening "), std::string::npos) << commandLine;
    EXPECT_EQ(dir.read("USERON.BBS"), records({'a', 'b'})) << commandLine;
  }
}

TEST(NodewashFailure, AMissingDirectoryStopsWithTheFileNamed) {
  TempDir dir;
  std::string ra = dir.file("NOSUCH");
  Result r = run("3", ra.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nodewash: Path not found: open " + ra + "/USERON.BBS: No such file or directory (error 76)\n");
  EXPECT_EQ(r.out.find("Finished Successfully."), std::string::npos);
  EXPECT_EQ(r.out.find("Wiping Node "), std::string::npos);
}

TEST(NodewashFailure, AReadOnlyFileIsLeftAlone) {
  TempDir dir;
  dir.write("USERON.BBS", records({'a', 'b'}));
  ::chmod(dir.file("USERON.BBS").c_str(), 0444);
  int result = testing::runUnprivileged([&] {
    Result r = run("2", dir.path().c_str());
    if (r.status == 0) return 1;
    if (r.err.find("Permission denied") == std::string::npos || r.err.find("(error 70)") == std::string::npos) return 2;
    if (r.out.find("Finished Successfully.") != std::string::npos) return 3;
    return 0;
  });
  if (result == testing::kCannotDropRoot) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dir.read("USERON.BBS"), records({'a', 'b'}));
}

TEST(NodewashFailure, RecordsWrittenBeforeTheErrorStayWritten) {
  TempDir dir;
  dir.write("USERON.BBS", records({'a', 'b', 'c', 'd'}));
  // The host lets this process write only the first two records' bytes: the third write fails.
  int result = testing::runInChild(
      [&] {
        Result r = run("4", dir.path().c_str());
        bool reported = r.err.find("USERON.BBS") != std::string::npos;
        bool announced = r.out.find("Wiping Node 3.") != std::string::npos;
        bool stopped = r.out.find("Wiping Node 4.") == std::string::npos;
        return r.status != 0 && reported && announced && stopped ? 0 : 1;
      },
      [] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{2 * 214, 2 * 214};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 124;
      });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dir.read("USERON.BBS"), std::string(428, '\0') + records({'c', 'd'}));
}

TEST(NodewashCommandLine, ArgumentsJoinAsOneTail) {
  struct Case {
    std::vector<const char*> arguments;
    std::string line;
    int count;
  } cases[] = {
      {{}, "", 0},
      {{"3"}, "3", 3},
      {{"2", ".5"}, "2 .5", 2},
      {{"", "3"}, " 3", 3},
      {{"2.5", "nodes"}, "2.5 nodes", 2},
      {{"1e400"}, "1e400", std::numeric_limits<int>::max()},
      {{"2147483648"}, "2147483648", std::numeric_limits<int>::max()},
      {{"2147483646.9"}, "2147483646.9", 2147483646},
  };
  for (const Case& c : cases) {
    std::string line = commandLineOf(c.arguments);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(nodeCountOf(line), c.count) << c.line;
  }
}

}  // namespace
}  // namespace kivot::cleaner
