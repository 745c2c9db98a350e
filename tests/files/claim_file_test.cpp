// Claiming a file that others append to: renamed beside itself, never over a file already there,
// also on a file system that cannot rename without replacing (NFS refuses the flag with EINVAL).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "files/claim_file.h"
#include "tests/files/files_test_support.h"

namespace kivot::files {
namespace {

using kivot::testing::TempDir;

// What went wrong, or empty when the claims behaved.
std::string claimProblems() {
  TempDir dir;
  dir.write("NODE5.RA", "first");
  if (!renameIfPresent(dir.file("NODE5.RA"), dir.file("NODE5.RA.CLAIMED"))) return "present file not claimed";
  if (dir.exists("NODE5.RA") || dir.read("NODE5.RA.CLAIMED") != "first") return "claim did not move the file";
  if (renameIfPresent(dir.file("NODE5.RA"), dir.file("NODE5.RA.CLAIMED"))) return "absent file claimed";
  dir.write("NODE5.RA", "second");
  if (kivot::testing::dosErrorOf([&] { renameIfPresent(dir.file("NODE5.RA"), dir.file("NODE5.RA.CLAIMED")); }) == 0)
    return "claimed over an existing claim";
  if (dir.read("NODE5.RA.CLAIMED") != "first" || dir.read("NODE5.RA") != "second")
    return "a refused claim changed files";
  return {};
}

TEST(ClaimFile, RenamesBesideItselfNeverOverAnotherClaim) { EXPECT_EQ(claimProblems(), ""); }

TEST(ClaimFile, TheSameWhereTheFileSystemCannotRenameWithoutReplacing) {
  EXPECT_EXIT(
      {
        kivot::testing::refuseRenameWithFlags();
        std::string problems = claimProblems();
        std::fputs(problems.c_str(), stderr);
        _exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ClaimFile, ARenameNeverReplacesAndSaysWhy) {
  TempDir dir;
  EXPECT_EQ(renameNoReplace(dir.file("A"), dir.file("B")), RenameResult::SourceMissing);
  dir.write("A", "a");
  dir.write("B", "b");
  EXPECT_EQ(renameNoReplace(dir.file("A"), dir.file("B")), RenameResult::TargetExists);
  EXPECT_EQ(dir.read("B"), "b");
  EXPECT_EQ(renameNoReplace(dir.file("A"), dir.file("C")), RenameResult::Renamed);
  EXPECT_EQ(dir.read("C"), "a");
}

// Only a regular file is opened for reading; a link is never followed, and a pipe is not waited on.
TEST(ClaimFile, OpensOnlyARegularFile) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    ClaimedOpen::Kind kind;
  } cases[] = {
      {"nothing", [](const TempDir&) {}, ClaimedOpen::Kind::Absent},
      {"a regular file", [](const TempDir& d) { d.write("X", "hello"); }, ClaimedOpen::Kind::Regular},
      {"a link to a regular file",
       [](const TempDir& d) {
         d.write("SECRET", "secret");
         std::filesystem::create_symlink(d.file("SECRET"), d.file("X"));
       },
       ClaimedOpen::Kind::NotRegular},
      {"a dangling link", [](const TempDir& d) { std::filesystem::create_symlink(d.file("NONE"), d.file("X")); },
       ClaimedOpen::Kind::NotRegular},
      {"a directory", [](const TempDir& d) { d.mkdir("X"); }, ClaimedOpen::Kind::NotRegular},
      {"a pipe", [](const TempDir& d) { ::mkfifo(d.file("X").c_str(), 0666); }, ClaimedOpen::Kind::NotRegular},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir);
    ClaimedOpen opened = ClaimedFile::open(dir.file("X"));
    EXPECT_EQ(opened.kind, c.kind) << c.what;
    EXPECT_EQ(opened.file.has_value(), c.kind == ClaimedOpen::Kind::Regular) << c.what;
    if (opened.file) {
      EXPECT_EQ(opened.file->size(), 5u);
      EXPECT_EQ(opened.file->read(1, 3), "ell");
      EXPECT_EQ(opened.file->read(3, 10), "lo");
    }
  }
}

}  // namespace
}  // namespace kivot::files
