// KIVOT.CFG: every field at its offset, the defaults, and load/store keeping what no field names.
#include <gtest/gtest.h>

#include <cstring>

#include "files/dos_error.h"
#include "formats/config_record.h"
#include "tests/files/files_test_support.h"

namespace kivot {
namespace {

using testing::dosErrorOf;
using testing::TempDir;

using Record = std::array<std::uint8_t, ConfigRecord::kSize>;

void place(Record& r, std::size_t offset, std::string_view bytes) {
  std::memcpy(&r[offset], bytes.data(), bytes.size());
}

// Bytes placed by hand at the offsets of the file format, with junk behind every counted length.
Record handMadeRecord() {
  Record r;
  r.fill(0xA5);
  place(r, 0,
        "\x05"
        "SysOpJUNK");
  place(r, 36,
        "\x08"
        "Kivot BBxxxx");
  place(r, 67,
        "\x07"
        "C:\\SEM\\---");
  r[128] = 12;
  for (std::size_t i = 0; i < 11; ++i) r[129 + i] = static_cast<std::uint8_t>(0x10 + i);
  for (std::size_t k = 0; k < 8; ++k) {
    std::size_t at = 140 + 71 * k;
    r[at] = static_cast<std::uint8_t>(k + 1);
    std::memset(&r[at + 1], 'a' + static_cast<int>(k), 70);
  }
  r[637] = 200;  // status text 8: length above the width gives the whole area
  r[708] = 9;
  for (std::size_t i = 709; i < 913; ++i) r[i] = static_cast<std::uint8_t>(i * 7);
  return r;
}

TEST(ConfigRecord, DecodesEveryFieldAtItsOffset) {
  ConfigRecord config;
  config.bytes() = handMadeRecord();
  EXPECT_EQ(config.sysopName(), "SysOp");
  EXPECT_EQ(config.bbsName(), "Kivot BB");
  EXPECT_EQ(config.semaphorePath(), "C:\\SEM\\");
  EXPECT_EQ(config.nodeCount(), 12);
  const ConfigColour order[] = {ConfigColour::Line,     ConfigColour::Name,   ConfigColour::Baud,
                                ConfigColour::Location, ConfigColour::Status, ConfigColour::Prompt,
                                ConfigColour::Hotkey,   ConfigColour::Number, ConfigColour::Colon,
                                ConfigColour::PageText, ConfigColour::Header};
  for (int i = 0; i < kConfigColourCount; ++i) EXPECT_EQ(config.colour(order[i]), 0x10 + i) << i;
  EXPECT_EQ(config.colourPair(ConfigColour::Header), (ColourPair{10, 1}));
  for (int k = 1; k <= 7; ++k)
    EXPECT_EQ(config.statusText(k), std::string(static_cast<std::size_t>(k), static_cast<char>('a' + k - 1))) << k;
  EXPECT_EQ(config.statusText(8), std::string(70, 'h'));
  EXPECT_EQ(config.topLine(), 9);
  EXPECT_THROW(config.statusText(0), std::out_of_range);
  EXPECT_THROW(config.statusText(9), std::out_of_range);
}

TEST(ConfigRecord, SettersWriteOnlyTheirOwnBytes) {
  ConfigRecord config;
  config.bytes() = handMadeRecord();
  config.setSysopName("A Much Longer SysOp Name Than Thirty-Five");
  config.setBbsName("BBS");
  config.setSemaphorePath("/srv/sem/");
  config.setNodeCount(255);
  config.setColour(ConfigColour::Colon, 32);
  config.setStatusText(8, "New");
  config.setTopLine(0);

  Record expected = handMadeRecord();
  place(expected, 0,
        "\x23"
        "A Much Longer SysOp Name Than Thirt");
  place(expected, 36,
        "\x03"
        "BBS                           ");
  place(expected, 67,
        "\x09"
        "/srv/sem/" +
            std::string(51, ' '));
  expected[128] = 255;
  expected[137] = 32;
  place(expected, 637,
        "\x03"
        "New" +
            std::string(67, ' '));
  expected[708] = 0;
  EXPECT_EQ(config.bytes(), expected);
}

TEST(ConfigRecord, DefaultsMatchTheTable) {
  Record expected{};
  expected[128] = 2;
  const std::uint8_t colours[11] = {15, 11, 9, 3, 1, 11, 9, 15, 8, 7, 15};
  std::memcpy(&expected[129], colours, 11);
  const char* texts[8] = {"Browsing The Menus", "File Transfer", "Message Base",         "External Door",
                          "SysOp Chat",         "Questionnaire", "Real-Time Conference", "New-User Logging On"};
  for (std::size_t k = 0; k < 8; ++k) {
    std::string text = texts[k];
    expected[140 + 71 * k] = static_cast<std::uint8_t>(text.size());
    place(expected, 141 + 71 * k, text + std::string(70 - text.size(), ' '));
  }
  expected[708] = 7;
  EXPECT_EQ(ConfigRecord::defaults().bytes(), expected);
  EXPECT_EQ(ConfigRecord::defaults().statusText(8), "New-User Logging On");
  EXPECT_EQ(ConfigRecord().bytes(), Record{});
}

TEST(ConfigRecord, StoreThenLoadKeepsEveryByte) {
  TempDir dir;
  const std::string path = dir.file("KIVOT.CFG");
  ConfigRecord config;
  config.bytes() = handMadeRecord();
  storeConfig(path, config);
  EXPECT_EQ(dir.read("KIVOT.CFG").size(), ConfigRecord::kSize);
  for (int save = 0; save < 3; ++save) {
    ConfigRecord loaded = loadConfig(path);
    loaded.setBbsName("Saved " + std::to_string(save));
    storeConfig(path, loaded);
  }
  ConfigRecord last = loadConfig(path);
  EXPECT_EQ(last.bbsName(), "Saved 2");
  EXPECT_TRUE(std::equal(last.bytes().begin() + 709, last.bytes().end(), handMadeRecord().begin() + 709));
}

TEST(ConfigRecord, AShortFileReadsWithZerosBehindItsEnd) {
  TempDir dir;
  dir.write("KIVOT.CFG", std::string("\x04"
                                     "Jane",
                                     5));
  ConfigRecord config = loadConfig(dir.file("KIVOT.CFG"));
  EXPECT_EQ(config.sysopName(), "Jane");
  EXPECT_EQ(config.nodeCount(), 0);
  EXPECT_EQ(config.statusText(1), "");
  EXPECT_TRUE(std::all_of(config.bytes().begin() + 5, config.bytes().end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(ConfigRecord, LoadingAMissingFileCreatesNothing) {
  TempDir dir;
  EXPECT_EQ(dosErrorOf([&] { loadConfig(dir.file("KIVOT.CFG")); }), files::err::kFileNotFound);
  EXPECT_FALSE(dir.exists("KIVOT.CFG"));
  EXPECT_EQ(dosErrorOf([&] { loadConfig(dir.file("NODIR/KIVOT.CFG")); }), files::err::kPathNotFound);
  EXPECT_EQ(dosErrorOf([&] { storeConfig(dir.file("NODIR/KIVOT.CFG"), ConfigRecord()); }), files::err::kPathNotFound);
}

}  // namespace
}  // namespace kivot
