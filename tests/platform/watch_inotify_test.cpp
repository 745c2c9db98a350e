// The host's file watch: which changes of which names it tells of, DOS's case rules for the names,
// and the ends where it tells nothing (a directory that is not there, one that goes away).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/watch/inotify_watch.h"
#include "tests/support/temp_dir.h"

namespace kivot {
namespace {

using testing::TempDir;

constexpr unsigned kPage = 1, kInbox = 2;

// Takes what the watch has, waiting up to a second for the first of it; a watch that rests is
// waited out first, as the waiter does.
unsigned taken(InotifyWatch& watch) {
  if (int rest = watch.msOfRest(); rest > 0) ::poll(nullptr, 0, rest);
  pollfd p{watch.pollFd(), POLLIN, 0};
  ::poll(&p, 1, 1000);
  return watch.takeChanges();
}

class InotifyWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(watch.watchFiles({{dir.file("USERON.BBS"), change::kAny, kPage},
                                  {dir.file("SEM/node5.ra"), change::kClosed | change::kMovedIn, kInbox}}));
  }
  TempDir dir;
  bool made = (std::filesystem::create_directory(dir.file("SEM")), true);
  InotifyWatch watch;
};

TEST_F(InotifyWatchTest, TellsWhichWatchedFileChangedAndNothingOfOthers) {
  EXPECT_EQ(watch.takeChanges(), 0u);
  dir.write("useron.bbs", "record");  // names match whatever their case
  EXPECT_EQ(taken(watch), kPage);
  dir.write("OTHER.9", "x");
  dir.write("SEM/NODE6.RA", "x");
  EXPECT_EQ(taken(watch), 0u);
  ASSERT_EQ(std::rename(dir.file("useron.bbs").c_str(), dir.file("OLD").c_str()), 0);
  EXPECT_EQ(taken(watch), kPage);  // renamed away
}

