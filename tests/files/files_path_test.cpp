// DOS-style paths: separators, drive mapping, case-insensitive components, the directory rule
// and File exists with wildcards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "files/dos_path.h"
#include "files/record_file.h"
#include "files/text_file.h"
#include "tests/files/files_test_support.h"

namespace kivot::files {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(FilesDirectoryFromValue, AppendsTheSeparatorTheValueUses) {
  struct Case {
    const char* value;
    const char* directory;
  } cases[] = {
      {nullptr, "\\"},
      {"", "\\"},
      {"C:\\RA", "C:\\RA\\"},
      {"C:\\RA\\", "C:\\RA\\"},
      {"RA", "RA\\"},
      {"/srv/bbs/ra", "/srv/bbs/ra/"},
      {"/srv/bbs/ra/", "/srv/bbs/ra/"},
      {"C:\\RA/", "C:\\RA/"},
      {"C:/BBS\\RA", "C:/BBS\\RA\\"},  // a backslash anywhere keeps it DOS-style
  };
  for (const Case& c : cases) EXPECT_EQ(directoryFromValue(c.value), c.directory) << (c.value ? c.value : "(unset)");
}

TEST(FilesDirectoryWithSeparator, AddsOneOnlyWhereItIsMissing) {
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/bbs/sem", "/srv/bbs/sem/"},
      {"/srv/bbs/sem/", "/srv/bbs/sem/"},
      {"C:\\RA\\SEM", "C:\\RA\\SEM\\"},
      {"C:\\RA\\SEM\\", "C:\\RA\\SEM\\"},
      {"SEM", "SEM\\"},
      {"", ""},
      {"C:", "C:"},
  };
  for (const auto& [given, wanted] : cases) EXPECT_EQ(directoryWithSeparator(given), wanted) << given;
}

TEST(FilesDirectoryFromValue, ReadsTheEnvironment) {
  {
    ScopedEnv unset("KIVOT_TEST_DIR", nullptr);
    EXPECT_EQ(directoryFromEnv("KIVOT_TEST_DIR"), "\\");
  }
  ScopedEnv set("KIVOT_TEST_DIR", "D:\\FLAXU");
  EXPECT_EQ(directoryFromEnv("KIVOT_TEST_DIR"), "D:\\FLAXU\\");
}

class FilesHostPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("Bbs/RA/USERON.BBS", "");
    dir_.mkdir("Bbs/RA/Node3");
  }
  TempDir dir_;
  ScopedEnv drive_{"KIVOT_DRIVE_C", dir_.path().c_str()};
  ScopedEnv unmapped_{"KIVOT_DRIVE_Q", nullptr};
};

