// The menu screen: layout, the four menus, moving between them, the entries' dialogs and the
// DOS shell, on a fake console with scripted keys.
#include <gtest/gtest.h>

#include "editor/menu_table.h"
#include "formats/config_record.h"
#include "tests/editor/editor_test_support.h"

namespace kivot::editor::test {
namespace {

using namespace keys;

Keys toEntry(int m, int e) {
  Keys k(static_cast<std::size_t>(m - 1), kRight);
  k.insert(k.end(), static_cast<std::size_t>(e - 1), kDown);
  return k;
}

// The bar title drawn highlighted and the highlighted label of the open menu.
struct Highlight {
  std::string barTitle, label;
  friend bool operator==(const Highlight&, const Highlight&) = default;
};
std::ostream& operator<<(std::ostream& os, const Highlight& h) {
  return os << '"' << h.barTitle << "\" / \"" << h.label << '"';
}

Highlight highlighted(const TextScreen& s) {
  Highlight h;
  for (int m = 1; m <= kMenuCount; ++m) {
    const Menu& menu = editor::menu(m);
    if (s.attrAt(3, menu.boxLeft) != 0x1F) continue;
    h.barTitle = menu.barTitle;
    for (int e = 1; e <= static_cast<int>(menu.entries.size()); ++e)
      if (s.attrAt(4 + e, menu.entryColumn()) == 0x1F)
        h.label =
            s.rowText(4 + e).substr(static_cast<std::size_t>(menu.entryColumn() - 1), menu.entries[0].label.size());
  }
  return h;
}

std::string helpLine(const TextScreen& s) {
  std::string row = s.rowText(24);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

class MenuScreen : public ::testing::Test {
 protected:
  // An existing KIVOT.CFG with the defaults, so that leaving asks nothing.
  void SetUp() override {
    run_.env["RA"] = dir_.path();
    run_.env["FLAXU"] = dir_.path();
    storeConfig(dir_.file("KIVOT.CFG"), ConfigRecord::defaults());
  }
  TempDir dir_;
  EditorRun run_;
};

TEST_F(MenuScreen, FirstScreen) {
  Picture seen;
  bool cursorShown = true;
  auto outcome = run_.run({[&] {
    seen = picture(run_.screen(), 1, 1, 25, 80);
    cursorShown = run_.screen().cursor().visible;
    press(run_.platform, {kEsc});
  }});
  EXPECT_EQ(outcome.exitCode, 0);
  expectPicture(seen,
                {
                    "RemoteAccess Zantovik Configuration, v1.00                                      ",
                    "─────────────────────────────────────────────────────────────────────────────── ",
                    "   System          Paths         Listing     Colors                             ",
                    "──╒════════════╕─────────────────────────────────────────────────────────────── ",
                    "▓▓│ SysOp Name │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓│ BBS Name   │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓│ DOS Shell  │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓│ Exit       │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓╘════════════╛▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ KIVOT Who's-Online Settings ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ Multi-Node RemoteAccess BBS ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓ ",
                    "─────────────────────────────────────────────────────────────────────────────── ",
                    "System Operator's Name                                                          ",
                    "                                                                                ",
                },
                {
                    "cccccccccccccccccccccccccccccccccccccccccc......................................",
                    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww.",
                    "CCWWWWWWWWCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC..",
                    "wwccccccccccccccwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww.",
                    "bbcWWWWWWWWWWWWcssbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbcCCCCCCCCCCCCcssbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbcCCCCCCCCCCCCcssbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbcCCCCCCCCCCCCcssbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbccccccccccccccssbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbssssssssssssssbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                    "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww.",
                    "ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc.",
                    "................................................................................",
                });
  EXPECT_FALSE(cursorShown);
}

// Each menu open, its first entry highlighted: the box, the shadow and one column around them.
struct OpenMenuCase {
  int menu;
  int top, left, bottom, right;
  std::vector<std::string> text, colours;
};

class OpenMenu : public MenuScreen, public ::testing::WithParamInterface<OpenMenuCase> {};

TEST_P(OpenMenu, BoxLabelsAndShadow) {
  const OpenMenuCase& c = GetParam();
  Picture seen;
  run_.run({run_.press(toEntry(c.menu, 1)), [&] {
              seen = picture(run_.screen(), c.top, c.left, c.bottom, c.right);
              press(run_.platform, {kEsc});
            }});
  expectPicture(seen, c.text, c.colours);
}

INSTANTIATE_TEST_SUITE_P(Menus, OpenMenu,
                         ::testing::Values(OpenMenuCase{1,
                                                        3,
                                                        2,
                                                        10,
                                                        19,
                                                        {
                                                            "  System          ",
                                                            "─╒════════════╕───",
                                                            "▓│ SysOp Name │▓▓▓",
                                                            "▓│ BBS Name   │▓▓▓",
                                                            "▓│ DOS Shell  │▓▓▓",
                                                            "▓│ Exit       │▓▓▓",
                                                            "▓╘════════════╛▓▓▓",
                                                            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
                                                        },
                                                        {
                                                            "CWWWWWWWWCCCCCCCCC",
                                                            "wccccccccccccccwww",
                                                            "bcWWWWWWWWWWWWcssb",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "bccccccccccccccssb",
                                                            "bbbssssssssssssssb",
                                                        }},
                                           OpenMenuCase{2,
                                                        3,
                                                        18,
                                                        7,
                                                        34,
                                                        {
                                                            "  Paths         L",
                                                            "─╒═══════════╕───",
                                                            "▓│ Semaphore │▓▓▓",
                                                            "▓╘═══════════╛▓▓▓",
                                                            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
                                                        },
                                                        {
                                                            "CWWWWWWWCCCCCCCCC",
                                                            "wcccccccccccccwww",
                                                            "bcWWWWWWWWWWWcssb",
                                                            "bcccccccccccccssb",
                                                            "bbbsssssssssssssb",
                                                        }},
                                           OpenMenuCase{3,
                                                        3,
                                                        32,
                                                        16,
                                                        49,
                                                        {
                                                            "  Listing     Colo",
                                                            "─╒════════════╕───",
                                                            "▓│ Nodes      │▓▓▓",
                                                            "▓│ Top        │▓▓▓",
                                                            "▓│ Browsing   │▓▓▓",
                                                            "▓│ Transfer   │▓▓▓",
                                                            "▓│ Msg Base   │▓▓▓",
                                                            "▓│ Door       │▓▓▓",
                                                            "▓│ SysOp Chat │▓▓▓",
                                                            " │ Quest      │ett",
                                                            "▓│ RTC        │▓▓▓",
                                                            "-│ New-User   │ess",
                                                            "▓╘════════════╛▓▓▓",
                                                            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
                                                        },
                                                        {
                                                            "CWWWWWWWWWCCCCCCCC",
                                                            "wccccccccccccccwww",
                                                            "bcWWWWWWWWWWWWcssb",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "WcCCCCCCCCCCCCcssW",
                                                            "bcCCCCCCCCCCCCcssb",
                                                            "WcCCCCCCCCCCCCcssW",
                                                            "bccccccccccccccssb",
                                                            "bbbssssssssssssssb",
                                                        }},
                                           OpenMenuCase{4,
                                                        3,
                                                        44,
                                                        17,
                                                        60,
                                                        {
                                                            "  Colors         ",
                                                            "─╒═══════════╕───",
                                                            "▓│ Line      │▓▓▓",
                                                            "▓│ Name      │▓▓▓",
                                                            "▓│ Baud      │▓▓▓",
                                                            "▓│ Location  │▓▓▓",
                                                            "▓│ Status    │▓▓▓",
                                                            "▓│ Prompt    │▓▓▓",
                                                            "▓│ Hotkey    │▓▓▓",
                                                            "e│ Number    │▓▓▓",
                                                            "▓│ Colon     │▓▓▓",
                                                            "A│ Page Text │▓▓▓",
                                                            "▓│ Header    │▓▓▓",
                                                            "▓╘═══════════╛▓▓▓",
                                                            "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
                                                        },
                                                        {
                                                            "CWWWWWWWWCCCCCCCC",
                                                            "wcccccccccccccwww",
                                                            "bcWWWWWWWWWWWcssb",
                                                            "bcCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCcssb",
                                                            "WcCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCcssb",
                                                            "WcCCCCCCCCCCCcssb",
                                                            "bcCCCCCCCCCCCcssb",
                                                            "bcccccccccccccssb",
                                                            "bbbsssssssssssssb",
                                                        }}));

struct MoveCase {
  const char* name;
  Keys keys;
  Highlight expected;
  std::string help;
};

class MenuMoves : public MenuScreen, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMoves, HighlightAndHelp) {
  const MoveCase& c = GetParam();
  Highlight seen;
  std::string help;
  run_.run({run_.press(c.keys), [&] {
              seen = highlighted(run_.screen());
              help = helpLine(run_.screen());
              press(run_.platform, {kEsc});
            }});
  EXPECT_EQ(seen, c.expected);
  EXPECT_EQ(help, c.help);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuMoves,
    ::testing::Values(
        MoveCase{"Start", {}, {" System ", " SysOp Name "}, "System Operator's Name"},
        MoveCase{"LeftOnSystemOpensColors", {kLeft}, {" Colors ", " Line      "}, "Color Of Line/Node Number"},
        MoveCase{"RightOnColorsOpensSystem",
                 {kRight, kRight, kRight, kRight},
                 {" System ", " SysOp Name "},
                 "System Operator's Name"},
        MoveCase{"UpOnFirstListingEntryWraps",
                 {kRight, kRight, kUp},
                 {" Listing ", " New-User   "},
                 "Status To Display When Someone Is Logging On As A New-User"},
        MoveCase{
            "DownOnHeaderWrapsToLine", {kLeft, kUp, kDown}, {" Colors ", " Line      "}, "Color Of Line/Node Number"},
        MoveCase{"PathsHasOneEntry",
                 {kRight, kUp, kDown, kDown},
                 {" Paths ", " Semaphore "},
                 "Full Path To Semaphore Directory"},
        MoveCase{"LeftAndRightStartOnTheFirstEntry",
                 {kDown, kDown, kRight, kDown, kLeft},
                 {" System ", " SysOp Name "},
                 "System Operator's Name"},
        MoveCase{"OtherKeysDoNothing",
                 Keys{kDown} + typed("x ") + Keys{kF1, kHome, kBackspace, kIns},
                 {" System ", " BBS Name   "},
                 "Name Of Bulletin Board System"},
        MoveCase{"UpToExit", {kUp}, {" System ", " Exit       "}, "Exits, Asking You To Save If Changes Were Made"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A semaphore directory each door would take from its own working directory: the Semaphore entry's
// help line says so in light red, and the editor leaves a note for standard error; a full path
// gets neither.
TEST_F(MenuScreen, ARelativeSemaphoreDirectoryIsWarnedAbout) {
  struct Case {
    const char* path;
    std::string help;
    std::uint8_t colour;
    bool note;
  } cases[] = {
      {"SEM/", "Not A Full Path: Each Door Would Look For It Where It Was Started", 0x0C, true},
      {"C:SEM\\", "Not A Full Path: Each Door Would Look For It Where It Was Started", 0x0C, true},
      {"/srv/bbs/sem/", "Full Path To Semaphore Directory", 0x0B, false},
      {"C:\\RA\\SEM\\", "Full Path To Semaphore Directory", 0x0B, false},
  };
  for (const Case& c : cases) {
    ConfigRecord r = ConfigRecord::defaults();
    r.setSemaphorePath(c.path);
    storeConfig(dir_.file("KIVOT.CFG"), r);
    EditorRun run;
    run.env = run_.env;
    std::string help;
    std::uint8_t colour = 0;
    EditorOutcome outcome = run.run({run.press({kRight}), [&] {
                                       help = helpLine(run.screen());
                                       colour = run.screen().attrAt(24, 1);
                                       press(run.platform, {kEsc});
                                     }});
    EXPECT_EQ(outcome.exitCode, 0) << c.path;
    EXPECT_EQ(help, c.help) << c.path;
    EXPECT_EQ(colour, c.colour) << c.path;
    EXPECT_EQ(outcome.leavingNote.find("is not a full path") != std::string::npos, c.note) << outcome.leavingNote;
  }
}

TEST_F(MenuScreen, DosShellClearsTheScreenAndComesBackToTheSameEntry) {
  Picture inShell;
  Highlight after;
  run_.platform.console.onShell = [&] { inShell = picture(run_.screen(), 1, 1, 25, 80); };
  auto outcome = run_.run({run_.press({kDown, kDown, kEnter}), [&] {
                             after = highlighted(run_.screen());
                             press(run_.platform, {kEsc});
                           }});
  EXPECT_EQ(run_.platform.console.shells, 1);
  for (std::size_t row = 0; row < inShell.text.size(); ++row) {
    EXPECT_EQ(inShell.text[row], std::string(80, ' ')) << row;
    EXPECT_EQ(inShell.colours[row], std::string(80, '.')) << row;
  }
  EXPECT_EQ(after, (Highlight{" System ", " DOS Shell  "}));
  EXPECT_EQ(outcome.exitCode, 0);  // nothing changed: left without a question
}

TEST_F(MenuScreen, DosShellThatCannotStartSaysSoUntilAKey) {
  run_.platform.console.shellResult = -1;
  Picture note;
  Highlight after;
  auto outcome = run_.run({run_.press({kDown, kDown, kEnter}),
                           [&] {
                             note = picture(run_.screen(), 1, 1, 2, 66);
                             press(run_.platform, typed("x"));
                           },
                           [&] {
                             after = highlighted(run_.screen());
                             press(run_.platform, {kEsc});
                           }});
  expectPicture(note, {"Could not start the command interpreter. Press a key to go back.  ", std::string(66, ' ')},
                {std::string(64, 'r') + "..", std::string(66, '.')});
  EXPECT_EQ(after, (Highlight{" System ", " DOS Shell  "}));
  EXPECT_EQ(outcome.exitCode, 0);
}

TEST_F(MenuScreen, ExitEntryLeavesLikeEsc) {
  auto outcome = run_.run({run_.press({kUp, kEnter})});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(run_.screen().rowText(1), std::string(80, ' '));
}

// A first run with CONFIG.RA: every entry opens its dialog with its own title, prompt, width and
// value: the three names from CONFIG.RA, everything else the defaults.
struct EntryCase {
  int menu, entry;
  std::string title, prompt, value;
  int width;
};

class EntryDialogs : public ::testing::TestWithParam<EntryCase> {};

std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

TEST_P(EntryDialogs, OpenWithTheirParameters) {
  const EntryCase& c = GetParam();
  TempDir dir;
  dir.write("CONFIG.RA", configRa("The Fox Den", "Ann Sysop", "C:\\RA\\SEM\\"));
  EditorRun run;
  run.env["RA"] = dir.path();
  run.env["FLAXU"] = dir.path();
  std::string title, prompt, field;
  run.run({run.press(toEntry(c.menu, c.entry) + Keys{kEnter}), [&] {
             const TextScreen& s = run.screen();
             title = s.rowText(10).substr(4, c.title.size());
             prompt = trimmed(s.rowText(12).substr(4, 70));
             field = s.rowText(14).substr(4, static_cast<std::size_t>(c.width));
             press(run.platform, {kEsc, kEsc, kRight, kEnter});  // close, leave, answer No
           }});
  EXPECT_EQ(title, c.title);
  EXPECT_EQ(prompt, c.prompt);
  std::string fill(static_cast<std::size_t>(c.width) - c.value.size(), "░"_cp437[0]);
  EXPECT_EQ(field, c.value + fill);
  EXPECT_FALSE(dir.exists("KIVOT.CFG"));  // answered No
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryDialogs,
    ::testing::Values(EntryCase{1, 1, " SysOp Name ", "The System Operator's Name.", "Ann Sysop", 35},
                      EntryCase{1, 2, " BBS Name ", "The Name Of The BBS.", "The Fox Den", 30},
                      EntryCase{2, 1, " Semaphore Directory ", "The Full Path To The Semaphore Directory.",
                                "C:\\RA\\SEM\\", 60},
                      EntryCase{3, 1, " Nodes ", "Number Of Nodes On The System.", "2", 3},
                      EntryCase{3, 2, " Top ", "The Line Where The Header File Ends And The Listing Starts.", "7", 3},
                      EntryCase{3, 3, " Browsing ", "Status While 'Browsing'", "Browsing The Menus", 70},
                      EntryCase{3, 4, " Transfer ", "Status While 'Tansfer'", "File Transfer", 70},
                      EntryCase{3, 5, " Msg Base ", "Status While 'Msg Base'", "Message Base", 70},
                      EntryCase{3, 6, " Door ", "Status While 'Door'", "External Door", 70},
                      EntryCase{3, 7, " SysOp Chat ", "Status While 'SysOp Chat'", "SysOp Chat", 70},
                      EntryCase{3, 8, " Questionnaire ", "Status While 'Questionnaire'", "Questionnaire", 70},
                      EntryCase{3, 9, " RTC ", "Status While 'Real-Time Conference'", "Real-Time Conference", 70},
                      EntryCase{3, 10, " New-User ", "Status While 'New-User'", "New-User Logging On", 70}));

// The colour entries open the picker with their title, marking the cell of the default code.
struct ColourEntryCase {
  int entry;
  std::string title;
  int code;
};

class ColourEntries : public ::testing::TestWithParam<ColourEntryCase> {};

TEST_P(ColourEntries, OpenThePickerOnTheirCode) {
  const ColourEntryCase& c = GetParam();
  TempDir dir;
  EditorRun run;
  run.env["RA"] = dir.path();
  run.env["FLAXU"] = dir.path();
  std::string title;
  int markRow = 0, markCol = 0;
  run.run({run.press(toEntry(4, c.entry) + Keys{kEnter}), [&] {
             const TextScreen& s = run.screen();
             title = s.rowText(10).substr(32, c.title.size());
             for (int row = 11; row <= 18; ++row)
               for (int col = 32; col <= 47; ++col)
                 if (s.charAt(row, col) == 8) markRow = row, markCol = col;
             press(run.platform, {kEsc, kEsc, kRight, kEnter});
           }});
  EXPECT_EQ(title, c.title);
  EXPECT_EQ(markRow, 11 + c.code / 16);
  EXPECT_EQ(markCol, 32 + c.code % 16);
}

INSTANTIATE_TEST_SUITE_P(Colours, ColourEntries,
                         ::testing::Values(ColourEntryCase{1, " Line ", 15}, ColourEntryCase{2, " Name ", 11},
                                           ColourEntryCase{3, " Baud ", 9}, ColourEntryCase{4, " Location ", 3},
                                           ColourEntryCase{5, " Status ", 1}, ColourEntryCase{6, " Prompt ", 11},
                                           ColourEntryCase{7, " Hotkey ", 9}, ColourEntryCase{8, " Number ", 15},
                                           ColourEntryCase{9, " Colon ", 8}, ColourEntryCase{10, " Page Text ", 7},
                                           ColourEntryCase{11, " Header ", 15}));

}  // namespace
}  // namespace kivot::editor::test
