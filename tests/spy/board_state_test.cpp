// The board's keys, without a terminal or a door: what each key chooses, asks for or refuses, and
// the message editor's rules, which are the door's.
#include "spy/board_state.h"

#include <gtest/gtest.h>

#include "platform/spy/spy_messages.h"

namespace kivot::spy {
namespace {

BiosKey ch(char c) { return {static_cast<std::uint8_t>(c), 0, false}; }
BiosKey scanKey(std::uint8_t s) { return {0, s, false}; }

NodeRow row(int node, bool occupied, bool door, const std::string& caller = "") {
  NodeRow r;
  r.node = node;
  r.occupied = r.recorded = occupied;
  r.door = door;
  r.caller = caller.empty() ? (occupied ? "Caller " + std::to_string(node) : "Waiting For A Call") : caller;
  return r;
}

class Keys : public ::testing::Test {
 protected:
  Keys() {
    std::vector<NodeRow> rows;
    for (int n = 1; n <= 25; ++n) rows.push_back(row(n, n == 3 || n == 12, n == 3));
    state.setRows(rows);
  }
  BoardAction press(BiosKey key) { return state.key(key, nowMs); }
  BoardAction type(std::string_view keys) {
    BoardAction last;
    for (char c : keys) last = press(ch(c));
    return last;
  }
  int chosen() const { return state.chosen() ? state.chosen()->node : 0; }

