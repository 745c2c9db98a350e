// Online messages for the own node, picked up as the listing starts and at its refreshes, and
// shown with their stops, while the own activity file says that the caller reads.
#include <filesystem>

#include "door/message_file.h"
#include "tests/door/door_fixture.h"

namespace kivot::door::test {
namespace {

class ReadTest : public DoorTest {
 protected:
  ReadTest() { setNode(3, user("John Doe", 2400, "Espoo", 4)); }
  // What the caller saw from the clear screen of the messages on, as lines.
  std::vector<std::string> shownFrom(const std::string& sent, std::string_view start) {
    std::vector<std::string> lines;
    auto from = sent.find(start);
    if (from == std::string::npos) return lines;
    std::string text;
    for (char c : sent.substr(from)) {
      if (c == '\n') continue;
      if (c == '\r') {
        lines.push_back(text);
        text.clear();
      } else if (c == '\x1b') {
        text += "<esc>";
      } else {
        text += c;
      }
    }
    lines.push_back(text);
    return lines;
  }
};

TEST_F(ReadTest, MessagesAtTheNextRefreshWithTheirStops) {
  dir.write("USERDOES.3", "In the listing\r\n");
  dir.write("SEM/NODE3.RA",
            encodeMessage("John Doe", 3, {"one", "two", "three", ""}) + encodeMessage("Alice Walker", 5, {"hi", ""}));
  std::string activity;
  at(6000, [&] { activity = dir.read("USERDOES.3"); });
  callerTypesAt(7000, "x\x1b\r");  // at the first stop: only Enter goes on
  callerTypesAt(8000, "\r");
  callerTypesAt(9000, "\r");
  callerTypesAt(12000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(activity, "Reading Online Message/Page\r\n");
  EXPECT_EQ(dir.read("USERDOES.3"), "In the listing\r\n");
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA.CLAIMED"));
  auto lines = shownFrom(fake.comm.sent, "Message from");
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 11),
            (std::vector<std::string>{"Message from John Doe on node 3:", "one", "two", "three", "",
                                      "Press (Enter) To Continue: ", "Message from Alice Walker on node 5:", "hi", "",
                                      "Press (Enter) To Continue: ", "Press (Enter) To Continue: "}));
}

// A message already waiting when the caller comes in: the first page, then the message, before
// the listing has waited at all.
TEST_F(ReadTest, AMessageWaitingAtEntryIsShownWithTheFirstPage) {
  dir.write("SEM/NODE3.RA", encodeMessage("Alice Walker", 5, {"hi", ""}));
  std::string sentAtFirstWait;
  at(1, [&] { sentAtFirstWait = fake.comm.sent; });
  callerTypesAt(1000, "\r");
  callerTypesAt(2000, "\r");
  callerTypesAt(3000, "\r");
  EXPECT_EQ(run(), 0);
  const auto page = sentAtFirstWait.find(")end Message To Node"), message = sentAtFirstWait.find("Message from");
  EXPECT_NE(page, std::string::npos);
  EXPECT_NE(message, std::string::npos);
  EXPECT_LT(page, message);
}

// The activity file is the one under the node's name however the BBS spells it (empty: none);
// one that was not there goes again. No second file is left beside it either way.
class ActivityFileTest : public ReadTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ActivityFileTest, IsTheOneThereWhateverItsCase) {
  const std::string name = GetParam();
  if (!name.empty()) dir.write(name, "In the listing\r\n");
  dir.write("SEM/NODE3.RA", encodeMessage("Alice Walker", 5, {"hi", ""}));
  std::string activity;
  at(6000, [&] { activity = dir.read(name.empty() ? "USERDOES.3" : name); });
  callerTypesAt(7000, "\r");
  callerTypesAt(8000, "\r");
  callerTypesAt(9000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(activity, "Reading Online Message/Page\r\n");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (files::upperCased(entry.path().filename().string()).starts_with("USERDOES"))
      left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name});
  if (!name.empty()) {
    EXPECT_EQ(dir.read(name), "In the listing\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Spellings, ActivityFileTest, ::testing::Values("userdoes.3", "USERDOES.3", ""));

TEST_F(ReadTest, EveryLineIsShownAndOddLinesAsText) {
  std::string file = encodeMessage("Al", 5, std::vector<std::string>(21, "l")) + "\x0b]497 from a foreign writer\r\n" +
                     "\x0b]258\r\n" + "plain\r\n";
  dir.write("SEM/NODE3.RA", file);
  callerTypesAt(6000, "\r");
  callerTypesAt(7000, "\r");
  callerTypesAt(9000, "\r");
  EXPECT_EQ(run(), 0);
  auto lines = shownFrom(fake.comm.sent, "Message from");
  ASSERT_GE(lines.size(), 27u);
  EXPECT_EQ(std::count(lines.begin(), lines.begin() + 23, "l"), 21);
  // Shown as text, so their control characters are blanked.
  EXPECT_EQ(lines[23], " ]497 from a foreign writer");
  EXPECT_EQ(lines[24], " ]258");
  EXPECT_EQ(lines[25], "plain");
  EXPECT_EQ(lines[26], "Press (Enter) To Continue: ");
}

// Text lines come from any program that can write the file: none of their control characters
// reaches the caller's terminal, while the header and the stop still work by their codes.
TEST_F(ReadTest, ControlCharactersInReceivedTextAreBlanked) {
  struct Case {
    std::string line, shown;
  } cases[] = {
      {"copy \x1b]52;c;ZWNobyBvd25lZA==\x07 done", "copy  ]52;c;ZWNobyBvd25lZA==  done"},  // clipboard write
      {"where \x1b[6n am I", "where  [6n am I"},                                           // cursor report
      {"\x16\x01\x0e"
       "avatar \x16\x08\x05\x05",
       "   avatar     "},                            // AVATAR codes
      {"\x1b]0;Owned\x07title", " ]0;Owned title"},  // title change
      {"tab\tand del\x7f", "tab and del "},
  };
  std::vector<std::string> body;
  for (const Case& c : cases) body.push_back(c.line);
  body.emplace_back();
  dir.write("SEM/NODE3.RA", encodeMessage("Al", 5, body));
  callerTypesAt(6000, "\r");
  callerTypesAt(7000, "\r");
  callerTypesAt(9000, "\r");
  EXPECT_EQ(run(), 0);
  auto lines = shownFrom(fake.comm.sent, "Message from");
  ASSERT_GE(lines.size(), std::size(cases) + 2);
  EXPECT_EQ(lines[0], "Message from Al on node 5:");
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(lines[i + 1], cases[i].shown) << i;
  EXPECT_EQ(lines[std::size(cases) + 2], "Press (Enter) To Continue: ");
  const std::string& sent = fake.comm.sent;
  for (std::string_view code : {"\x1b]52", "\x1b[6n", "\x16", "\x07", "\x1b]0;", "\t", "\x7f"})
    EXPECT_EQ(sent.find(code), std::string::npos) << code.substr(1);
}

// A line far longer than the door reads at once goes out whole, in the same bytes.
TEST_F(ReadTest, AVeryLongLineIsShownWhole) {
  std::string longLine;
  for (int i = 0; longLine.size() < 200000; ++i) longLine += std::to_string(i) + " ";
  dir.write("SEM/NODE3.RA", encodeMessage("Al", 5, {longLine, ""}));
  callerTypesAt(6000, "\r");
  callerTypesAt(7000, "\r");
  callerTypesAt(9000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(fake.comm.sent.find("Message from Al on node 5:\r\n" + longLine + "\r\n\r\nPress (Enter)"),
            std::string::npos);
}

// The messages are deleted only once the caller has passed the last stop: a call that ends before
// leaves them for the next one, which shows them again.
TEST_F(ReadTest, ACallThatEndsBeforeTheLastStopLeavesTheMessages) {
  dir.write("SEM/NODE3.RA", encodeMessage("Al", 5, {"still here", ""}));
  callerTypesAt(6000, "\r");                             // past the message's stop
  at(7000, [&] { fake.keys().pressAlt(scan::kAltX); });  // ended at the last one
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(dir.exists("SEM/NODE3.RA.CLAIMED"));
  std::size_t before = fake.comm.sent.size();
  callerTypesAt(6000, "\r");
  callerTypesAt(7000, "\r");
  callerTypesAt(9000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(fake.comm.sent.find("still here", before), std::string::npos);
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA.CLAIMED"));
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
}

// A NODE3.RA that links to another file shows nothing of it: it is set aside with a note.
TEST_F(ReadTest, ALinkInTheMessageFilesNameIsSetAsideUnread) {
  dir.write("SECRET", "\x0b]497 x \x0b]496 1:\r\nthe password\r\n\x0b]258\x01\r\n");
  std::filesystem::create_symlink(dir.file("SECRET"), dir.file("SEM/NODE3.RA"));
  callerTypesAt(6000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fake.comm.sent.find("the password"), std::string::npos);
  EXPECT_EQ(fake.comm.sent.find("Press (Enter)"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("SEM/NODE3.RA.ASIDE1")));
  auto setAside = [](const std::string& note) { return note.find("NODE3.RA.ASIDE1") != std::string::npos; };
  EXPECT_EQ(std::count_if(fake.console.notes.begin(), fake.console.notes.end(), setAside), 1);
}

TEST_F(ReadTest, AnEmptyMessageFileIsDeletedWithoutShowingAnything) {
  dir.write("SEM/NODE3.RA", "");
  callerTypesAt(6000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
  EXPECT_EQ(fake.comm.sent.find("Press (Enter)"), std::string::npos);
}

TEST_F(ReadTest, ActivityPutBackWhenTheCallEndsAtAStop) {
  dir.write("USERDOES.3", "In the listing\r\n");
  dir.write("SEM/NODE3.RA", encodeMessage("Al", 5, {"hi", ""}));
  at(7000, [&] { fake.keys().pressAlt(scan::kAltX); });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dir.read("USERDOES.3"), "In the listing\r\n");
}

}  // namespace
}  // namespace kivot::door::test
