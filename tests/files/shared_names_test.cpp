// The rule for names in directories other users may write: nothing is written or read through a
// link, a pipe, a directory or a second name of another file; files replaced whole are replaced
// atomically; names set aside never run out and never pile up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/record_file.h"
#include "files/set_aside.h"
#include "files/text_file.h"
#include "tests/files/files_test_support.h"
#include "tests/support/small_disk.h"

namespace kivot::files {
namespace {

using testing::dosErrorOf;
using testing::TempDir;

constexpr std::string_view kVictim = "the victim's own bytes\n";

// A name planted where a program's file goes, pointing at (or being a second name of) a file
// that must never change.
struct Plant {
  const char* what;  // as the refusal names it
  std::function<void(const TempDir&, const std::string& name)> make;
};

const Plant kPlants[] = {
    {"a symbolic link",
     [](const TempDir& d, const std::string& n) { std::filesystem::create_symlink(d.file("victim"), d.file(n)); }},
    {"a symbolic link",
     [](const TempDir& d, const std::string& n) { std::filesystem::create_symlink(d.file("absent"), d.file(n)); }},
    {"a named pipe", [](const TempDir& d, const std::string& n) { ASSERT_EQ(::mkfifo(d.file(n).c_str(), 0666), 0); }},
    {"a directory", [](const TempDir& d, const std::string& n) { d.mkdir(n); }},
    {"a file with 2 names (a hard link)",
     [](const TempDir& d, const std::string& n) { std::filesystem::create_hard_link(d.file("victim"), d.file(n)); }},
};

struct Writer {
  const char* name;
  std::function<void(const std::string& path)> write;
};

const Writer kWriters[] = {
    {"append", [](const std::string& p) { appendToFile(p, "touch /tmp/x\r\n"); }},
    {"line file", [](const std::string& p) { writeLineFile(p, "owned"); }},
    {"whole file", [](const std::string& p) { writeWholeFile(p, "owned"); }},
    {"record", [](const std::string& p) { RecordFile(p, 4).write(1, std::vector<std::uint8_t>(4, 'x')); }},
    {"existing record",
     [](const std::string& p) {
       RecordFile(p, 4, RecordFile::Open::Existing).write(1, std::vector<std::uint8_t>(4, 'x'));
     }},
};

TEST(SharedNames, NoWriterWritesThroughAPlantedName) {
  for (const Plant& plant : kPlants) {
    for (const Writer& writer : kWriters) {
      TempDir dir;
      dir.write("victim", kVictim);
      plant.make(dir, "NODE2.RA");
      try {
        writer.write(dir.file("NODE2.RA"));
        ADD_FAILURE() << writer.name << " wrote through " << plant.what;
      } catch (const DosError& e) {
        EXPECT_EQ(e.code(), err::kPathFileAccess) << writer.name << ", " << plant.what;
        EXPECT_NE(std::string(e.what()).find(dir.file("NODE2.RA") + ": refused: it is " + plant.what),
                  std::string::npos)
            << e.what();
      }
      EXPECT_EQ(dir.read("victim"), kVictim) << writer.name << ", " << plant.what;
      EXPECT_FALSE(dir.exists("absent")) << writer.name << " created a link's target";
      EXPECT_TRUE(std::filesystem::symlink_status(dir.file("NODE2.RA")).type() != std::filesystem::file_type::not_found)
          << "the planted name stays for the SysOp to see";
    }
  }
}

TEST(SharedNames, APlantedNameReadsAsNoFileAndAFileThatMustBeThereIsRefused) {
  for (const Plant& plant : kPlants) {
    TempDir dir;
    dir.write("victim", kVictim);
    plant.make(dir, "USERDOES.2");
    EXPECT_FALSE(TextReader::openIfPresent(dir.file("USERDOES.2")).has_value()) << plant.what;
    EXPECT_EQ(dosErrorOf([&] { TextReader r(dir.file("USERDOES.2")); }), err::kPathFileAccess) << plant.what;
    EXPECT_EQ(dosErrorOf([&] { RecordFile(dir.file("USERDOES.2"), 4).read(1); }), err::kPathFileAccess) << plant.what;
  }
  // The same for a name opened from its directory held open (a reader of every node's files).
  for (const Plant& plant : kPlants) {
    TempDir dir;
    dir.write("victim", kVictim);
    plant.make(dir, "OWNER.2");
    const DirectoryNames names(dir.path());
    const std::optional<FileAt> owner = names.fileAt("OWNER.2");
    ASSERT_TRUE(owner) << plant.what;
    EXPECT_FALSE(TextReader::openIfPresent(*owner).has_value()) << plant.what;
    EXPECT_FALSE(readStartIfPresent(*owner, 16).has_value()) << plant.what;
    EXPECT_EQ(dosErrorOf([&] { RecordFile(*owner, 4).read(1); }), err::kPathFileAccess) << plant.what;
    EXPECT_EQ(dir.read("victim"), kVictim) << plant.what;
  }
  // A file the user names on a command line is read as named.
  TempDir dir;
  dir.write("victim", kVictim);
  std::filesystem::create_symlink(dir.file("victim"), dir.file("named"));
  EXPECT_EQ(TextReader(dir.file("named"), Links::Follow).bytes(), kVictim);
}

TEST(SharedNames, AReplacedFileKeepsItsPermissionsAndLeavesNoOtherName) {
  TempDir dir;
  dir.write("KIVOT.CFG", "old");
  ASSERT_EQ(::chmod(dir.file("KIVOT.CFG").c_str(), 0640), 0);
  writeWholeFile(dir.file("kivot.cfg"), "new bytes");  // the name as it is there, matched ignoring case
  EXPECT_EQ(dir.read("KIVOT.CFG"), "new bytes");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("KIVOT.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  writeLineFile(dir.file("USERDOES.2"), "new");  // a new name: the file comes whole, nothing beside it
  EXPECT_EQ(dir.read("USERDOES.2"), "new\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  ASSERT_EQ(::chmod(dir.file("KIVOT.CFG").c_str(), 0444), 0);
  int result = testing::runUnprivileged([&] {
    if (::geteuid() == 0) return 0;  // root may write any file
    return dosErrorOf([&] { writeWholeFile(dir.file("KIVOT.CFG"), "x"); }) == err::kPermissionDenied ? 0 : 1;
  });
  EXPECT_EQ(result, 0) << "a read-only file was replaced";
  EXPECT_EQ(dir.read("KIVOT.CFG"), "new bytes");
}

// On a full disk every way of writing fails with "disk full" and loses nothing: a file replaced
// whole is still the old one, and no temporary name is left.
TEST(SharedNames, AFullDiskLeavesTheOldFileAsItWas) {
  TempDir dir;
  dir.mkdir("DISK");
  const std::string old(3000, 'o');
  int result = testing::runOnSmallDisk(dir.file("DISK"), 64 * 1024, [&] {
    std::string header = dir.file("DISK/HEADER.ANS");
    writeWholeFile(header, old);
    testing::fillDisk(dir.file("DISK"));
    int failures = 0;
    auto expectFull = [&](const std::function<void()>& write) {
      if (dosErrorOf(write) != err::kDiskFull) ++failures;
    };
    expectFull([&] { writeWholeFile(header, std::string(8192, 'n')); });
    expectFull([&] { writeLineFile(header, std::string(8192, 'n')); });
    expectFull([&] { writeLineFile(dir.file("DISK/USERDOES.3"), std::string(8192, 'n')); });
    expectFull([&] { appendToFile(dir.file("DISK/NODE1.RA"), std::string(8192, 'n')); });
    if (TextReader(header).bytes() != old) failures += 10;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("DISK"))) {
      std::string name = entry.path().filename().string();
      if (name != "HEADER.ANS" && name != "filler" && name != "NODE1.RA") failures += 100;
    }
    return failures;
  });
  if (result == testing::kNoSmallDisk) GTEST_SKIP() << "no private tmpfs can be mounted here (needs root)";
  EXPECT_EQ(result, 0) << "1s: writes that did not fail with 61; 10s: old file changed; 100s: names left";
}

TEST(SharedNames, NamesSetAsideNeverRunOutAndOnlyTheNewestStay) {
  TempDir dir;
  std::string prefix = dir.file("NODE1.RA.ASIDE");
  for (int k = 1; k <= 999; ++k) std::filesystem::create_symlink("victim", prefix + std::to_string(k));
  dir.write("NODE1.RA.ASIDE1000", "a message put there by hand");  // never removed
  dir.write("NODE1.RA.ASIDE1001/inside", "x");                     // a directory with something in it
  std::filesystem::create_symlink("victim", dir.file("NODE1.RA.CLAIMED"));

  auto aside = setAside(dir.file("NODE1.RA.CLAIMED"), prefix, 8);
  ASSERT_TRUE(aside.has_value());
  EXPECT_EQ(*aside, prefix + "1002");
  EXPECT_TRUE(std::filesystem::is_symlink(*aside));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("NODE1.RA.CLAIMED")));
  long left = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  EXPECT_LE(left, 8 + 2);
  EXPECT_TRUE(dir.exists("NODE1.RA.ASIDE1000"));
  EXPECT_TRUE(dir.exists("NODE1.RA.ASIDE1001/inside"));