TEST_F(FilesHostPath, ResolvesDriveSeparatorsAndCase) {
  const std::string root = dir_.path();
  struct Case {
    std::string dos;
    std::string host;
  } cases[] = {
      {"C:\\BBS\\RA\\USERON.BBS", root + "/Bbs/RA/USERON.BBS"},
      {"c:/bbs/ra/useron.bbs", root + "/Bbs/RA/USERON.BBS"},
      {"C:\\bbs/Ra\\node3\\DOOR.SYS", root + "/Bbs/RA/Node3/DOOR.SYS"},  // a new name as written
      {"C:\\BBS\\NoSuch\\Deeper\\X.TXT", root + "/Bbs/NoSuch/Deeper/X.TXT"},
      {"C:\\\\BBS\\\\RA\\", root + "/Bbs/RA/"},
      {"C:BBS\\RA", root + "/Bbs/RA"},
      {root + "/bbs/ra/useron.bbs", root + "/Bbs/RA/USERON.BBS"},  // Linux-style works the same
      {"Q:\\NOWHERE\\FILE", "/NOWHERE/FILE"},                      // an unmapped drive is dropped
      {"\\", "/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hostPath(c.dos), c.host) << c.dos;
}

TEST_F(FilesHostPath, PrefersTheExactNameThenTheFirstInByteOrder) {
  dir_.write("Mix/ab", "");
  dir_.write("Mix/AB", "");
  dir_.write("Mix/aB", "");
  EXPECT_EQ(hostPath("C:\\mix\\aB"), dir_.path() + "/Mix/aB");
  EXPECT_EQ(hostPath("C:\\mix\\Ab"), dir_.path() + "/Mix/AB");
}

// Names looked up in a directory listed once resolve as hostPath resolves them one by one; a
// name that is not there, or a directory that is not, gives none.
TEST_F(FilesHostPath, DirectoryNamesFollowTheRuleOfHostPath) {
  dir_.write("Mix/ab", "");
  dir_.write("Mix/AB", "");
  dir_.write("Mix/aB", "");
  dir_.write("Mix/userdoes.3", "");
  const DirectoryNames names("C:\\MIX\\");
  for (std::string name : {"aB", "Ab", "ab", "AB", "USERDOES.3", "UserDoes.3"})
    EXPECT_EQ(names.hostPathOf(name), hostPath("C:\\MIX\\" + name)) << name;
  EXPECT_EQ(names.hostPathOf("Ab"), dir_.path() + "/Mix/AB");
  EXPECT_EQ(names.hostPathOf("USERDOES.4"), std::nullopt);
  EXPECT_EQ(DirectoryNames("C:\\MIX").hostPathOf("ab"), dir_.path() + "/Mix/ab");
  EXPECT_EQ(DirectoryNames("C:\\NOSUCH\\").hostPathOf("ab"), std::nullopt);
}

// The files of a directory listed once are opened from the directory held open since, not by
// their paths: a directory moved away meanwhile is still the one they are read from and created
// in, and their host paths still name them in messages.
TEST_F(FilesHostPath, DirectoryNamesOpenTheirFilesFromTheDirectoryHeldOpen) {
  dir_.write("Ra/userdoes.3", "Playing LORD\r\n");
  const DirectoryNames names("C:\\RA\\");
  std::filesystem::rename(dir_.file("Ra"), dir_.file("Moved"));
  const std::optional<FileAt> activity = names.fileAt("USERDOES.3");
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->hostPath(), dir_.path() + "/Ra/userdoes.3");
  EXPECT_EQ(readFirstLineIfPresent(*activity), "Playing LORD");
  EXPECT_EQ(testing::dosErrorOf([&] { readFirstLineIfPresent(ResolvedPath{activity->hostPath()}); }),
            err::kPathNotFound)
      << "the path leads nowhere now";
  EXPECT_FALSE(names.fileAt("USERDOES.4"));
  RecordFile(names.fileAtOrNew("USERON.BBS"), 4).write(1, std::vector<std::uint8_t>(4, 'x'));
  EXPECT_EQ(dir_.read("Moved/USERON.BBS"), "xxxx");
  // A directory that cannot be opened gives its files by their paths, which then say why.
  const DirectoryNames missing("C:\\NOSUCH\\");
  EXPECT_EQ(testing::dosErrorOf([&] { RecordFile(missing.fileAtOrNew("USERON.BBS"), 4); }), err::kPathNotFound);
}

TEST_F(FilesHostPath, DirectoryFromEnvironmentJoinsToAFileName) {
  const std::string root = dir_.path();
  const std::string expected = root + "/Bbs/RA/USERON.BBS";
  for (std::string ra : {"C:\\BBS\\RA", "C:\\BBS\\RA\\", "c:\\bbs\\ra"}) {
    ScopedEnv env("RA", ra.c_str());
    EXPECT_EQ(hostPath(directoryFromEnv("RA") + "USERON.BBS"), expected) << ra;
  }
  for (const std::string& ra : {root + "/Bbs/RA", root + "/Bbs/RA/", root + "/bbs/ra"}) {
    ScopedEnv env("RA", ra.c_str());
    EXPECT_EQ(hostPath(directoryFromEnv("RA") + "USERON.BBS"), expected) << ra;
  }
}

TEST(FilesWildcard, MatchesAsDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},
      {"*.*", "USERON.BBS", true},
      {"*", "README", true},
      {"*", "USERON.BBS", false},
      {"*.BBS", "useron.bbs", true},
      {"*.B", "USERON.BBS", false},
      {"USERON.*", "USERON.BBS", true},
      {"USERON.*", "USERON", true},
      {"NODE?.RA", "NODE1.RA", true},
      {"NODE?.RA", "NODE.RA", true},
      {"NODE?.RA", "NODE12.RA", false},
      {"NODE??.RA", "NODE7.RA", true},
      {"?A", "A", false},
      {"U*N.BBS", "USERON.BBS", true},
      {"U*N.BBS", "UPDATE.BBS", true},
      {"*X.TXT", "A.TXT", true},  // DOS ignores what follows "*" in its part
      {"N*.R*", "NODE1.RA", true},
      {"N*.R*", "NODE1.TXT", false},
      {"DOOR.SYS", "door.sys", true},
      {"DOOR.SYS", "DOOR.SY", false},
      {"*.GZ", "X.TAR.GZ", true},
      {"*.TAR", "X.TAR.GZ", false},  // the last dot splits
  };
  for (const Case& c : cases) EXPECT_EQ(matchesDosWildcard(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST_F(FilesHostPath, FileExistsForFilesOnly) {
  dir_.write("Bbs/RA/NODE1.RA", "hello");
  dir_.write("Bbs/RA/README", "");
  dir_.mkdir("Bbs/RA/SUB.DIR");
  ASSERT_EQ(mkfifo(dir_.file("Bbs/RA/DOOR.SYS").c_str(), 0600), 0);
  struct Case {
    const char* path;
    bool exists;
  } cases[] = {
      {"C:\\BBS\\RA\\USERON.BBS", true},
      {"c:\\bbs\\ra\\useron.bbs", true},
      {"C:\\BBS\\RA", false},  // a directory
      {"C:\\BBS\\RA\\", false},
      {"C:\\BBS\\RA\\SUB.DIR", false},
      {"C:\\BBS\\RA\\DOOR.SYS", false},  // a FIFO: reading it would wait for a writer
      {"C:\\BBS\\RA\\*.SYS", false},
      {"/dev/zero", false},
      {"C:\\BBS\\RA\\MISSING.TXT", false},
      {"C:\\NOPE\\USERON.BBS", false},
      {"C:\\BBS\\RA\\USERON.BBS\\X", false},
      {"", false},
      {"C:\\BBS\\RA\\*.BBS", true},
      {"C:\\BBS\\RA\\node?.ra", true},
      {"C:\\BBS\\RA\\*.*", true},
      {"C:\\BBS\\RA\\*", true},  // README has no extension
      {"C:\\BBS\\RA\\*.DIR", false},
      {"C:\\BBS\\RA\\*.XYZ", false},
      {"C:\\NOPE\\*.*", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fileExists(c.path), c.exists) << c.path;
}

TEST_F(FilesHostPath, FileExistsWithWildcardInTheCurrentDirectory) {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path() + "/Bbs/RA");
  EXPECT_TRUE(fileExists("*.bbs"));
  EXPECT_TRUE(fileExists("useron.bbs"));
  EXPECT_FALSE(fileExists("*.txt"));
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace kivot::files