  BoardState state;
  std::int64_t nowMs = 1000000;
};

TEST_F(Keys, ANodeNumberOrTheArrowsChoose) {
  EXPECT_EQ(chosen(), 1);
  press(scanKey(scan::kDown));
  press(scanKey(scan::kDown));
  EXPECT_EQ(chosen(), 3);
  press(scanKey(scan::kUp));
  EXPECT_EQ(chosen(), 2);
  press(scanKey(scan::kEnd));
  EXPECT_EQ(chosen(), 25);
  press(scanKey(scan::kPgUp));
  EXPECT_EQ(chosen(), 15);
  press(scanKey(scan::kHome));
  press(scanKey(scan::kUp));
  EXPECT_EQ(chosen(), 1) << "no further than the first";
  // Digits typed together are one number; a pause, or one past the highest node, starts anew.
  type("12");
  EXPECT_EQ(chosen(), 12);
  nowMs += BoardState::kNumberGapMs;
  type("2");
  EXPECT_EQ(chosen(), 2);
  type("5");
  EXPECT_EQ(chosen(), 25);
  type("7");  // 257 is no node: 7 is
  EXPECT_EQ(chosen(), 7);
  nowMs += BoardState::kNumberGapMs;
  type("0");
  EXPECT_EQ(state.status(), "no node 0 on the board");
  EXPECT_EQ(chosen(), 7);
}

TEST_F(Keys, TheChosenNodeStaysChosenAsTheRowsChange) {
  type("12");
  std::vector<NodeRow> fewer = {row(3, true, true), row(12, false, false), row(20, false, false)};
  state.setRows(fewer);
  EXPECT_EQ(chosen(), 12);
  state.setRows({row(1, false, false)});
  EXPECT_EQ(chosen(), 1);
}

TEST_F(Keys, WatchChatTimeAndHangUpGoThroughTheDoor) {
  struct Case {
    std::string keys;
    BoardAction::Kind kind;
    bool chat;
    std::string_view ask;
  } cases[] = {
      {"\r", BoardAction::Kind::Watch, false, ""},        {"c", BoardAction::Kind::Watch, true, ""},
      {"C", BoardAction::Kind::Watch, true, ""},          {"+", BoardAction::Kind::Ask, false, kAskMoreTime},
      {"=", BoardAction::Kind::Ask, false, kAskMoreTime}, {"-", BoardAction::Kind::Ask, false, kAskLessTime},
      {"hy", BoardAction::Kind::Ask, false, kAskHangUp},  {"HY", BoardAction::Kind::Ask, false, kAskHangUp},
  };
  type("3");
  for (const Case& c : cases) {
    BoardAction a = type(c.keys);
    EXPECT_EQ(a.kind, c.kind) << c.keys;
    EXPECT_EQ(a.node, 3) << c.keys;
    EXPECT_EQ(a.chat, c.chat) << c.keys;
    EXPECT_EQ(a.ask, c.ask) << c.keys;
  }
  // Anything but y is no.
  EXPECT_EQ(type("h").kind, BoardAction::Kind::None);
  EXPECT_EQ(state.mode(), BoardMode::ConfirmHangUp);
  EXPECT_EQ(type("\r").kind, BoardAction::Kind::None);
  EXPECT_EQ(state.status(), "no hang-up");
  EXPECT_EQ(state.mode(), BoardMode::Browse);
  // A node without a door: each says why nothing is done.
  nowMs += BoardState::kNumberGapMs;
  type("12");
  for (char key : {'\r', 'c', 'h', '+', '-'}) {
    EXPECT_EQ(press(ch(key)).kind, BoardAction::Kind::None) << key;
    EXPECT_TRUE(state.status().starts_with("no door runs on node 12: ")) << state.status();
  }
  EXPECT_EQ(type("q").kind, BoardAction::Kind::Quit);
  EXPECT_EQ(press(ch(27)).kind, BoardAction::Kind::Quit);
}

TEST_F(Keys, MessagesFollowTheDoorsEditorRules) {
  type("12");
  EXPECT_EQ(type("m").kind, BoardAction::Kind::None);
  ASSERT_EQ(state.mode(), BoardMode::Compose);
  EXPECT_EQ(state.compose().node, 12);
  EXPECT_EQ(state.compose().recipient, "Caller 12");
  // Printable characters only, 70 at most; Backspace takes the last; a blank line sends.
  press({'x', 45, true});  // an Alt chord is no character
  type(std::string(75, 'x'));
  press({0, scan::kLeft, false});
  press({8, 0, false});
  press({127, 0, false});
  EXPECT_EQ(state.compose().line, std::string(68, 'x'));
  type("\r");
  type("\x01\x07second\r");
  BoardAction sent = type("\r");
  EXPECT_EQ(sent.kind, BoardAction::Kind::Send);
  EXPECT_EQ(sent.node, 12);
  EXPECT_FALSE(sent.toAll);
  EXPECT_EQ(sent.body, (std::vector<std::string>{std::string(68, 'x'), "second", ""}));
  EXPECT_EQ(state.mode(), BoardMode::Browse);

  // Twenty lines send at once, with the empty line behind them.
  type("a");
  ASSERT_EQ(state.mode(), BoardMode::Compose);
  EXPECT_EQ(state.compose().node, 0);
  BoardAction full;
  for (int i = 1; i <= 20; ++i) full = type("line " + std::to_string(i) + "\r");
  EXPECT_EQ(full.kind, BoardAction::Kind::Send);
  EXPECT_TRUE(full.toAll);
  ASSERT_EQ(full.body.size(), 21u);
  EXPECT_EQ(full.body[19], "line 20");
  EXPECT_EQ(full.body[20], "");

  // Esc sends nothing; nor does a blank first line.
  type("m");
  type("never");
  EXPECT_EQ(press({27, 0, false}).kind, BoardAction::Kind::None);
  EXPECT_EQ(state.status(), "the message was not sent");
  type("m");
  EXPECT_EQ(type("\r").kind, BoardAction::Kind::None);
  EXPECT_EQ(state.status(), "nothing to send");
  // A free node has nobody to write to.
  nowMs += BoardState::kNumberGapMs;
  type("5m");
  EXPECT_EQ(state.mode(), BoardMode::Browse);
  EXPECT_EQ(state.status(), "nobody is on node 5");
}

// A message goes where the door's own send puts one: to a caller the node's record names. One
// only its door knows of (a BBS that writes no records) is on the board, and no message reaches him.
TEST(BoardKeysAlone, NobodyOnLineByTheRecordsHasNoMessage) {
  BoardState state;
  NodeRow doorOnly = row(2, true, true);
  doorOnly.recorded = false;
  state.setRows({row(1, false, false), doorOnly});
  EXPECT_EQ(state.key(ch('a'), 0).kind, BoardAction::Kind::None);
  EXPECT_EQ(state.status(), "nobody is on line");
  EXPECT_EQ(state.mode(), BoardMode::Browse);
  state.key(scanKey(scan::kDown), 0);
  EXPECT_EQ(state.key(ch('m'), 0).kind, BoardAction::Kind::None);
  EXPECT_EQ(state.status(), "nobody is on node 2");
  EXPECT_EQ(state.key(ch('h'), 0).kind, BoardAction::Kind::None);
  EXPECT_EQ(state.mode(), BoardMode::ConfirmHangUp) << "his door can still hang him up";
}

}  // namespace
}  // namespace kivot::spy
