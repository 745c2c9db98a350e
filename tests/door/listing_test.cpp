// The who's-online listing on a fake call with the real driver: the entries at their rows and
// columns, the prompt by page, paging without wrap, the refresh, and the end by Enter.
#include "tests/door/door_fixture.h"

namespace kivot::door::test {
namespace {

using Rows = std::vector<std::string>;

std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}
// An entry's main row as drawn: node text, name, baud and location at columns 1, 7, 44 and 51.
std::string mainRow(const std::string& node, const std::string& name, const std::string& baud,
                    const std::string& location) {
  std::string r = pad(node, 6) + pad(name, 37) + pad(baud, 7) + location;
  return r.substr(0, r.find_last_not_of(' ') + 1);
}
std::string statusRow(const std::string& status) { return ("      > " + status).substr(0, 8 + status.size()); }

class ListingTest : public DoorTest {};

TEST_F(ListingTest, TwoPagesOfSevenNodesWithTheirPrompts) {
  setNode(1, user("Sam Sysop", 0, "Local console", 5));
  setNode(2, user("Alice Walker", 38400, "Helsinki, Finland", 4));
  setNode(3, user("John Doe", 300, "Espoo", 255, "Chat Room"));
  dir.write("USERDOES.2", std::string(90, 'a') + "\r\n");
  dir.write("OTHER.4", "Fax Machine\r\nReceiving faxes\r\n");
  dir.write("OTHER.5", "Modem Pool, Out of order\r\n");
  setNode(6, user("Bob", 14400, "Oulu", 3));  // node 7 lies beyond the end of the file
  Rows page1, page2;
  snapshotAt(1000, page1);
  callerTypesAt(1500, ">");
  snapshotAt(2500, page2);
  callerTypesAt(3000, "\r");
  EXPECT_EQ(run(), 0);

  EXPECT_EQ(page1[0], "Who is on");
  EXPECT_EQ(page1[1], "line two");
  Rows entries(page1.begin() + 6, page1.begin() + 16);
  EXPECT_EQ(entries, (Rows{mainRow("  1", "Sam Sysop", "Local", "Local console"), statusRow("SysOp Chat"),
                           mainRow("  2", "Alice Walker", "38400", "Helsinki, Finland"),
                           statusRow(std::string(70, 'a')), mainRow("  3", "John Doe", "  300", "Espoo"),
                           statusRow("Chat Room"), mainRow("  4", "Fax Machine", "", ""), statusRow("Receiving faxes"),
                           mainRow("  5", "Modem Pool", "", ""), statusRow("Out of order")}));
  EXPECT_EQ(page1[19], "(>) Forward");
  EXPECT_EQ(page1[20], "(S)end Message To Node, (Enter) To Continue:");

  EXPECT_EQ(page2[6], mainRow("  6", "Bob", "14400", "Oulu"));
  EXPECT_EQ(page2[7], statusRow("Message Base"));
  EXPECT_EQ(page2[8], mainRow("  7", "Waiting For A Call", "", ""));
  EXPECT_EQ(page2[9], "      >");
  for (int r = 10; r <= 15; ++r) EXPECT_EQ(page2[static_cast<std::size_t>(r)], "") << r;
  EXPECT_EQ(page2[19], "(<) Reverse");
  EXPECT_EQ(page2[20], "(S)end Message To Node, (Enter) To Continue:");
}

TEST_F(ListingTest, FieldsAreDrawnInTheirColoursAndTheCursorWaitsBehindThePrompt) {
  setNode(1, user("Sam Sysop", 0, "Local console", 5));
  config.setColour(ConfigColour::Line, 0x1F);
  int cursorRow = 0, cursorCol = 0;
  at(1000, [&] {
    cursorRow = fake.console.screen().cursor().row;
    cursorCol = fake.console.screen().cursor().col;
  });
  callerTypesAt(1500, "\r");
  std::vector<std::uint8_t> attrs;
  at(1200, [&] {
    const TextScreen& s = fake.console.screen();
    for (int col : {1, 7, 44, 51}) attrs.push_back(s.attrAt(7, col));
    attrs.push_back(s.attrAt(8, 7));
    attrs.push_back(s.attrAt(21, 1));
    attrs.push_back(s.attrAt(21, 2));
  });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(attrs, (std::vector<std::uint8_t>{0x1F, 11, 9, 3, 1, 11, 9}));
  EXPECT_EQ(cursorRow, 21);
  EXPECT_EQ(cursorCol, 46);
}

TEST_F(ListingTest, PromptByNodeCount) {
  struct Case {
    int nodes;
    const char* row20;
  } cases[] = {{5, ""}, {0, ""}, {6, "(>) Forward"}};
  for (const Case& c : cases) {
    config.setNodeCount(static_cast<std::uint8_t>(c.nodes));
    Rows shown;
    snapshotAt(1000, shown);
    callerTypesAt(1500, "\r");
    fake.comm.takeSent();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(shown[19], c.row20) << c.nodes;
    EXPECT_EQ(shown[20], "(S)end Message To Node, (Enter) To Continue:");
    EXPECT_EQ(shown[6], c.nodes ? mainRow("  1", "Waiting For A Call", "", "") : "") << c.nodes;
  }
}

TEST_F(ListingTest, MiddlePageOffersBothWaysAndPagingNeverWraps) {
  config.setNodeCount(12);
  Rows middle, last, stillLast, first;
  callerTypesAt(500, ">");
  snapshotAt(1000, middle);
  callerTypesAt(1500, ">");
  snapshotAt(2000, last);
  callerTypesAt(2500, ">");  // on the last page: a key like any other
  snapshotAt(3000, stillLast);
  callerTypesAt(3500, "<<<");
  snapshotAt(5000, first);
  callerTypesAt(5500, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(middle[19], "(<) Reverse, (>) Forward");
  EXPECT_EQ(middle[6], mainRow("  6", "Waiting For A Call", "", ""));
  EXPECT_EQ(last[19], "(<) Reverse");
  EXPECT_EQ(last[6], mainRow(" 11", "Waiting For A Call", "", ""));
  EXPECT_EQ(stillLast, last);
  EXPECT_EQ(first[19], "(>) Forward");
  EXPECT_EQ(first[6], mainRow("  1", "Waiting For A Call", "", ""));
}

TEST_F(ListingTest, ARecordChangedElsewhereAppearsAtTheNextRefreshWithoutAKey) {
  setNode(2, user("Alice Walker", 2400, "Helsinki", 1));
  Rows before, after;
  snapshotAt(1000, before);
  at(2000, [&] {
    setNode(2, user("Eve Newcomer", 9600, "Turku", 2));
    dir.write("OTHER.1", "Out of service\r\n");
  });
  snapshotAt(4800, after);  // the wait started at about second 0 (rounded): no refresh yet
  Rows refreshed;
  snapshotAt(6500, refreshed);
  callerTypesAt(7000, "\r");
  std::string sentBefore;
  at(6400, [&] { sentBefore = fake.comm.sent; });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(before[8], mainRow("  2", "Alice Walker", " 2400", "Helsinki"));
  EXPECT_EQ(after, before);
  EXPECT_EQ(refreshed[8], mainRow("  2", "Eve Newcomer", " 9600", "Turku"));
  EXPECT_EQ(refreshed[9], statusRow("File Transfer"));
  EXPECT_EQ(refreshed[6], mainRow("  1", "Out of service", "", ""));
  // The refresh redraws in place: the header is not sent again.
  EXPECT_EQ(sentBefore.find("Who is on"), sentBefore.rfind("Who is on"));
}

TEST_F(ListingTest, RefreshEveryFiveSecondsAndAtOnceForAKey) {
  auto prompts = [&] {
    std::string_view sent = fake.comm.sent;
    int n = 0;
    for (auto at = sent.find(") To Continue: "); at != std::string_view::npos;
         at = sent.find(") To Continue: ", at + 1))
      ++n;
    return n;
  };
  std::vector<int> counts;
  for (int ms : {100, 4900, 5600, 10600, 11900}) at(ms, [&] { counts.push_back(prompts()); });
  callerTypesAt(12000, "x");
  at(12010, [&] { counts.push_back(prompts()); });
  callerTypesAt(12500, "\r");
  fake.clock.setSeconds(12 * 3600 + 0.2);  // the wait start rounds down to the whole second
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 3, 3, 4}));
  // A blocking wait to each driver second (when the time check runs) and each refresh, never a
  // spinning poll.
  EXPECT_LE(fake.waiter.waits, 20);
}

