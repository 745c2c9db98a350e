// The look at files' stats: a change another machine made is found by what stat says of the file
// (another file under the name, its size, its times), with no event to tell of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/watch/stat_look.h"
#include "tests/support/temp_dir.h"

namespace kivot {
namespace {

using kivot::testing::TempDir;

// Gives the file times that differ from any it had: a change within the clock's grain too.
void touchAhead(const std::string& path, int seconds) {
  struct timespec times[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(StatLook, TellsTheTagOfWhatChangedSinceTheLastLook) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> change;
    unsigned tags;
  };
  const Case cases[] = {
      {"nothing", [](const TempDir&) {}, 0},
      {"a new file", [](const TempDir& d) { d.write("NODE3.RA", "message"); }, 2},
      {"removed", [](const TempDir& d) { std::filesystem::remove(d.file("USERON.BBS")); }, 1},
      {"grown", [](const TempDir& d) { d.write("USERON.BBS", "records and more"); }, 1},
      {"rewritten in place, same size", [](const TempDir& d) { touchAhead(d.file("USERON.BBS"), 7); }, 1},
      {"another file renamed over it",
       [](const TempDir& d) {
         d.write("NEW", "records");
         std::filesystem::rename(d.file("NEW"), d.file("USERON.BBS"));
       },
       1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("USERON.BBS", "records");
    StatLook look;
    EXPECT_TRUE(look.watchFiles({{dir.file("USERON.BBS"), change::kAny, 1}, {dir.file("NODE3.RA"), change::kAny, 2}}));
    EXPECT_EQ(look.takeChanges(), 1u) << "the first look tells of what is there";
    EXPECT_EQ(look.takeChanges(), 0u);
    c.change(dir);
    EXPECT_EQ(look.takeChanges(), c.tags) << c.what;
    EXPECT_EQ(look.takeChanges(), 0u) << c.what << ": told once";
  }
}

TEST(StatLook, AListGivenAgainKeepsWhatWasSeenAndANewNameCountsAsNew) {
  TempDir dir;
  dir.write("USERON.BBS", "records");
  dir.write("USERDOES.6", "reading");
  StatLook look;
  look.watchFiles({{dir.file("USERON.BBS"), change::kAny, 1}});
  EXPECT_EQ(look.takeChanges(), 1u);
  look.watchFiles({{dir.file("USERON.BBS"), change::kAny, 1}});
  EXPECT_EQ(look.takeChanges(), 0u);
  look.watchFiles({{dir.file("USERON.BBS"), change::kAny, 1}, {dir.file("USERDOES.6"), change::kAny, 4}});
  EXPECT_EQ(look.takeChanges(), 4u);
  EXPECT_EQ(look.pollFd(), -1);
}

}  // namespace
}  // namespace kivot
