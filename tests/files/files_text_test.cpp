// Text files: line and field input, the whole-file helpers, and their error codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "files/dos_error.h"
#include "files/host_io.h"
#include "files/text_file.h"
#include "tests/files/files_test_support.h"

namespace kivot::files {
namespace {

using testing::dosErrorOf;
using testing::ScopedEnv;
using testing::TempDir;

using Lines = std::vector<std::string>;

Lines allLines(std::string bytes) {
  TextReader reader = TextReader::fromBytes(std::move(bytes));
  Lines lines;
  while (!reader.atEnd()) lines.push_back(reader.readLine());
  EXPECT_EQ(dosErrorOf([&] { reader.readLine(); }), err::kPastEnd);
  return lines;
}

Lines allFields(std::string bytes) {
  TextReader reader = TextReader::fromBytes(std::move(bytes));
  Lines fields;
  for (;;) {
    try {
      fields.push_back(reader.readField());
    } catch (const DosError& e) {
      EXPECT_EQ(e.code(), err::kPastEnd);
      return fields;
    }
  }
}

TEST(FilesTextReader, LinesEndAtCrCrLfOrLoneLfAndTheFileAtCtrlZ) {
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\r\ntwo", {"one", "", "two"}},
      {"one\n\rtwo", {"one", "", "two"}},
      {"one\r\n\r\n", {"one", ""}},
      {"no end", {"no end"}},
      {"kept\x1a\r\nlost\r\n", {"kept"}},
      {"\x1a", {}},
      {"", {}},
      {std::string("nul\0inside\r\n", 12), {std::string("nul\0inside", 10)}},
  };
  for (const Case& c : cases) EXPECT_EQ(allLines(c.bytes), c.lines) << c.bytes;
}

TEST(FilesTextReader, FieldsAsTheNodeLabelFilesHoldThem) {
  struct Case {
    std::string bytes;
    Lines fields;
  } cases[] = {
      {"\"Closed Node\",\"Back at 9, maybe\"\r\n", {"Closed Node", "Back at 9, maybe"}},
      {"Closed,Back Soon\r\n", {"Closed", "Back Soon"}},
      {"  Name One\r\n\r\n   Second Line\r\n", {"Name One", "Second Line"}},
      {"\"quoted\" rest dropped, next", {"quoted", "next"}},
      {"a,,b", {"a", "", "b"}},
      {",x", {"", "x"}},
      {"\"runs to the end", {"runs to the end"}},
      {"\"two\r\nlines\"", {"two\r\nlines"}},
      {"\tlead\t,trail  ", {"lead\t", "trail  "}},
      {"first\x1a,hidden", {"first"}},
      {std::string(100, 'x') + "," + std::string(90, 'y'), {std::string(100, 'x'), std::string(90, 'y')}},
      {"\r\n  \r\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(allFields(c.bytes), c.fields) << c.bytes;
}

TEST(FilesTextReader, BytesComeRawIncludingCtrlZ) {
  TextReader reader = TextReader::fromBytes(std::string("ab\x1a"
                                                        "cd",
                                                        5));
  EXPECT_EQ(reader.readBytes(2), "ab");
  EXPECT_EQ(dosErrorOf([&] { reader.readBytes(4); }), err::kPastEnd);
  EXPECT_EQ(reader.readBytes(3), "\x1a"
                                 "cd");
  EXPECT_EQ(reader.readBytes(0), "");
  EXPECT_EQ(dosErrorOf([&] { reader.readBytes(1); }), err::kPastEnd);
}

TEST(FilesTextReader, OpensFilesThroughDosPaths) {
  TempDir dir;
  dir.write("RA/DORINFO1.DEF", "BBS NAME\r\nSYSOP\r\n");
  ScopedEnv drive("KIVOT_DRIVE_C", dir.path().c_str());
  TextReader reader("c:\\ra\\dorinfo1.def");
  EXPECT_EQ(reader.path(), dir.file("RA/DORINFO1.DEF"));
  EXPECT_EQ(reader.readLine(), "BBS NAME");
  EXPECT_EQ(reader.readLine(), "SYSOP");
  EXPECT_TRUE(reader.atEnd());
}

TEST(FilesTextReader, OpenIfPresentTellsAMissingFileFromAMissingDirectory) {
  TempDir dir;
  dir.mkdir("ADIR");
  EXPECT_FALSE(TextReader::openIfPresent(dir.file("USERDOES.3")).has_value());
  EXPECT_EQ(dosErrorOf([&] { TextReader::openIfPresent(dir.file("NODIR/USERDOES.3")); }), err::kPathNotFound);
  // A name that is no regular file reads as no file; where the file must be there, it is refused.
  // Neither a FIFO without a writer nor an endless device may hold the reader up.
  EXPECT_FALSE(TextReader::openIfPresent(dir.file("ADIR")).has_value());
  EXPECT_EQ(dosErrorOf([&] { TextReader r(dir.file("ADIR")); }), err::kPathFileAccess);
  ASSERT_EQ(mkfifo(dir.file("OTHER.1").c_str(), 0600), 0);
  EXPECT_FALSE(TextReader::openIfPresent(dir.file("OTHER.1")).has_value());
  EXPECT_EQ(dosErrorOf([&] { TextReader r(dir.file("OTHER.1")); }), err::kPathFileAccess);
  EXPECT_EQ(dosErrorOf([&] { TextReader r("/dev/zero"); }), err::kPathFileAccess);
  EXPECT_EQ(dosErrorOf([&] { TextReader r("/dev/zero", Links::Follow); }), err::kPathFileAccess);
  EXPECT_EQ(dosErrorOf([&] { TextReader r(dir.file("USERDOES.3")); }), err::kFileNotFound);
}

// A read stops at the size fstat gave after the open; a file that has grown past it since, or
// shrunk below it, is still read to its end.
TEST(FilesTextReader, AReadTakesTheSizeAtTheOpenOnlyWhereTheFileEndsThere) {
  TempDir dir;
  dir.write("USERDOES.1", "Reading Mail\r\n");  // 14 bytes
  for (off_t knownSize : {off_t{-1}, off_t{0}, off_t{5}, off_t{14}, off_t{40}}) {
    ScopedFd fd(openRetrying(dir.file("USERDOES.1"), O_RDONLY));
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(readToEnd(fd.get(), dir.file("USERDOES.1"), knownSize), "Reading Mail\r\n") << knownSize;
    std::uint8_t bytes[32];
    EXPECT_EQ(readAt(fd.get(), bytes, sizeof bytes, 2, dir.file("USERDOES.1"), knownSize), 12u) << knownSize;
  }
}

// The beginning of a file and its owner, whatever its size: a sparse file of a gigabyte costs a
// few bytes to read; a name that is no regular file reads as no file.
TEST(FilesTextReader, TheStartOfAFileIsReadUpToItsLimit) {
  TempDir dir;
  dir.write("OWNER.1", "0 0 0 Ann\r\n");
  {
    std::ofstream sparse(dir.file("OWNER.2"));
    sparse.seekp((std::int64_t{1} << 30) - 1);
    sparse.put('x');
  }
  ASSERT_EQ(mkfifo(dir.file("OWNER.3").c_str(), 0600), 0);
  auto small = readStartIfPresent(FileAt(dir.file("OWNER.1")), 16);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->bytes, "0 0 0 Ann\r\n");
  EXPECT_TRUE(small->whole);
  EXPECT_EQ(small->owner, ::geteuid());
  auto exact = readStartIfPresent(FileAt(dir.file("OWNER.1")), 11);
  ASSERT_TRUE(exact);
  EXPECT_TRUE(exact->whole) << "a file of the limit's size ends within it";
  auto large = readStartIfPresent(FileAt(dir.file("OWNER.2")), 16);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->bytes, std::string(16, '\0'));
  EXPECT_FALSE(large->whole);
  EXPECT_FALSE(readStartIfPresent(FileAt(dir.file("OWNER.3")), 16));
  EXPECT_FALSE(readStartIfPresent(FileAt(dir.file("OWNER.4")), 16));
  EXPECT_EQ(dosErrorOf([&] { readStartIfPresent(FileAt(dir.file("NODIR/OWNER.1")), 16); }), err::kPathNotFound);
}

TEST(FilesTextReader, FirstLineIfPresent) {
  TempDir dir;
  dir.write("USERDOES.1", "Reading Mail\r\nsecond\r\n");
  dir.write("USERDOES.2", "");
  EXPECT_EQ(readFirstLineIfPresent(dir.file("USERDOES.1")), "Reading Mail");
  EXPECT_EQ(dosErrorOf([&] { readFirstLineIfPresent(dir.file("USERDOES.2")); }), err::kPastEnd);
  EXPECT_EQ(readFirstLineIfPresent(dir.file("USERDOES.3")), std::nullopt);
}

TEST(FilesTextWriters, LineFileReplacesTheFileMatchedIgnoringCase) {
  TempDir dir;
  dir.write("RA/USERDOES.4", "old text that is longer\r\n");
  ScopedEnv drive("KIVOT_DRIVE_C", dir.path().c_str());
  writeLineFile("C:\\ra\\userdoes.4", "Sending Online Message To Bob");
  EXPECT_EQ(dir.read("RA/USERDOES.4"), "Sending Online Message To Bob\r\n");
  writeLineFile("C:\\ra\\UserDoes.5", "");
  EXPECT_EQ(dir.read("RA/UserDoes.5"), "\r\n");  // a new file keeps the name as written
}

TEST(FilesTextWriters, AppendCreatesThenAddsAndDeleteRemoves) {
  TempDir dir;
  appendToFile(dir.file("NODE5.RA"), "first\r\n");
  appendToFile(dir.file("NODE5.RA"), "second\r\n");
  EXPECT_EQ(dir.read("NODE5.RA"), "first\r\nsecond\r\n");
  deleteFile(dir.file("node5.ra"));
  EXPECT_FALSE(dir.exists("NODE5.RA"));
  EXPECT_EQ(dosErrorOf([&] { deleteFile(dir.file("NODE5.RA")); }), err::kFileNotFound);
  EXPECT_EQ(dosErrorOf([&] { deleteFile(dir.file("NODIR/NODE5.RA")); }), err::kPathNotFound);
}

TEST(FilesTextWriters, DeleteIfPresentTellsWhetherThereWasAFile) {
  TempDir dir;
  dir.write("userdoes.3", "x\r\n");
  dir.mkdir("ADIR");
  EXPECT_TRUE(deleteIfPresent(dir.file("USERDOES.3")));
  EXPECT_FALSE(dir.exists("userdoes.3"));
  EXPECT_FALSE(deleteIfPresent(dir.file("USERDOES.3")));
  EXPECT_EQ(dosErrorOf([&] { deleteIfPresent(dir.file("NODIR/USERDOES.3")); }), err::kPathNotFound);
  EXPECT_EQ(dosErrorOf([&] { deleteIfPresent(dir.file("ADIR")); }), err::kPathFileAccess);
}

TEST(FilesTextWriters, FailuresCarryTheirCodesAndNameTheFile) {
  TempDir dir;
  dir.mkdir("ADIR");
  EXPECT_EQ(dosErrorOf([&] { appendToFile("/dev/full", "x"); }), err::kPathFileAccess);  // a device
  EXPECT_EQ(dosErrorOf([&] { writeLineFile(dir.file("NODIR/USERDOES.1"), "x"); }), err::kPathNotFound);
  EXPECT_EQ(dosErrorOf([&] { writeLineFile(dir.file("ADIR"), "x"); }), err::kPathFileAccess);
  EXPECT_EQ(dosErrorOf([&] { deleteFile(dir.file("ADIR")); }), err::kPathFileAccess);
  try {
    appendToFile(dir.file("NODIR/NODE1.RA"), "x");
    ADD_FAILURE() << "no error";
  } catch (const DosError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Path not found: open " + dir.file("NODIR/NODE1.RA") + ": No such file or directory");
  }
}

TEST(FilesErrors, ErrnoTable) {
  struct Case {
    int errnum;
    bool directoryExists;
    int code;
  } cases[] = {
      {ENOENT, true, 53}, {ENOENT, false, 76},      {ENOTDIR, false, 76}, {EACCES, true, 70}, {EPERM, true, 70},
      {EROFS, true, 70},  {ENOSPC, true, 61},       {EDQUOT, true, 61},   {EIO, true, 57},    {EMFILE, true, 67},
      {ENFILE, true, 67}, {ENAMETOOLONG, true, 64}, {EISDIR, true, 75},   {EINVAL, true, 75}, {ETXTBSY, true, 75},
  };
  for (const Case& c : cases) EXPECT_EQ(errorCodeFromErrno(c.errnum, c.directoryExists), c.code) << c.errnum;
  EXPECT_EQ(errorText(err::kFileNotFound), "File not found");
  EXPECT_EQ(errorText(err::kPastEnd), "Input past end of file");
  EXPECT_EQ(errorText(99), "Error 99");
}

}  // namespace
}  // namespace kivot::files
