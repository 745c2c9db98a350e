// The colour picker and the yes/no dialog.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/dialogs.h"
#include "editor/editor_screen.h"
#include "tests/editor/editor_test_support.h"

namespace kivot::editor::test {
namespace {

using namespace keys;

std::string code(int c) { return std::string(1, static_cast<char>(c)); }

// The picker over the menu background, waiting for a key: the ◘ on the cell of the code, the
// rest of the grid ♦ in its own colours, the frame, the title and the shadow. The mark is in its
// cell's colours, or, where those are one colour, in white (black on light grey).
TEST(PickerScreen, GridFrameShadowAndMark) {
  struct Case {
    int code, markRow, markCol, markAttr;
  };
  for (Case c : {Case{15, 11, 47, 15}, Case{32, 13, 32, 32}, Case{0, 11, 32, 15}, Case{127, 18, 47, 127},
                 Case{0x11, 12, 33, 0x1F}, Case{0x77, 18, 39, 0x70},
                 Case{0xC8, 15, 40, 0x48}}) {  // 0xC8 blinks: it starts on its low seven bits, 0x48
    fake::FakePlatform p;
    TextScreen& s = p.console.screen();
    drawBackground(s);
    Picture seen;
    bool gridColoured = true, marked = false;
    int markAttr = -1;
    StepScript script(p, {[&] {
                        marked = s.charAt(c.markRow, c.markCol) == 8;
                        markAttr = s.attrAt(c.markRow, c.markCol);
                        s.put(c.markRow, c.markCol, 4,
                              static_cast<std::uint8_t>((c.markRow - 11) * 16 + c.markCol - 32));
                        seen = picture(s, 10, 30, 21, 51);
                        for (int b = 0; b < 8; ++b)
                          for (int f = 0; f < 16; ++f) gridColoured &= s.attrAt(11 + b, 32 + f) == b * 16 + f;
                        press(p, {kEsc});
                      }});
    pickColour(p.platform, code(c.code), " Page Text ");
    EXPECT_TRUE(marked) << c.code;
    EXPECT_EQ(markAttr, c.markAttr) << c.code;
    EXPECT_TRUE(gridColoured) << c.code;
    expectPicture(seen,
                  {
                      "▓╒═ Page Text ════╕▓▓▓",
                      "▓│♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦│▓▓▓",
                      "O│♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦│tin",
                      "▓│♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦│▓▓▓",
                      "t│♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦│s B",
                      "▓│♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦│▓▓▓",
                      "▓│♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦│▓▓▓",
                      "▓│♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦│▓▓▓",
                      "▓│♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦♦│▓▓▓",
                      "▓╘════════════════╛▓▓▓",
                      "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
                      "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
                  },
                  {
                      "bccWWWWWWWWWWWcccccbbb",
                      "bc?b?C???.sl?cr??wcssb",
                      "Wc???????????Q???WcssW",
                      "bc????????????????cssb",
                      "Wc????????????????cssW",
                      "bc????????????????cssb",
                      "bc????????????????cssb",
                      "bc????????????????cssb",
                      "bc????????????????cssb",
                      "bccccccccccccccccccssb",
                      "bbbssssssssssssssssssb",
                      "bbbbbbbbbbbbbbbbbbbbbb",
                  });
  }
}

struct PickCase {
  const char* name;
  int code;
  Keys keys;
  int result;
};

class PickColour : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickColour, MovesWrapsAndPutsTheScreenBack) {
  const PickCase& c = GetParam();
  fake::FakePlatform p;
  drawBackground(p.console.screen());
  const TextScreen before = p.console.screen();
  press(p, c.keys);
  EXPECT_EQ(pickColour(p.platform, code(c.code), " Line "), code(c.result));
  EXPECT_TRUE(std::equal(before.data(), before.data() + kScreenBytes, p.console.screen().data()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PickColour,
    ::testing::Values(PickCase{"EnterKeepsTheStartCell", 15, {kEnter}, 15},
                      PickCase{"RightOnColumn15WrapsToColumn0", 15, {kRight, kEnter}, 0},
                      PickCase{"UpOnRow0WrapsToRow7", 15, {kUp, kEnter}, 7 * 16 + 15},
                      PickCase{"LeftOnColumn0WrapsToColumn15", 32, {kLeft, kEnter}, 32 + 15},
                      PickCase{"DownOnRow7WrapsToRow0", 0x74, {kDown, kEnter}, 4},
                      PickCase{"BlackOnGreen", 15, {kRight, kDown, kDown, kEnter}, 32},
                      PickCase{"EscKeepsTheValue", 15, {kRight, kDown, kEsc}, 15},
                      PickCase{"OtherKeysDoNothing", 9,
                               Keys{kHome, kF1, BiosKey{0, scan::kPgDn}} + typed("a ") + Keys{kEnter}, 9},
                      PickCase{"BlinkCodeStartsOnItsLowSevenBits", 0xC8, {kEnter}, 0x48},
                      PickCase{"BlinkCodeKeptOnEsc", 0xC8, {kLeft, kEsc}, 0xC8}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(YesNoScreen, ButtonsBlinkOnTheSelection) {
  fake::FakePlatform p;
  drawBackground(p.console.screen());
  Picture asked, afterRight;
  StepScript script(p, {[&] {
                          asked = picture(p.console.screen(), 10, 21, 18, 57);
                          press(p, {kRight});
                        },
                        [&] {
                          afterRight = picture(p.console.screen(), 14, 21, 15, 57);
                          press(p, {kEsc});
                        }});
  askYesNo(p.platform, "Yes", "Save Changes?", " Exiting ");
  expectPicture(asked,
                {
                    "▓╒═ Exiting ═════════════════════╕▓▓▓",
                    "▓│                               │▓▓▓",
                    "▓│ Save Changes?                 │▓▓▓",
                    "▓│                               │▓▓▓",
                    "▓│        Yes  ▄     No   ▄      │▓▓▓",
                    "▓│       ▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀      │▓▓▓",
                    "▓╘═══════════════════════════════╛▓▓▓",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
                },
                {
                    "bccWWWWWWWWWccccccccccccccccccccccbbb",
                    "bcccccccccccccccccccccccccccccccccssb",
                    "bccCCCCCCCCCCCCCccccccccccccccccccssb",
                    "bcccccccccccccccccccccccccccccccccssb",
                    "bcccccccYYYYYYYssssQQQQQQQscccccccssb",
                    "bccccccccsssssssssssssssssscccccccssb",
                    "bcccccccccccccccccccccccccccccccccssb",
                    "bbbsssssssssssssssssssssssssssssssssb",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                });
  expectPicture(afterRight,
                {
                    "▓│        Yes  ▄     No   ▄      │▓▓▓",
                    "▓│       ▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀      │▓▓▓",
                },
                {
                    "bcccccccQQQQQQQssssYYYYYYYscccccccssb",
                    "bccccccccsssssssssssssssssscccccccssb",
                });
}

struct YesNoCase {
  const char* name;
  std::string defaultAnswer;
  Keys keys;
  std::string result;
};

class YesNo : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(YesNo, Answers) {
  const YesNoCase& c = GetParam();
  fake::FakePlatform p;
  press(p, c.keys);
  EXPECT_EQ(askYesNo(p.platform, c.defaultAnswer, "Save Changes?", " Exiting "), c.result);
  EXPECT_EQ(p.keys().pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, YesNo,
                         ::testing::Values(YesNoCase{"EnterOnTheDefaultYes", "Yes", {kEnter}, "Yes"},
                                           YesNoCase{"RightSelectsNo", "Yes", {kRight, kEnter}, "No"},
                                           YesNoCase{"LeftSelectsYes", "No", {kLeft, kEnter}, "Yes"},
                                           YesNoCase{"RightTwiceStaysOnNo", "Yes", {kRight, kRight, kEnter}, "No"},
                                           YesNoCase{"EscGivesTheDefaultYesEvenOnNo", "Yes", {kRight, kEsc}, "Yes"},
                                           YesNoCase{"EscGivesTheDefaultNoEvenOnYes", "No", {kLeft, kEsc}, "No"},
                                           YesNoCase{"AnyOtherDefaultStartsOnNo", "Maybe", {kEnter}, "No"},
                                           YesNoCase{"EscGivesThatDefaultItself", "Maybe", {kEsc}, "Maybe"},
                                           YesNoCase{"OtherKeysDoNothing", "Yes",
                                                     Keys{kUp, kDown, kF1} + typed("n") + Keys{kEnter}, "Yes"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace kivot::editor::test
