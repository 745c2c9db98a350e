// Record files: numbering from 1, zeros past the end, creation, refusals and concurrent use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <vector>

#include "files/dos_error.h"
#include "files/record_file.h"
#include "tests/files/files_test_support.h"

namespace kivot::files {
namespace {

using testing::dosErrorOf;
using testing::TempDir;

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(FilesRecordFile, CreatesAMissingFileAndReadsZerosPastTheEnd) {
  TempDir dir;
  RecordFile file(dir.file("NEW.DAT"), 4);
  EXPECT_TRUE(dir.exists("NEW.DAT"));
  EXPECT_EQ(file.read(3), Bytes(4, 0));
  file.close();
  EXPECT_EQ(dir.read("NEW.DAT"), "");
}

TEST(FilesRecordFile, RecordsCountFromOneAndAPartialRecordEndsInZeros) {
  TempDir dir;
  dir.write("R.DAT", "abcdef");  // one and a half records of 4
  RecordFile file(dir.file("R.DAT"), 4);
  EXPECT_EQ(file.read(1), bytesOf("abcd"));
  EXPECT_EQ(file.read(2), (Bytes{'e', 'f', 0, 0}));
  file.write(4, bytesOf("WXYZ"));
  EXPECT_EQ(file.read(3), Bytes(4, 0));  // the gap reads as zeros
  file.close();
  EXPECT_EQ(dir.read("R.DAT"), std::string("abcdef\0\0\0\0\0\0WXYZ", 16));
}

// Several records read at once are the records read one by one, side by side.
TEST(FilesRecordFile, ARunOfRecordsReadsAsItsRecordsOneAfterAnother) {
  TempDir dir;
  dir.write("R.DAT", "abcdef");
  RecordFile file(dir.file("R.DAT"), 4);
  struct Case {
    long first, count;
    Bytes bytes;
  } cases[] = {
      {1, 3, {'a', 'b', 'c', 'd', 'e', 'f', 0, 0, 0, 0, 0, 0}},
      {2, 1, {'e', 'f', 0, 0}},
      {5, 2, Bytes(8, 0)},
      {1, 0, {}},
      {std::numeric_limits<long>::max() / 2, 2, Bytes(8, 0)},  // beyond any file the host holds
  };
  for (const Case& c : cases) EXPECT_EQ(file.read(c.first, c.count), c.bytes) << c.first << " " << c.count;
  EXPECT_EQ(dosErrorOf([&] { file.read(0, 2); }), err::kBadRecordNumber);
}

TEST(FilesRecordFile, CountsItsRecordsAPartialOneIncluded) {
  TempDir dir;
  struct Case {
    std::size_t bytes;
    long records;
  } cases[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {12, 3}};
  for (const Case& c : cases) {
    dir.write("C.DAT", std::string(c.bytes, 'x'));
    RecordFile file(dir.file("C.DAT"), 4);
    EXPECT_EQ(file.recordCount(), c.records) << c.bytes;
  }
  RecordFile file(dir.file("C.DAT"), 4);
  file.write(7, bytesOf("abcd"));
  EXPECT_EQ(file.recordCount(), 7);
}

TEST(FilesRecordFile, RefusesRecordNumbersBelowOne) {
  TempDir dir;
  RecordFile file(dir.file("R.DAT"), 4);
  for (long record : {0L, -1L, -70000L}) {
    EXPECT_EQ(dosErrorOf([&] { file.read(record); }), err::kBadRecordNumber) << record;
    EXPECT_EQ(dosErrorOf([&] { file.write(record, bytesOf("abcd")); }), err::kBadRecordNumber) << record;
  }
  EXPECT_EQ(file.read(0x7FFFFFFFL), Bytes(4, 0));  // far past the end is still just the end
}

TEST(FilesRecordFile, ExistingModeNeverCreates) {
  TempDir dir;
  EXPECT_EQ(dosErrorOf([&] { RecordFile f(dir.file("GONE.CFG"), 913, RecordFile::Open::Existing); }),
            err::kFileNotFound);
  EXPECT_FALSE(dir.exists("GONE.CFG"));
  EXPECT_EQ(dosErrorOf([&] { RecordFile f(dir.file("NODIR/GONE.CFG"), 913, RecordFile::Open::Existing); }),
            err::kPathNotFound);
}

TEST(FilesRecordFile, OpenFailuresCarryTheirCodes) {
  TempDir dir;
  dir.write("PLAIN", "x");
  dir.mkdir("ADIR");
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {dir.file("NODIR/USERON.BBS"), err::kPathNotFound},
      {dir.file("PLAIN/USERON.BBS"), err::kPathNotFound},  // a file where a directory should be
      {dir.file("ADIR"), err::kPathFileAccess},
      {dir.file(std::string(300, 'N')), err::kBadFileName},
      {"", err::kBadFileName},
  };
  for (const Case& c : cases) EXPECT_EQ(dosErrorOf([&] { RecordFile f(c.path, 214); }), c.code) << c.path;
}

TEST(FilesRecordFile, AFileThatMayNotBeWrittenReadsButRefusesWrites) {
  TempDir dir;
  dir.write("RO.BBS", "abcd");
  ::chmod(dir.file("RO.BBS").c_str(), 0444);
  dir.mkdir("LOCKED");
  ::chmod(dir.file("LOCKED").c_str(), 0555);
  int result = testing::runUnprivileged([&] {
    RecordFile file(dir.file("RO.BBS"), 4);
    if (file.read(1) != bytesOf("abcd")) return 1;
    if (dosErrorOf([&] { file.write(1, bytesOf("wxyz")); }) != err::kPermissionDenied) return 2;
    if (dosErrorOf([&] { RecordFile f(dir.file("LOCKED/NEW.BBS"), 4); }) != err::kPermissionDenied) return 3;
    return 0;
  });
  if (result == testing::kCannotDropRoot) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dir.read("RO.BBS"), "abcd");
}

// Another process rewrites the file the whole time (as RemoteAccess does, holding it open); the
// reader opens, reads and closes again and again. Neither ever waits for the other.
TEST(FilesRecordFile, ReadersAndAWriterNeverBlockEachOther) {
  TempDir dir;
  const std::string path = dir.file("USERON.BBS");
  constexpr int kRounds = 2000;
  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int status = 0;
    try {
      RecordFile held(path, 214);
      for (int round = 0; round < kRounds; ++round) {
        Bytes record(214, static_cast<std::uint8_t>('A' + round % 26));
        for (long r = 1; r <= 5; ++r) held.write(r, record);
        RecordFile(path, 214).write(1 + round % 5, record);  // and a second writer that comes and goes
      }
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  int reads = 0;
  for (int round = 0; round < kRounds; ++round) {
    RecordFile file(path, 214);
    for (long r = 1; r <= 5; ++r) reads += file.read(r).size() == 214;
    file.close();
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(reads, kRounds * 5);
}

}  // namespace
}  // namespace kivot::files
