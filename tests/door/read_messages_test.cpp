// Online messages for the own node, picked up at a refresh of the listing and shown with their
// stops, while the own activity file says that the caller reads.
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
  dir.write("SEM/NODE3.RA", encodeMessage("John Doe", 3, {"one", "two", "three", ""}) +
                                encodeMessage("Alice Walker", 5, {"hi", ""}));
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