TEST_F(ListingTest, LongAndControlFilledValuesAreCutAndBlanked) {
  setNode(1, user("Evil\x1b[2J\x16\x01Name", 0,
                  "Loc\x07"
                  "ation",
                  1));
  dir.write("USERDOES.1", "Doing\x1b[31m things\r\n");
  dir.write("OTHER.2", std::string(50, 'N') + "," + std::string(80, 'S') + "\r\n");
  Rows shown;
  snapshotAt(1000, shown);
  callerTypesAt(1500, "\r");
  std::string sent;
  at(1400, [&] { sent = fake.comm.sent; });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(shown[6], mainRow("  1", "Evil [2J  Name", "Local", "Loc ation"));
  EXPECT_EQ(shown[7], statusRow("Doing [31m things"));
  EXPECT_EQ(shown[8], mainRow("  2", std::string(35, 'N'), "", ""));
  EXPECT_EQ(shown[9], statusRow(std::string(70, 'S')));
  EXPECT_EQ(sent.find("\x1b[2J\x16"), std::string::npos);
  EXPECT_EQ(sent.find('\x07'), std::string::npos);
}

// The status texts of KIVOT.CFG are shown blanked as well: the file is the SysOp's, but what a
// text holds must not drive the caller's terminal.
TEST_F(ListingTest, ConfiguredStatusTextsAreBlanked) {
  config.setStatusText(4, "Chat \x1b]0;Owned\x07 \x1b]52;c;eA==\x07\x1b[6n\x16\x01");
  setNode(1, user("Sam Sysop", 0, "Here", 4));
  Rows shown;
  snapshotAt(1000, shown);
  callerTypesAt(1500, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(shown[7], statusRow("Chat  ]0;Owned   ]52;c;eA==  [6n"));
  for (std::string_view code : {"\x1b]0;", "\x1b]52", "\x1b[6n", "\x16", "\x07"})
    EXPECT_EQ(fake.comm.sent.find(code), std::string::npos) << code.substr(1);
}

TEST_F(ListingTest, EnterEndsThroughShutdownAndOtherKeysRefresh) {
  callerTypesAt(1000, "q");
  callerTypesAt(1100, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fake.comm.closeCount, 1);
  EXPECT_NE(fake.console.screen().rowText(25).find("  Returning to BBS..."), std::string::npos);
}

}  // namespace
}  // namespace kivot::door::test