// A message file counts once its writer has closed it or it was renamed into place.
TEST_F(InotifyWatchTest, AMessageFileCountsOnceItsWriterIsDone) {
  int fd = ::open(dir.file("SEM/NODE5.RA").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(taken(watch), 0u) << "created empty by its writer";
  ASSERT_EQ(::write(fd, "line\r\n", 6), 6);
  EXPECT_EQ(taken(watch), 0u) << "still held by its writer";
  ::close(fd);
  EXPECT_EQ(taken(watch), kInbox);
  dir.write("SEM/temp", "message");
  EXPECT_EQ(taken(watch), 0u);
  ASSERT_EQ(std::rename(dir.file("SEM/temp").c_str(), dir.file("SEM/NODE5.RA").c_str()), 0);
  EXPECT_EQ(taken(watch), kInbox);
}

// Written elsewhere and put in place by a link (link(2)): no writer closes it under the name.
// Beside its writer's own name it has two names, which a reader refuses: it counts once that
// name has gone (here, or in another directory), or at once when it went before the watch looked.
TEST_F(InotifyWatchTest, AMessageFileLinkedInCountsOnceItIsItsOwn) {
  for (const char* temp : {"SEM/temp", "elsewhere"}) {
    SCOPED_TRACE(temp);
    dir.write(temp, "message");
    EXPECT_EQ(taken(watch), 0u);
    ASSERT_EQ(::link(dir.file(temp).c_str(), dir.file("SEM/NODE5.RA").c_str()), 0);
    EXPECT_EQ(taken(watch), 0u) << "two names";
    ASSERT_EQ(::unlink(dir.file(temp).c_str()), 0);
    EXPECT_EQ(taken(watch), kInbox);
    ASSERT_EQ(::unlink(dir.file("SEM/NODE5.RA").c_str()), 0);
    EXPECT_EQ(taken(watch), 0u) << "taken away";
  }
  dir.write("SEM/temp", "message");
  EXPECT_EQ(taken(watch), 0u);
  ASSERT_EQ(::link(dir.file("SEM/temp").c_str(), dir.file("SEM/NODE5.RA").c_str()), 0);
  ASSERT_EQ(::unlink(dir.file("SEM/temp").c_str()), 0);
  EXPECT_EQ(taken(watch), kInbox);
}

// Woken for other nodes' files only, the watch rests a little, out of the poll; what came for
// its own files meanwhile is told when the rest ends, not lost.
TEST_F(InotifyWatchTest, AWakeForOtherFilesRestsAndLosesNothing) {
  dir.write("SEM/NODE6.RA", "x");
  EXPECT_EQ(taken(watch), 0u);
  const int rest = watch.msOfRest();
  EXPECT_LE(rest, InotifyWatch::kRestMs);
  if (rest > 0) {
    EXPECT_EQ(watch.pollFd(), -1);
  }
  dir.write("SEM/NODE5.RA", "message");
  EXPECT_EQ(taken(watch), kInbox);
  EXPECT_EQ(watch.msOfRest(), 0) << "a wake for its own file does not rest";
}

// Appends in place, as a BBS writes its records.
void appendTo(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Whether the watch would wake its waiter now.
bool readable(const InotifyWatch& watch) {
  pollfd p{watch.pollFd(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// A file that is there is watched itself: whatever is done to it is told however it is done
// (written in place, replaced, removed), a file that comes later is watched from then on, and
// the writes and removals of the other files of the directory do not even wake the watch.
TEST(InotifyWatch, AWatchedFileIsToldOfHoweverItChangesAndOthersWakeNobody) {
  TempDir dir;
  dir.write("USERON.BBS", "one");
  dir.write("USERDOES.7", "Reading");
  dir.write("USERDOES.9", "Elsewhere");
  InotifyWatch watch;
  const unsigned kShown = change::kCreated | change::kWritten | change::kMovedIn | change::kRemoved;
  ASSERT_TRUE(watch.watchFiles({{dir.file("USERON.BBS"), kShown, kPage},
                                {dir.file("USERDOES.7"), kShown, kPage},
                                {dir.file("USERDOES.8"), kShown, kPage}}));
  appendTo(dir.file("USERON.BBS"), "two");
  EXPECT_EQ(taken(watch), kPage) << "written in place";
  appendTo(dir.file("USERDOES.9"), "more");
  ASSERT_EQ(std::remove(dir.file("USERDOES.9").c_str()), 0);
  EXPECT_FALSE(readable(watch)) << "another node's file";
  ASSERT_EQ(std::remove(dir.file("USERDOES.7").c_str()), 0);
  EXPECT_EQ(taken(watch), kPage) << "removed";

  dir.write("userdoes.8", "Chatting");
  EXPECT_EQ(taken(watch), kPage) << "created";
  appendTo(dir.file("userdoes.8"), " on");
  EXPECT_EQ(taken(watch), kPage) << "the new file written in place";
  dir.write("temp", "Paging");
  EXPECT_EQ(taken(watch), 0u);
  ASSERT_EQ(std::rename(dir.file("temp").c_str(), dir.file("userdoes.8").c_str()), 0);
  EXPECT_EQ(taken(watch), kPage) << "replaced";
  appendTo(dir.file("userdoes.8"), " again");
  EXPECT_EQ(taken(watch), kPage) << "the file that replaced it written in place";
}

// The listing's files linked into place: told once they are their files' only names, when a
// reader takes them.
TEST(InotifyWatch, ARecordOrActivityFileLinkedInIsToldOnceItIsItsOwn) {
  TempDir dir;
  InotifyWatch watch;
  const unsigned kShown = change::kCreated | change::kWritten | change::kMovedIn | change::kRemoved;
  ASSERT_TRUE(watch.watchFiles({{dir.file("USERON.BBS"), kShown, kPage}, {dir.file("USERDOES.7"), kShown, kPage}}));
  for (const char* name : {"USERON.BBS", "USERDOES.7"}) {
    SCOPED_TRACE(name);
    dir.write("temp", "contents");
    EXPECT_EQ(taken(watch), 0u);
    ASSERT_EQ(::link(dir.file("temp").c_str(), dir.file(name).c_str()), 0);
    EXPECT_EQ(taken(watch), 0u) << "two names";
    ASSERT_EQ(::unlink(dir.file("temp").c_str()), 0);
    EXPECT_EQ(taken(watch), kPage);
    appendTo(dir.file(name), " more");
    EXPECT_EQ(taken(watch), kPage) << "written in place afterwards";
  }
}

TEST_F(InotifyWatchTest, ADirectoryThatGoesAwayTellsOfEverythingInIt) {
  std::filesystem::remove_all(dir.file("SEM"));
  EXPECT_EQ(taken(watch) & kInbox, kInbox);
}

// A directory removed, or renamed away and another made under its name: the watch lets the old
// one go, looks for the name again within kLookAgainMs, tells of its files once one is there
// (what was written before it could be watched), and the next watchFiles watches the new one;
// the old one, wherever it went, tells nothing more.
TEST(InotifyWatch, ADirectoryThatComesBackIsWatchedAgain) {
  for (bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "renamed away" : "removed");
    TempDir dir;
    std::filesystem::create_directory(dir.file("SEM"));
    InotifyWatch watch;
    const std::vector<WatchedFile> files = {{dir.file("SEM/NODE5.RA"), change::kClosed | change::kMovedIn, kInbox},
                                            {dir.file("USERON.BBS"), change::kAny, kPage}};
    ASSERT_TRUE(watch.watchFiles(files));
    EXPECT_EQ(watch.msUntilLook(), -1);
    if (renamed)
      std::filesystem::rename(dir.file("SEM"), dir.file("SEM.OLD"));
    else
      std::filesystem::remove_all(dir.file("SEM"));
    EXPECT_EQ(taken(watch), kInbox);
    EXPECT_TRUE(watch.watchFiles(files)) << "asked again, as the next refresh does: the rest is still watched";
    const int look = watch.msUntilLook();
    EXPECT_GE(look, 0);
    EXPECT_LE(look, InotifyWatch::kLookAgainMs);
    ::poll(nullptr, 0, look);
    EXPECT_EQ(watch.takeChanges(), 0u) << "not there yet";
    std::filesystem::create_directory(dir.file("SEM"));
    ::poll(nullptr, 0, watch.msUntilLook());
    EXPECT_EQ(watch.takeChanges(), kInbox) << "there again: what it holds may be new";
    EXPECT_EQ(watch.msUntilLook(), -1);
    EXPECT_TRUE(watch.watchFiles(files));
    dir.write("SEM/NODE5.RA", "message");
    EXPECT_EQ(taken(watch), kInbox);
    if (renamed) {
      dir.write("SEM.OLD/NODE5.RA", "to the old one");
      EXPECT_EQ(taken(watch), 0u);
    }
  }
}

TEST(InotifyWatch, NothingWatchableIsNoWatch) {
  TempDir dir;
  InotifyWatch watch;
  EXPECT_EQ(watch.pollFd(), -1);
  EXPECT_FALSE(watch.watchFiles({{dir.file("missing/USERON.BBS"), change::kAny, 1}}));
  EXPECT_EQ(watch.pollFd(), -1);
  EXPECT_EQ(watch.takeChanges(), 0u);
  EXPECT_EQ(watch.whyUnwatched(), dir.file("missing") + ": No such file or directory");
  // The same list again is not watched afresh; a list that can be watched is.
  EXPECT_TRUE(watch.watchFiles({{dir.file("USERON.BBS"), change::kAny, 1}}));
  EXPECT_TRUE(watch.watchFiles({{dir.file("USERON.BBS"), change::kAny, 1}}));
  EXPECT_GE(watch.pollFd(), 0);
  EXPECT_EQ(watch.whyUnwatched(), "");
}

// Where inotify cannot be had the watch says why: here the program's limit on open files, which
// a test can lower in a process of its own (the user's limit on instances is the whole machine's).
TEST(InotifyWatch, NoInstanceSaysWhy) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Made and asked once before the limit, so that the sanitizers' own looks at it are done.
    InotifyWatch watch;
    const std::vector<WatchedFile> files = {{dir.file("USERON.BBS"), change::kAny, 1}};
    const bool before = watch.whyUnwatched().empty();
    const int lowest = ::open("/dev/null", O_RDONLY);
    const rlimit none{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    if (!before || lowest < 0 || ::close(lowest) != 0 || ::setrlimit(RLIMIT_NOFILE, &none) != 0) ::_exit(2);
    const bool watched = watch.watchFiles(files);
    ::_exit(!watched && watch.whyUnwatched() == "this program's limit on open files is reached (ulimit -n)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace kivot
