// The values of a listing entry: occupied nodes from their record and activity file, free nodes
// from their label file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "online/listing_entry.h"
#include "online/text_rules.h"
#include "tests/files/files_test_support.h"

namespace kivot::online {
namespace {

using testing::TempDir;

NodeStatus occupied(unsigned baud = 2400, int node = 3, int status = 1, std::string activity = "") {
  NodeStatus n;
  n.userName = "John Doe";
  n.nodeNumber = node;
  n.baud = baud;
  n.location = "Amsterdam";
  n.statusCode = status;
  n.activityText = std::move(activity);
  return n;
}

TEST(ListingEntry, BaudAndNodeTexts) {
  struct Case {
    unsigned baud;
    const char* text;
  } cases[] = {{0, "Local"}, {300, "  300"}, {2400, " 2400"}, {38400, "38400"}, {57600, "57600"}};
  for (const Case& c : cases) EXPECT_EQ(baudText(c.baud), c.text);
  EXPECT_EQ(nodeText(0), "  0");
  EXPECT_EQ(nodeText(7), "  7");
  EXPECT_EQ(nodeText(255), "255");
}

TEST(ListingEntry, OccupiedNodeActivityFileWinsOverStatusCode) {
  ConfigRecord config = ConfigRecord::defaults();
  EXPECT_EQ(occupiedEntry(occupied(0, 3, 1), std::nullopt, config),
            (EntryValues{"  3", "John Doe", "Local", "Amsterdam", "Browsing The Menus"}));
  EXPECT_EQ(occupiedEntry(occupied(300, 0, 255, "Chat Room"), std::nullopt, config).statusText, "Chat Room");
  EXPECT_EQ(occupiedEntry(occupied(300, 0, 9), std::nullopt, config).statusText, "");
  EXPECT_EQ(occupiedEntry(occupied(300, 0, 255, "Chat Room"), std::string("Playing LORD"), config).statusText,
            "Playing LORD");
  std::string ninety(90, 'a');
  EXPECT_EQ(occupiedEntry(occupied(), ninety, config).statusText, std::string(70, 'a'));
}

TEST(ListingEntry, FreeNodeFromItsLabelOrWaiting) {
  EXPECT_EQ(freeEntry(4, std::nullopt), (EntryValues{"  4", "Waiting For A Call", "", "", ""}));
  EXPECT_EQ(freeEntry(12, NodeLabel{"Fax Machine", "Receiving faxes"}),
            (EntryValues{" 12", "Fax Machine", "", "", "Receiving faxes"}));
}

TEST(ListingEntry, LabelFileInBothFormsAndShort) {
  TempDir dir;
  struct Case {
    const char* bytes;
    const char* name;
    const char* status;
  } cases[] = {
      {"Fax Machine\r\nReceiving faxes\r\n", "Fax Machine", "Receiving faxes"},
      {"Fax Machine, Receiving faxes\r\n", "Fax Machine", "Receiving faxes"},
      {"\"Fax, Inc.\",\"Sending, receiving\"", "Fax, Inc.", "Sending, receiving"},
      {"  Only a name\n", "Only a name", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    dir.write("OTHER.5", c.bytes);
    auto label = readNodeLabel(dir.file("other.5"));
    ASSERT_TRUE(label) << c.bytes;
    EXPECT_EQ(label->name, c.name);
    EXPECT_EQ(label->statusText, c.status);
  }
  EXPECT_FALSE(readNodeLabel(dir.file("OTHER.6")));
}

TEST(ListingEntry, ActivityFileFirstLineEmptyOrAbsent) {
  TempDir dir;
  dir.write("USERDOES.3", "Playing LORD\r\nsecond line\r\n");
  EXPECT_EQ(readActivity(dir.file("USERDOES.3")), "Playing LORD");
  dir.write("USERDOES.3", "");
  EXPECT_EQ(readActivity(dir.file("USERDOES.3")), "");
  EXPECT_EQ(readActivity(dir.file("USERDOES.4")), std::nullopt);
  EXPECT_EQ(testing::dosErrorOf([&] { readActivity(dir.file("missing/USERDOES.4")); }), 76);
}

// A name another user planted in the RA directory costs only its own line: it reads as no file,
// and the listing shows the status text or "Waiting For A Call" there.
TEST(ListingEntry, ActivityAndLabelNamesThatAreNoRegularFileReadAsAbsent) {
  TempDir dir;
  dir.write("secret", "root:x:0:0\r\n");
  std::filesystem::create_symlink(dir.file("secret"), dir.file("USERDOES.1"));
  ASSERT_EQ(::mkfifo(dir.file("USERDOES.2").c_str(), 0666), 0);
  dir.mkdir("OTHER.3");
  std::filesystem::create_symlink("/dev/zero", dir.file("OTHER.4"));
  EXPECT_EQ(readActivity(dir.file("USERDOES.1")), std::nullopt);
  EXPECT_EQ(readActivity(dir.file("USERDOES.2")), std::nullopt);
  EXPECT_FALSE(readNodeLabel(dir.file("OTHER.3")));
  EXPECT_FALSE(readNodeLabel(dir.file("OTHER.4")));
}

TEST(TextRules, FieldsFitTheirColumnsAndControlsAreBlanked) {
  EXPECT_EQ(fitTo("abc", 5), "abc  ");
  EXPECT_EQ(fitTo(std::string(40, 'n'), 35), std::string(35, 'n'));
  EXPECT_EQ(rightAligned("7", 3), "  7");
  EXPECT_EQ(rightAligned("1234", 3), "1234");
  EXPECT_EQ(blankControls(std::string("a\x1b[2J\x16\x01\x7f\x0b\r\n\xb0z", 13)), "a [2J      \xb0z");
}

}  // namespace
}  // namespace kivot::online
