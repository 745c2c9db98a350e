// USERON.BBS: the record at its offsets, the status-text lookup and the three operations.
#include <gtest/gtest.h>

#include <cstring>

#include "files/dos_error.h"
#include "files/record_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"
#include "tests/files/files_test_support.h"

namespace kivot {
namespace {

using testing::dosErrorOf;
using testing::TempDir;

using Record = std::array<std::uint8_t, NodeStatus::kSize>;

// A node record by hand: fields at their offsets, junk behind the counted lengths and in every
// byte the system never reads.
Record handMadeRecord(std::string_view name = "John Doe", std::uint8_t status = 255) {
  Record r;
  r.fill(0x5A);
  r[0] = static_cast<std::uint8_t>(name.size());
  std::memcpy(&r[1], name.data(), name.size());
  r[72] = 7;
  r[73] = 0x00;
  r[74] = 0x96;  // 38400
  std::memcpy(&r[75],
              "\x09"
              "Amsterdam",
              10);
  r[101] = status;
  std::memcpy(&r[103],
              "\x0C"
              "0123456789",
              11);  // length above the width of 10
  return r;
}

std::string fileOf(std::initializer_list<Record> records) {
  std::string bytes;
  for (const Record& r : records) bytes.append(r.begin(), r.end());
  return bytes;
}

TEST(NodeStatus, DecodesTheFieldsAtTheirOffsets) {
  NodeStatus node = NodeStatus::decode(handMadeRecord());
  EXPECT_EQ(node.userName, "John Doe");
  EXPECT_EQ(node.nodeNumber, 7);
  EXPECT_EQ(node.baud, 38400u);
  EXPECT_EQ(node.location, "Amsterdam");
  EXPECT_EQ(node.statusCode, 255);
  EXPECT_EQ(node.activityText, "0123456789");
  EXPECT_TRUE(node.occupied());

  Record fast = handMadeRecord();
  fast[73] = 0x00;
  fast[74] = 0xE1;
  EXPECT_EQ(NodeStatus::decode(fast).baud, 57600u);
}

TEST(NodeStatus, OnlyTheUserNameDecidesOccupied) {
  Record r = handMadeRecord("", 4);
  EXPECT_FALSE(NodeStatus::decode(r).occupied());
  EXPECT_FALSE(NodeStatus::decode(Record{}).occupied());
  r[0] = 1;
  EXPECT_TRUE(NodeStatus::decode(r).occupied());
}

TEST(NodeStatus, EncodePlacesTheFieldsAndZerosTheRest) {
  NodeStatus node = NodeStatus::decode(handMadeRecord());
  Record expected{};
  std::memcpy(&expected[0],
              "\x08"
              "John Doe",
              9);
  std::memset(&expected[9], ' ', 27);
  expected[72] = 7;
  expected[74] = 0x96;
  std::memcpy(&expected[75],
              "\x09"
              "Amsterdam",
              10);
  std::memset(&expected[85], ' ', 16);
  expected[101] = 255;
  std::memcpy(&expected[103],
              "\x0A"
              "0123456789",
              11);
  EXPECT_EQ(node.encode(), expected);
}

TEST(NodeStatus, StatusTextFollowsTheCode) {
  ConfigRecord config = ConfigRecord::defaults();
  config.setStatusText(8, "Newbie");
  struct Case {
    std::uint8_t code;
    std::string text;
  } cases[] = {
      {1, "Browsing The Menus"}, {4, "External Door"}, {8, "Newbie"}, {255, "0123456789"}, {0, ""}, {9, ""}, {254, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(statusTextOf(NodeStatus::decode(handMadeRecord("x", c.code)), config), c.text) << int(c.code);
}

TEST(NodeStatus, ReadsAPageWithMissingNodesFree) {
  TempDir dir;
  dir.write("USERON.BBS", fileOf({handMadeRecord("Ann"), handMadeRecord("Bob"), handMadeRecord("Cy")}));
  std::array<NodeStatus, 5> page = readNodeRecords(dir.file("USERON.BBS"), 2, 5);
  EXPECT_EQ(page[0].userName, "Bob");
  EXPECT_EQ(page[1].userName, "Cy");
  for (std::size_t slot = 2; slot < 5; ++slot) EXPECT_FALSE(page[slot].occupied()) << slot;

  page = readNodeRecords(dir.file("USERON.BBS"), 1, 2);
  EXPECT_EQ(page[1].userName, "Bob");
  EXPECT_FALSE(page[2].occupied());  // not asked for
  EXPECT_EQ(readOneNodeRecord(dir.file("USERON.BBS"), 3).userName, "Cy");
  EXPECT_FALSE(readOneNodeRecord(dir.file("USERON.BBS"), 250).occupied());
}

// A reader of every node reads them at once, each as a page or a single record reads it.
TEST(NodeStatus, ARangeOfNodesReadsAsTheirRecordsOneByOne) {
  TempDir dir;
  dir.write("USERON.BBS", fileOf({handMadeRecord("Ann"), handMadeRecord("Bob"), handMadeRecord("Cy")}));
  files::RecordFile file(dir.file("USERON.BBS"), NodeStatus::kSize);
  const std::vector<NodeStatus> nodes = readNodeRecordRange(file, 1, 7);
  ASSERT_EQ(nodes.size(), 7u);
  for (int node = 1; node <= 7; ++node)
    EXPECT_EQ(nodes[static_cast<std::size_t>(node - 1)], readOneNodeRecord(dir.file("USERON.BBS"), node)) << node;
  EXPECT_EQ(readNodeRecordRange(file, 3, 1).front().userName, "Cy");
  EXPECT_TRUE(readNodeRecordRange(file, 1, 0).empty());
}

TEST(NodeStatus, AFileCutInsideARecordReadsThatRecordWithZeros) {
  TempDir dir;
  std::string bytes = fileOf({handMadeRecord("Ann"), handMadeRecord("Bob")});
  bytes.resize(214 + 80);  // record 2 ends inside its location
  dir.write("USERON.BBS", bytes);
  NodeStatus cut = readOneNodeRecord(dir.file("USERON.BBS"), 2);
  EXPECT_EQ(cut.userName, "Bob");
  EXPECT_EQ(cut.location, std::string("Amst\0\0\0\0\0", 9));  // the length byte still says 9
  EXPECT_EQ(cut.statusCode, 0);
  EXPECT_EQ(dir.read("USERON.BBS"), bytes);  // reading never changes the file
}

TEST(NodeStatus, AMissingFileIsCreatedEmptyAndEveryNodeIsFree) {
  TempDir dir;
  std::array<NodeStatus, 5> page = readNodeRecords(dir.file("USERON.BBS"), 1, 5);
  for (const NodeStatus& node : page) EXPECT_FALSE(node.occupied());
  EXPECT_TRUE(dir.exists("USERON.BBS"));
  EXPECT_EQ(dir.read("USERON.BBS"), "");
}

TEST(NodeStatus, NodeNumbersBelowOneAndMissingDirectoriesAreErrors) {
  TempDir dir;
  EXPECT_EQ(dosErrorOf([&] { readOneNodeRecord(dir.file("USERON.BBS"), 0); }), files::err::kBadRecordNumber);
  EXPECT_EQ(dosErrorOf([&] { readNodeRecords(dir.file("USERON.BBS"), -4, 5); }), files::err::kBadRecordNumber);
  EXPECT_EQ(dosErrorOf([&] { readOneNodeRecord(dir.file("NODIR/USERON.BBS"), 1); }), files::err::kPathNotFound);
  EXPECT_EQ(dosErrorOf([&] { writeEmptyNodeRecords(dir.file("NODIR/USERON.BBS"), 1); }), files::err::kPathNotFound);
}

TEST(NodeStatus, WritingEmptyRecordsLeavesTheRestByteForByte) {
  TempDir dir;
  std::string before =
      fileOf({handMadeRecord("A"), handMadeRecord("B"), handMadeRecord("C"), handMadeRecord("D"), handMadeRecord("E")});
  dir.write("USERON.BBS", before);
  std::vector<int> told;
  writeEmptyNodeRecords(dir.file("USERON.BBS"), 3, [&](int node) { told.push_back(node); });
  EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
  std::string after = dir.read("USERON.BBS");
  EXPECT_EQ(after.substr(0, 642), std::string(642, '\0'));
  EXPECT_EQ(after.substr(642), before.substr(642));
}

TEST(NodeStatus, WritingEmptyRecordsGrowsOrCreatesTheFile) {
  TempDir dir;
  writeEmptyNodeRecords(dir.file("USERON.BBS"), 3);
  EXPECT_EQ(dir.read("USERON.BBS"), std::string(642, '\0'));
  writeEmptyNodeRecords(dir.file("NEW.BBS"), 0);
  EXPECT_EQ(dir.read("NEW.BBS"), "");
  dir.write("ODD.BBS", std::string(300, 'x'));  // not a multiple of 214
  writeEmptyNodeRecords(dir.file("ODD.BBS"), 1);
  EXPECT_EQ(dir.read("ODD.BBS"), std::string(214, '\0') + std::string(86, 'x'));
}

TEST(NodeStatus, WritingOneRecordTouchesNoOtherByte) {
  TempDir dir;
  std::string before = fileOf({handMadeRecord("A"), handMadeRecord("B"), handMadeRecord("C")});
  dir.write("USERON.BBS", before);
  NodeStatus node;
  node.userName = "Zed";
  node.nodeNumber = 2;
  node.baud = 57600;
  node.location = "Oulu";
  node.statusCode = 4;
  writeNodeRecord(dir.file("USERON.BBS"), 2, node);
  std::string after = dir.read("USERON.BBS");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 214), before.substr(0, 214));
  EXPECT_EQ(after.substr(428), before.substr(428));
  Record written = node.encode();
  EXPECT_EQ(after.substr(214, 214), std::string(written.begin(), written.end()));
  writeEmptyNodeRecord(dir.file("USERON.BBS"), 3);
  after = dir.read("USERON.BBS");
  EXPECT_EQ(after.substr(0, 428), before.substr(0, 214) + std::string(written.begin(), written.end()));
  EXPECT_EQ(after.substr(428), std::string(214, '\0'));
}

TEST(NodeStatus, WritingOneRecordPastTheEndLeavesAGapOfFreeNodes) {
  TempDir dir;
  dir.write("ODD.BBS", std::string(300, 'x'));  // not a multiple of 214
  NodeStatus node;
  node.userName = "Far";
  node.nodeNumber = 5;
  writeNodeRecord(dir.file("ODD.BBS"), 5, node);
  writeNodeRecord(dir.file("NEW.BBS"), 2, node);
  std::string odd = dir.read("ODD.BBS");
  ASSERT_EQ(odd.size(), 5u * 214);
  EXPECT_EQ(odd.substr(0, 300), std::string(300, 'x'));
  EXPECT_EQ(odd.substr(300, 556), std::string(556, '\0'));  // never written: a hole
  EXPECT_EQ(readOneNodeRecord(dir.file("ODD.BBS"), 5).userName, "Far");
  EXPECT_FALSE(readOneNodeRecord(dir.file("ODD.BBS"), 3).occupied());
  EXPECT_EQ(dir.read("NEW.BBS").substr(0, 214), std::string(214, '\0'));
  EXPECT_EQ(dosErrorOf([&] { writeEmptyNodeRecord(dir.file("NODIR/USERON.BBS"), 1); }), files::err::kPathNotFound);
}

}  // namespace
}  // namespace kivot
