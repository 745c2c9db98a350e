// The board's screen: where everything stands at 80x24 and wider, the rows scrolled to the chosen
// node, the editor and the question in place of the keys; and the renderer, which writes only what
// changed, as UTF-8 or as the nearest ASCII.
#include <gtest/gtest.h>

#include "formats/cp437.h"
#include "spy/board_screen.h"
#include "spy/board_view.h"
#include "tests/e2e/harness/vt_screen.h"

namespace kivot::spy {
namespace {

NodeRow caller(int node, std::string name, std::string from, std::string doing) {
  NodeRow r;
  r.node = node;
  r.occupied = r.recorded = true;
  r.caller = std::move(name);
  r.from = std::move(from);
  r.doing = std::move(doing);
  return r;
}
NodeRow inDoor(NodeRow r) {
  r.door = true;
  r.line = "telnet";
  r.charset = "utf-8";
  r.on = "1:05";
  r.left = "42";
  r.idle = "3";
  r.watchedBy = "root";
  return r;
}
NodeRow free(int node) {
  NodeRow r;
  r.node = node;
  r.caller = "Waiting For A Call";
  return r;
}

std::string text(const CellGrid& grid, int row) {
  std::string t = cp437ToUtf8(grid.rowText(row));
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

class View : public ::testing::Test {
 protected:
  View() {
    rows = {free(1), inDoor(caller(2, "J\x94rg M\x81ller", "K\x94ln", "Reading mail")),
            caller(3, "Alice Walker", "Helsinki", "Browsing The Menus"), free(4)};
    state.setRows(rows);
  }
  std::vector<NodeRow> rows;
  BoardState state;
  BoardFrame frame{"The Test Board", "22:41", true, {"22:40:01 node 2 \"J\x94rg\": start"}, ""};
};

TEST_F(View, WhereEverythingStandsAt80x24) {
  CellGrid grid(24, 80);
  drawBoard(state, frame, grid);
  EXPECT_EQ(text(grid, 1), " Kivot board  The Test Board                          2 on line, 4 nodes  22:41");
  EXPECT_EQ(text(grid, 2), "┌Node─Caller────────From──────Doing────────Line───Chars────On─Left─Idle─Watcher┐");
  EXPECT_EQ(text(grid, 3), "│   1 Waiting For A Call                                                       │");
  EXPECT_EQ(text(grid, 4), "│   2 Jörg Müller   Köln      Reading mail telnet utf-8  1:05   42    3 root   │");
  EXPECT_EQ(text(grid, 5), "│   3 Alice Walker  Helsinki  Browsing The                                     │");
  EXPECT_EQ(text(grid, 15), "└──────────────────────────────────────────────────────────────────────────────┘");
  EXPECT_EQ(text(grid, 16), " Node 1  Waiting For A Call");
  EXPECT_EQ(text(grid, 17), "");
  EXPECT_EQ(text(grid, 18), "┌─ Log ────────────────────────────────────────────────────────────────────────┐");
  EXPECT_EQ(text(grid, 19), "│ 22:40:01 node 2 \"Jörg\": start                                                │");
  EXPECT_EQ(text(grid, 23), "└──────────────────────────────────────────────────────────────────────────────┘");
  EXPECT_EQ(text(grid, 24), " 1-4 ↑↓ node  Enter watch  C chat  M msg  A all  H hang up  +- time  Q quit");
  // The chosen node stands out; its details run in full below the box.
  EXPECT_EQ(grid.at(3, 2).attr, 0x70);
  EXPECT_EQ(grid.at(4, 2).attr, 0x07);
  state.key({0, scan::kDown, false}, 0);
  drawBoard(state, frame, grid);
  EXPECT_EQ(grid.at(4, 8).attr, 0x70);
  EXPECT_EQ(text(grid, 16), " Node 2  Jörg Müller, Köln: Reading mail");
  EXPECT_EQ(text(grid, 17), " In the door 1:05 on telnet, utf-8, 42 min. left, idle 3 min., watched by root");
  // What the board has to say stands there until the next key.
  state.say("sent to node 2 (J\x94rg M\x81ller)");
  drawBoard(state, frame, grid);
  EXPECT_EQ(text(grid, 16), " sent to node 2 (Jörg Müller)");
  EXPECT_EQ(text(grid, 17), " In the door 1:05 on telnet, utf-8, 42 min. left, idle 3 min., watched by root");
  EXPECT_FALSE(grid.cursor.visible);
}

TEST_F(View, WiderTerminalsGiveTheTextsRoom) {
  rows.push_back(caller(5, std::string(35, 'n'), std::string(25, 'f'), std::string(70, 'd')));
  state.setRows(rows);
  CellGrid grid(40, 200);
  frame.logPane = false;
  drawBoard(state, frame, grid);
  const std::string five = text(grid, 7);
  EXPECT_NE(five.find(std::string(35, 'n') + " " + std::string(25, 'f') + " " + std::string(70, 'd')),
            std::string::npos)
      << five;
  EXPECT_NE(text(grid, 40).find("Enter watch (Ctrl-] comes back)"), std::string::npos) << text(grid, 40);
  EXPECT_EQ(text(grid, 38), " Node 1  Waiting For A Call") << "without the log, the details stand above the keys";
}

TEST_F(View, ManyNodesScrollToTheChosenOne) {
  std::vector<NodeRow> many;
  for (int n = 1; n <= 40; ++n) many.push_back(free(n));
  state.setRows(many);
  CellGrid grid(24, 80);
  drawBoard(state, frame, grid);
  EXPECT_EQ(text(grid, 3).substr(0, 11), "│   1 Wai");
  EXPECT_NE(text(grid, 15).find(" 1-12 of 40 "), std::string::npos) << text(grid, 15);
  state.key({0, scan::kEnd, false}, 0);
  drawBoard(state, frame, grid);
  EXPECT_EQ(text(grid, 14).substr(0, 11), "│  40 Wai");
  EXPECT_NE(text(grid, 15).find(" 29-40 of 40 "), std::string::npos) << text(grid, 15);
}

TEST_F(View, TheEditorAndTheQuestionTakeTheirPlaces) {
  CellGrid grid(24, 80);
  state.key({0, scan::kDown, false}, 0);
  state.key({'h', 0, false}, 0);
  drawBoard(state, frame, grid);
  EXPECT_EQ(text(grid, 24), " Hang up Jörg Müller on node 2? (y/N)");
  EXPECT_EQ(grid.at(24, 1).attr, 0x4F);
  state.key({'n', 0, false}, 0);
  state.key({'m', 0, false}, 0);
  for (char c : std::string("Hello\rSecond li")) state.key({static_cast<std::uint8_t>(c), 0, false}, 0);
  drawBoard(state, frame, grid);
  EXPECT_EQ(text(grid, 2), "┌─ Message to node 2, Jörg Müller ─────────────────────────────────────────────┐");
  EXPECT_EQ(text(grid, 3), "│  1 : Hello                                                                   │");
  EXPECT_EQ(text(grid, 4), "│  2 : Second li                                                               │");
  EXPECT_EQ(text(grid, 23), "└──────────────────────────────────────────────────────────────────────────────┘");
  EXPECT_EQ(text(grid, 24), " Enter on a blank line sends  Esc does not send  20 x 70 characters at most");
  EXPECT_TRUE(grid.cursor.visible);
  EXPECT_EQ(grid.cursor.row, 4);
  EXPECT_EQ(grid.cursor.col, 17);
}

TEST(BoardTooSmall, SaysWhatItNeeds) {
  CellGrid grid(10, 40);
  drawTooSmall(grid);
  EXPECT_EQ(text(grid, 1), "The board needs a terminal of at least");
  EXPECT_EQ(text(grid, 2), "80x24; this one is 40x10. Make it");
  EXPECT_EQ(text(grid, 3), "larger, or press Q to leave.");
}

TEST(GridRenderer, WritesOnlyWhatChanged) {
  CellGrid grid(3, 10);
  grid.frame(1, 1, 3, 10, 0x03);
  grid.text(2, 2, "J\x94rg", 0x1F, 8);
  GridRenderer renderer(true, false);
  std::string first;
  renderer.render(grid, first);
  e2e::VtScreen vt(3, 10);
  vt.feed(first);
  EXPECT_EQ(vt.rowText(1), "┌────────┐");
  EXPECT_EQ(vt.rowText(2), "│Jörg    │");
  EXPECT_EQ(vt.cell(2, 2).attribute, 0x1F);
  std::string again;
  renderer.render(grid, again);
  EXPECT_EQ(again, "") << "nothing changed";
  grid.put(2, 3, 'a', 0x1F);
  std::string one;
  renderer.render(grid, one);
  EXPECT_EQ(one, "\x1b[2;3H\x1b[0;97;44ma");
  vt.feed(one);
  EXPECT_EQ(vt.rowText(2), "│Jarg    │");
}

TEST(GridRenderer, WithoutUtf8TheNearestAscii) {
  CellGrid grid(2, 6);
  grid.frame(1, 1, 2, 6, 0x07);
  grid.text(1, 2, "\x94\x18\x19\xDB", 0x07, 4, false);
  GridRenderer renderer(false, true);
  std::string out;
  renderer.render(grid, out);
  e2e::VtScreen vt(2, 6);
  vt.feed(out);
  EXPECT_EQ(vt.rowText(1), "+?^v#+");
  EXPECT_EQ(vt.rowText(2), "+----+");
  for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "ASCII only";
}

TEST(GridRenderer, TheLocaleSaysWhetherTheTerminalTakesUtf8) {
  struct Case {
    const char *all, *ctype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true}, {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, "C.UTF-8", "C", true},         {"C", "C.UTF-8", "en_US.UTF-8", false},
      {"", "", "fi_FI.UTF-8", true},           {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "POSIX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(localeIsUtf8(c.all, c.ctype, c.lang), c.utf8) << (c.lang ? c.lang : "-");
}

}  // namespace
}  // namespace kivot::spy