  EXPECT_EQ(setAside(dir.file("NODE1.RA.CLAIMED"), prefix, 8), std::nullopt);  // gone meanwhile
}

// What someone put under a set-aside name by hand stays however old it is: a regular file and a
// directory with something in it, set aside before all the others, are past the newest eight
// when the next name is set aside, and are still there; the old links are gone.
TEST(SharedNames, OldSetAsideFilesAndFullDirectoriesAreKept) {
  TempDir dir;
  std::string prefix = dir.file("NODE1.RA.ASIDE");
  dir.write("NODE1.RA.ASIDE1", "a message put there by hand");
  dir.write("NODE1.RA.ASIDE2/inside", "x");
  dir.write("NODE1.RA.ASIDE3", "");  // an empty file holds nothing, but is a file all the same
  for (int k = 4; k <= 20; ++k) std::filesystem::create_symlink("victim", prefix + std::to_string(k));
  std::filesystem::create_symlink("victim", dir.file("NODE1.RA.CLAIMED"));

  ASSERT_EQ(setAside(dir.file("NODE1.RA.CLAIMED"), prefix, 8), prefix + "21");
  EXPECT_EQ(dir.read("NODE1.RA.ASIDE1"), "a message put there by hand");
  EXPECT_EQ(dir.read("NODE1.RA.ASIDE2/inside"), "x");
  EXPECT_TRUE(dir.exists("NODE1.RA.ASIDE3"));
  EXPECT_FALSE(std::filesystem::is_symlink(prefix + "4")) << "an old link goes";
  long left = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  EXPECT_EQ(left, 8 + 3);
}

}  // namespace
}  // namespace kivot::files
