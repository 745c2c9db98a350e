// The text field editor: editing keys in both modes, the full field, the number check.
#include <gtest/gtest.h>

#include "editor/dialogs.h"
#include "editor/editor_screen.h"
#include "tests/editor/editor_test_support.h"

namespace kivot::editor::test {
namespace {

using namespace keys;

struct FieldCase {
  const char* name;
  std::string value;
  int width, largest;
  Keys keys;
  std::string result;
  int bells = 0;
  int cursorColumn = 0;  // where the cursor was left; 0: not checked
};

class FieldEditor : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldEditor, Edits) {
  const FieldCase& c = GetParam();
  fake::FakePlatform p;
  press(p, c.keys);
  std::string result = editField(p.platform, {c.value, "Prompt.", " Title ", c.width, c.largest});
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(p.console.bells, c.bells);
  EXPECT_EQ(p.keys().pending(), 0u);
  if (c.cursorColumn) {
    EXPECT_EQ(p.console.screen().cursor().col, c.cursorColumn);
  }
  EXPECT_FALSE(p.console.screen().cursor().visible);
  EXPECT_EQ(p.console.screen().cursor().shape, CursorShape::Underline);
}

const std::string kName35 = "Bartholomew Quentin Montgomery-Fitz";  // 35 characters

INSTANTIATE_TEST_SUITE_P(
    Keys, FieldEditor,
    ::testing::Values(
        FieldCase{"InsertOnAbc", "ABC", 10, 0, {kHome, kRight, kIns, {'X', 0}, kEnter}, "AXBC", 0, 7},
        FieldCase{"OverwriteOnAbc", "ABC", 10, 0, Keys{kHome, kRight} + typed("X") + Keys{kEnter}, "AXC", 0, 7},
        FieldCase{"OverwriteBehindTheTextAppends", "AB", 10, 0, typed("C") + Keys{kEnter}, "ABC", 0, 8},
        FieldCase{"InsertBehindTheTextAppends", "AB", 10, 0, Keys{kIns} + typed("CD") + Keys{kEnter}, "ABCD", 0, 9},
        FieldCase{"FullFieldIgnoresTyping", kName35, 35, 0, typed("xy") + Keys{kHome} + typed("z") + Keys{kEnter},
                  kName35},
        FieldCase{"FullFieldIgnoresTypingInInsertMode", kName35, 35, 0, Keys{kIns, kHome} + typed("z") + Keys{kEnter},
                  kName35},
        FieldCase{"BackspaceMakesRoomInAFullField", kName35, 35, 0,
                  typed("x") + Keys{kBackspace} + typed("y!") + Keys{kEnter}, kName35.substr(0, 34) + "y"},
        FieldCase{"DeleteMakesRoomInAFullField", kName35, 35, 0, Keys{kHome, kDel} + typed("Q") + Keys{kEnter},
                  "Q" + kName35.substr(2)},
        FieldCase{"BackspaceAtColumnFiveDoesNothing", "ABC", 10, 0, {kHome, kBackspace, kEnter}, "ABC", 0, 5},
        FieldCase{"BackspaceRemovesLeftOfTheCursor", "ABC", 10, 0, {kLeft, kBackspace, kEnter}, "AC", 0, 6},
        FieldCase{"TerminalBackspaceToo", "ABC", 10, 0, {{127, 0}, kEnter}, "AB", 0, 7},
        FieldCase{"DeleteBehindTheTextDoesNothing", "ABC", 10, 0, {kEnd, kDel, kEnter}, "ABC", 0, 8},
        FieldCase{"DeleteRemovesUnderTheCursor", "ABC", 10, 0, {kHome, kRight, kDel, kEnter}, "AC", 0, 6},
        FieldCase{
            "CursorStopsAtBothEnds", "AB", 10, 0,
            Keys{kRight, kLeft, kLeft, kLeft, kLeft} + typed("Z") + Keys{kEnd, kRight} + typed("C") + Keys{kEnter},
            "ZBC", 0, 8},
        FieldCase{"OtherExtendedKeysAreIgnored", "AB", 10, 0, {kF1, kUp, kDown, {0, scan::kPgUp}, kEnter}, "AB", 0, 7},
        FieldCase{
            "ControlCharactersAreNotTaken", "AB", 10, 0,
            Keys{{'\t', 0}, {0x16, 0}, {0x07, 0}, {0x01, 0}, {0x1f, 0}, {0x0b, 0}} + typed("C\x82") + Keys{kEnter},
            "ABC\x82", 0, 9},
        FieldCase{"EscKeepsTheValue", "ABC", 10, 0, typed("XYZ") + Keys{kEsc}, "ABC"},
        FieldCase{"EmptyTextField", "ABC", 10, 0, {kBackspace, kBackspace, kBackspace, kEnter}, "", 0, 5},
        FieldCase{"NumberAboveTheLimitIsRefused", "2", 3, 255, Keys{kBackspace} + typed("300") + Keys{kEnter, kEnter},
                  "2", 1},
        FieldCase{"NumberAtTheLimitIsTaken", "2", 3, 255, Keys{kBackspace} + typed("255") + Keys{kEnter}, "255"},
        FieldCase{"RefusedAlsoOnEsc", "2", 3, 255, Keys{kBackspace} + typed("999") + Keys{kEsc, kEsc}, "2", 1},
        FieldCase{"EscReturnsThePreviousNumber", "2", 3, 255, Keys{kBackspace} + typed("12") + Keys{kEsc}, "2"},
        FieldCase{"NegativeNumberIsRefused", "2", 3, 255, Keys{kBackspace} + typed("-1") + Keys{kEnter, kEnter}, "2",
                  1},
        FieldCase{"TextInANumberFieldIsRefused", "2", 3, 255, Keys{kBackspace} + typed("1a") + Keys{kEnter, kEnter},
                  "2", 1},
        FieldCase{"EmptyNumberIsRefused", "2", 3, 255, {kBackspace, kEnter, kEnter}, "2", 1},
        FieldCase{"FractionIsTaken", "2", 3, 255, Keys{kBackspace} + typed("2.6") + Keys{kEnter}, "2.6"},
        FieldCase{"RefusedTwiceThenTaken", "7", 3, 255,
                  Keys{kBackspace} + typed("256") + Keys{kEnter} + Keys{kBackspace} + typed("x") + Keys{kEnter} +
                      Keys{kBackspace} + typed("24") + Keys{kEnter},
                  "24", 2}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The box over the menu background, with the number field waiting for a key.
TEST(FieldEditorScreen, BoxPromptAndField) {
  fake::FakePlatform p;
  drawBackground(p.console.screen());
  Picture seen;
  HardwareCursor cursor;
  StepScript script(p, {[&] {
                      seen = picture(p.console.screen(), 10, 1, 17, 80);
                      cursor = p.console.screen().cursor();
                      press(p, {kEsc});
                    }});
  editField(p.platform, {"2", "Number Of Nodes On The System.", " Nodes ", 3, 255});
  expectPicture(seen,
                {
                    "▓▓╒═ Nodes ═══════════════════════════════════════════════════════════════╕▓▓▓▓ ",
                    "▓▓│                                                                       │▓▓▓▓ ",
                    "▓▓│ Number Of Nodes On The System.                                        │▓▓▓▓ ",
                    "▓▓│                                                                       │▓▓▓▓ ",
                    "▓▓│ 2░░                                                                   │▓▓▓▓ ",
                    "▓▓│                                                                       │▓▓▓▓ ",
                    "▓▓╘═══════════════════════════════════════════════════════════════════════╛▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                },
                {
                    "bbccWWWWWWWccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccbbbb.",
                    "bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssbb.",
                    "bbccCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCcccccccccccccccccccccccccccccccccccccccccssbb.",
                    "bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssbb.",
                    "bbccWWWccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssbb.",
                    "bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssbb.",
                    "bbcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccssbb.",
                    "bbbbsssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssbb.",
                });
  EXPECT_EQ(cursor.row, 14);
  EXPECT_EQ(cursor.col, 6);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.shape, CursorShape::Underline);
}

TEST(FieldEditorScreen, InsertModeShowsAHalfBlockCursor) {
  fake::FakePlatform p;
  std::vector<CursorShape> shapes;
  auto shape = [&] { shapes.push_back(p.console.screen().cursor().shape); };
  StepScript script(p, {[&] { shape(), press(p, {kIns}); }, [&] { shape(), press(p, {kIns}); },
                        [&] { shape(), press(p, {kEnter}); }});
  editField(p.platform, {"ABC", "Prompt.", " Title ", 10, 0});
  EXPECT_EQ(shapes, (std::vector<CursorShape>{CursorShape::Underline, CursorShape::HalfBlock, CursorShape::Underline}));
}

TEST(FieldEditorScreen, RefusedNumberShowsThePreviousValueAgain) {
  fake::FakePlatform p;
  std::string typedField, shownAgain;
  int bellsSeen = -1;
  auto field = [&p] { return cp437ToUtf8(p.console.screen().rowText(14).substr(4, 3)); };
  StepScript script(p, {[&] { press(p, Keys{kBackspace} + typed("300")); },
                        [&] {
                          typedField = field();
                          press(p, {kEnter});
                        },
                        [&] {
                          shownAgain = field();
                          bellsSeen = p.console.bells;
                          press(p, {kEnter});
                        }});
  EXPECT_EQ(editField(p.platform, {"2", "Number Of Nodes On The System.", " Nodes ", 3, 255}), "2");
  EXPECT_EQ(typedField, "300");
  EXPECT_EQ(shownAgain, "2░░");
  EXPECT_EQ(bellsSeen, 1);
  EXPECT_EQ(p.console.screen().cursor().col, 6);
}

}  // namespace
}  // namespace kivot::editor::test
