// A piece added to a file others add to and take away: put in place whole when the name is free,
// appended under a lock when it is not, tried again for what a file system answers for a moment,
// and failed (nothing written) when that lasts; never a part, never twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/whole_append.h"
#include "tests/files/files_test_support.h"

namespace kivot::files {
namespace {

using kivot::testing::TempDir;

constexpr std::string_view kPiece = "\x0b]497 Ann \x0b]496 3:\r\nHello\r\n\r\n\x0b]258\x01\r\n";

std::vector<std::string> namesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A write lock of another writer (another open file description) on the whole file.
struct HeldLock {
  explicit HeldLock(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldLock() { release(); }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd;
  bool held = false;
};

// Waits that cost no time, and what the test does at the first of them.
DeliveryPatience patienceWith(std::function<void()> atFirstWait, int* waits) {
  DeliveryPatience patience;
  patience.totalMs = 300;
  patience.pause = [atFirstWait = std::move(atFirstWait), waits](int) {
    if ((*waits)++ == 0 && atFirstWait) atFirstWait();
  };
  return patience;
}

// Whether a watch of the directory was told of NODE3.RA renamed into place or closed by a writer,
// what the node's door waits for (a file linked in alone is told only as created).
bool toldAsDone(int watch) {
  alignas(inotify_event) char buffer[4096];
  const ssize_t n = ::read(watch, buffer, sizeof buffer);
  for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
    inotify_event event;
    std::memcpy(&event, buffer + at, sizeof event);
    const std::string name(buffer + at + sizeof event, ::strnlen(buffer + at + sizeof event, event.len));
    at += static_cast<ssize_t>(sizeof event + event.len);
    if (name == "NODE3.RA" && (event.mask & (IN_MOVED_TO | IN_CLOSE_WRITE))) return true;
  }
  return false;
}

// What went wrong, or empty: whole into a free name, appended behind what is there, and no
// temporary name left behind either way.
std::string placesAndAppends() {
  TempDir dir;
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    return "no inotify";
  appendWhole(dir.file("NODE3.RA"), kPiece);
  const bool told = toldAsDone(watch);
  ::close(watch);
  if (!told) return "a door's watch was not told";
  if (dir.read("NODE3.RA") != kPiece) return "not put in place whole";
  appendWhole(dir.file("NODE3.RA"), "second\r\n");
  if (dir.read("NODE3.RA") != std::string(kPiece) + "second\r\n") return "not appended behind the first";
  if (namesIn(dir) != std::vector<std::string>{"NODE3.RA"}) return "a temporary name was left";
  return {};
}

TEST(WholeAppend, PutInPlaceWholeOrAppendedBehind) { EXPECT_EQ(placesAndAppends(), ""); }

TEST(WholeAppend, TheSameWhereTheFileSystemCannotRenameWithoutReplacing) {
  const int result = kivot::testing::runInChild(
      [] {
        const std::string problem = placesAndAppends();
        if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
        return problem.empty() ? 0 : 1;
      },
      [] {
        kivot::testing::refuseRenameWithFlags();
        return 0;
      });
  EXPECT_EQ(result, 0);
}

TEST(WholeAppend, WaitsForAnotherWritersLock) {
  TempDir dir;
  dir.write("NODE3.RA", "first\r\n");
  HeldLock other(dir.file("NODE3.RA"));
  ASSERT_TRUE(other.held);
  int waits = 0;
  appendWhole(dir.file("NODE3.RA"), kPiece, patienceWith([&] { other.release(); }, &waits));
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(dir.read("NODE3.RA"), "first\r\n" + std::string(kPiece));
}

TEST(WholeAppend, AFileTakenAwayWhileWaitingGetsTheMessageWholeUnderItsName) {
  TempDir dir;
  dir.write("NODE3.RA", "first\r\n");
  HeldLock other(dir.file("NODE3.RA"));
  int waits = 0;
  // The reader claims the file while this writer waits for the lock: the claimed file gets nothing.
  appendWhole(dir.file("NODE3.RA"), kPiece,
              patienceWith(
                  [&] {
                    std::filesystem::rename(dir.file("NODE3.RA"), dir.file("NODE3.RA.CLAIMED"));
                    other.release();
                  },
                  &waits));
  EXPECT_EQ(dir.read("NODE3.RA.CLAIMED"), "first\r\n");
  EXPECT_EQ(dir.read("NODE3.RA"), kPiece);
}

TEST(WholeAppend, ANameOfTwoLinksForAMomentIsWaitedFor) {
  TempDir dir;
  dir.write("NODE3.RA", "first\r\n");
  std::filesystem::create_hard_link(dir.file("NODE3.RA"), dir.file("NODE3.RA.CLAIMED"));
  int waits = 0;
  // A claim by a link and an unlink, half done: the old name goes next.
  appendWhole(dir.file("NODE3.RA"), kPiece,
              patienceWith([&] { std::filesystem::remove(dir.file("NODE3.RA")); }, &waits));
  EXPECT_EQ(dir.read("NODE3.RA.CLAIMED"), "first\r\n");
  EXPECT_EQ(dir.read("NODE3.RA"), kPiece);
}

// What does not pass fails the piece, and nothing of it is written anywhere.
TEST(WholeAppend, WhatLastsFailsThePieceAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> setUp;
  };
  std::optional<HeldLock> lock;
  const Case cases[] = {
      {"a lock held throughout", [&](const TempDir& dir) { lock.emplace(dir.file("NODE3.RA")); }},
      {"a second name throughout",
       [](const TempDir& dir) { std::filesystem::create_hard_link(dir.file("NODE3.RA"), dir.file("OTHER")); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("NODE3.RA", "first\r\n");
    c.setUp(dir);
    const std::vector<std::string> before = namesIn(dir);
    int waits = 0;
    try {
      appendWhole(dir.file("NODE3.RA"), kPiece, patienceWith({}, &waits));
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const DeliveryFailed& failed) {
      EXPECT_NE(std::string(failed.what()).find(dir.file("NODE3.RA")), std::string::npos) << failed.what();
    }
    EXPECT_GT(waits, 2) << c.what << ": tried again for a while";
    EXPECT_EQ(dir.read("NODE3.RA"), "first\r\n") << c.what;
    EXPECT_EQ(namesIn(dir), before) << c.what;
    lock.reset();
  }
}

// A name that is no file of its own is refused as by every writer, not retried; a directory that
// is not there is the error it always was.
TEST(WholeAppend, RefusedNamesAndMissingDirectoriesAreErrorsAsEver) {
  TempDir dir;
  dir.write("target", "keep");
  std::filesystem::create_symlink(dir.file("target"), dir.file("NODE3.RA"));
  int waits = 0;
  EXPECT_EQ(kivot::testing::dosErrorOf([&] { appendWhole(dir.file("NODE3.RA"), kPiece, patienceWith({}, &waits)); }),
            err::kPathFileAccess);
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(dir.read("target"), "keep");
  EXPECT_EQ(kivot::testing::dosErrorOf([&] { appendWhole(dir.file("SEM/NODE3.RA"), kPiece); }), err::kPathNotFound);
}

TEST(FileSystemKind, KnownMagicsAndTheRest) {
  struct Case {
    std::int64_t magic;
    FileSystemKind kind;
    const char* name;
  };
  const Case cases[] = {
      {0xEF53, FileSystemKind::Local, "ext4"},
      {0x01021994, FileSystemKind::Local, "tmpfs"},
      {0x6969, FileSystemKind::Nfs, "nfs"},
      {0xFF534D42, FileSystemKind::Smb, "cifs"},
      {0xFE534D42, FileSystemKind::Smb, "smb2"},
      {0x65735546, FileSystemKind::Fuse, "fuse"},
      {0x01021997, FileSystemKind::Network, "9p"},
      {0x12345678, FileSystemKind::Local, "0x12345678"},
      // f_type of a signed long carries the magic in its low 32 bits.
      {static_cast<std::int32_t>(0xFF534D42), FileSystemKind::Smb, "cifs"},
  };
  for (const Case& c : cases) {
    const FileSystem fs = fileSystemOfMagic(c.magic);
    EXPECT_EQ(fs.kind, c.kind) << c.name;
    EXPECT_EQ(fs.name, c.name);
    EXPECT_EQ(fs.shared(), c.kind != FileSystemKind::Local) << c.name;
  }
}

TEST(FileSystemKind, FoundForADirectoryByItsDosPath) {
  TempDir dir;
  dir.mkdir("Sem");
  const auto fs = fileSystemOf(dir.path() + "\\SEM\\");
  ASSERT_TRUE(fs);
  EXPECT_FALSE(fs->name.empty());
  EXPECT_FALSE(fileSystemOf(dir.path() + "/missing/"));
  const auto shm = fileSystemOf("/dev/shm");
  if (shm) {
    EXPECT_EQ(shm->name, "tmpfs");
  }
}

}  // namespace
}  // namespace kivot::files
