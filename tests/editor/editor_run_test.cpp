// Whole runs of the editor against real files: first run and CONFIG.RA, loading, saving, what
// survives a save, change detection, the failure handler and the saving box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "editor/editor_screen.h"
#include "editor/editor_state.h"
#include "editor/failure_report.h"
#include "editor/save_exit.h"
#include "formats/config_record.h"
#include "tests/editor/editor_test_support.h"

namespace kivot::editor::test {
namespace {

using namespace keys;

bool showsText(const TextScreen& s, std::string_view text) {
  for (int row = 1; row <= kScreenRows; ++row)
    if (s.rowText(row).find(text) != std::string::npos) return true;
  return false;
}

class EditorRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.env["RA"] = dir_.path();
    run_.env["FLAXU"] = dir_.path();
  }
  std::string cfgPath() const { return dir_.file("KIVOT.CFG"); }
  ConfigRecord saved() const { return loadConfig(cfgPath()); }
  // From the first entry of System: open the entry, run `dialog` keys in it, and come back.
  static Keys inEntry(int menu, int entry, const Keys& dialog) {
    Keys k(static_cast<std::size_t>(menu - 1), kRight);
    k.insert(k.end(), static_cast<std::size_t>(entry - 1), kDown);
    k.push_back(kEnter);
    k = k + dialog;
    k.insert(k.end(), static_cast<std::size_t>(5 - menu), kRight);
    return k;
  }
  // Replaces the whole text of a field entry.
  static Keys retype(int menu, int entry, std::string_view text) {
    return inEntry(menu, entry, Keys(70, kBackspace) + typed(text) + Keys{kEnter});
  }

  TempDir dir_;
  EditorRun run_;
};

TEST_F(EditorRunTest, FirstRunAsksAndEscSavesTheDefaultsWithTheImportedNames) {
  dir_.write("CONFIG.RA", configRa("The Fox Den", "Ann Sysop", "/var/ra/sem/"));
  bool asked = false;
  auto outcome = run_.run({run_.press({kEsc}), [&] {
                             asked = showsText(run_.screen(), "Save Changes?");
                             press(run_.platform, {kEsc});
                           }});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(asked);
  ASSERT_EQ(std::filesystem::file_size(cfgPath()), 913u);
  ConfigRecord r = saved();
  EXPECT_EQ(r.sysopName(), "Ann Sysop");
  EXPECT_EQ(r.bbsName(), "The Fox Den");
  EXPECT_EQ(r.semaphorePath(), "/var/ra/sem/");
  EXPECT_EQ(r.nodeCount(), 2);
  // The run ends on a cleared screen in light grey.
  for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(run_.screen().rowText(row), std::string(80, ' '));
  EXPECT_EQ(run_.screen().attrAt(12, 40), 0x07);
}

TEST_F(EditorRunTest, SavedDefaultsReadBackAsTheDefaultsTable) {
  auto outcome = run_.run({run_.press({kEsc, kEnter})});
  ASSERT_EQ(outcome.exitCode, 0);
  ASSERT_EQ(std::filesystem::file_size(cfgPath()), 913u);
  ConfigRecord r = saved();
  EXPECT_EQ(r.sysopName(), "");  // no CONFIG.RA: empty names
  EXPECT_EQ(r.bbsName(), "");
  EXPECT_EQ(r.semaphorePath(), "");
  EXPECT_EQ(r.nodeCount(), 2);
  EXPECT_EQ(r.topLine(), 7);
  const std::uint8_t colours[kConfigColourCount] = {15, 11, 9, 3, 1, 11, 9, 15, 8, 7, 15};
  for (int c = 0; c < kConfigColourCount; ++c) EXPECT_EQ(r.colour(static_cast<ConfigColour>(c)), colours[c]) << c;
  const char* status[kStatusTextCount] = {"Browsing The Menus",   "File Transfer",      "Message Base",
                                          "External Door",        "SysOp Chat",         "Questionnaire",
                                          "Real-Time Conference", "New-User Logging On"};
  for (int k = 1; k <= kStatusTextCount; ++k) EXPECT_EQ(r.statusText(k), status[k - 1]) << k;
  const auto& b = r.bytes();
  EXPECT_EQ(b[140 + 71 * 7], 19);  // the length byte of "New-User Logging On"
  EXPECT_EQ(std::string(b.begin() + 140 + 71 * 7 + 20, b.begin() + 140 + 71 * 8), std::string(51, ' '));
  EXPECT_TRUE(std::all_of(b.begin() + 709, b.end(), [](std::uint8_t x) { return x == 0; }));
  EXPECT_FALSE(dir_.exists("CONFIG.RA"));  // looked for, not created
}

TEST_F(EditorRunTest, ExistingFileLeftAtOnceIsNotTouched) {
  ConfigRecord r = ConfigRecord::defaults();
  r.setSysopName("Ann");
  storeConfig(cfgPath(), r);
  ASSERT_TRUE(std::filesystem::exists(cfgPath()));
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(cfgPath(), old);
  std::string before = dir_.read("KIVOT.CFG");

  bool asked = false;
  auto outcome = run_.run({run_.press({kEsc}), [&] { asked = true; }});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_FALSE(asked);
  EXPECT_EQ(dir_.read("KIVOT.CFG"), before);
  EXPECT_EQ(std::filesystem::last_write_time(cfgPath()), old);
}

TEST_F(EditorRunTest, ColourChangedAndChangedBackAsksNothing) {
  storeConfig(cfgPath(), ConfigRecord::defaults());
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(cfgPath(), old);
  bool asked = false;
  auto outcome = run_.run({run_.press({kLeft, kEnter, kRight, kEnter}),  // Line: 15 becomes 0
                           run_.press({kEnter, kLeft, kEnter}),          // and back to 15
                           run_.press({kEsc}), [&] { asked = true; }});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_FALSE(asked);
  EXPECT_EQ(std::filesystem::last_write_time(cfgPath()), old);
}

TEST_F(EditorRunTest, ReservedBytesAndUnfieldedBytesSurviveEverySave) {
  ConfigRecord r = ConfigRecord::defaults();
  auto& b = r.bytes();
  for (std::size_t i = 0; i < ConfigRecord::kReservedSize; ++i) b[709 + i] = static_cast<std::uint8_t>(i * 7 + 1);
  b[36] = 3;  // "BBS" followed by stray bytes that a save blank-fills
  std::copy_n("BBSxyz", 6, b.begin() + 37);
  storeConfig(cfgPath(), r);

  auto first = run_.run({run_.press(retype(3, 1, "5") + Keys{kEsc, kEnter})});
  ASSERT_EQ(first.exitCode, 0);
  EditorRun again;
  again.env = run_.env;
  auto second = again.run({again.press(retype(3, 2, "9") + Keys{kEsc, kEnter})});
  ASSERT_EQ(second.exitCode, 0);

  ASSERT_EQ(std::filesystem::file_size(cfgPath()), 913u);
  ConfigRecord back = saved();
  EXPECT_TRUE(std::equal(back.bytes().begin() + 709, back.bytes().end(), b.begin() + 709));
  EXPECT_EQ(back.nodeCount(), 5);
  EXPECT_EQ(back.topLine(), 9);
  EXPECT_EQ(back.bbsName(), "BBS");
  EXPECT_EQ(std::string(back.bytes().begin() + 37, back.bytes().begin() + 67), "BBS" + std::string(27, ' '));
}

TEST_F(EditorRunTest, ShortFileIsReadWithZerosAndSavedWhole) {
  ConfigRecord r = ConfigRecord::defaults();
  r.setSysopName("Ann");
  r.setNodeCount(4);
  std::string head(reinterpret_cast<const char*>(r.bytes().data()), 130);  // names, nodes, one colour
  dir_.write("KIVOT.CFG", head);

  std::string topShown;
  auto outcome = run_.run({run_.press({kRight, kRight, kDown, kEnter}), [&] {
                             topShown = run_.screen().rowText(14).substr(4, 3);
                             press(run_.platform, Keys{kBackspace} + typed("8") + Keys{kEnter, kEsc, kEnter});
                           }});
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(topShown, "0" + std::string(2, "░"_cp437[0]));
  ASSERT_EQ(std::filesystem::file_size(cfgPath()), 913u);
  ConfigRecord back = saved();
  EXPECT_EQ(back.sysopName(), "Ann");
  EXPECT_EQ(back.nodeCount(), 4);
  EXPECT_EQ(back.colour(ConfigColour::Line), 15);
  EXPECT_EQ(back.colour(ConfigColour::Name), 0);
  EXPECT_EQ(back.statusText(1), "");
  EXPECT_EQ(back.topLine(), 8);
  EXPECT_TRUE(std::all_of(back.bytes().begin() + 709, back.bytes().end(), [](std::uint8_t x) { return x == 0; }));
}

// Every entry edits its own field: each gets a value of its own, saved and read back.
TEST_F(EditorRunTest, EveryEntryWritesItsOwnField) {
  storeConfig(cfgPath(), ConfigRecord::defaults());
  Keys keys =
      retype(1, 1, "Sysop") + retype(1, 2, "Board") + retype(2, 1, "/sem/") + retype(3, 1, "11") + retype(3, 2, "12");
  for (int k = 1; k <= kStatusTextCount; ++k) keys = keys + retype(3, 2 + k, "status " + std::to_string(k));
  for (int c = 1; c <= kConfigColourCount; ++c)
    keys = keys + inEntry(4, c, Keys(static_cast<std::size_t>(c), kRight) + Keys{kEnter});
  auto outcome = run_.run({run_.press(keys + Keys{kEsc, kEnter})});
  ASSERT_EQ(outcome.exitCode, 0);
  ConfigRecord r = saved();
  EXPECT_EQ(r.sysopName(), "Sysop");
  EXPECT_EQ(r.bbsName(), "Board");
  EXPECT_EQ(r.semaphorePath(), "/sem/");
  EXPECT_EQ(r.nodeCount(), 11);
  EXPECT_EQ(r.topLine(), 12);
  for (int k = 1; k <= kStatusTextCount; ++k) EXPECT_EQ(r.statusText(k), "status " + std::to_string(k));
  ConfigRecord defaults = ConfigRecord::defaults();
  for (int c = 0; c < kConfigColourCount; ++c) {
    auto which = static_cast<ConfigColour>(c);
    int f = (defaults.colour(which) % 16 + c + 1) % 16;
    EXPECT_EQ(r.colour(which), defaults.colour(which) / 16 * 16 + f) << c;
  }
}

TEST_F(EditorRunTest, NodesTyped2Point6AreSavedAs3) {
  storeConfig(cfgPath(), ConfigRecord::defaults());
  auto outcome = run_.run({run_.press(retype(3, 1, "2.6") + Keys{kEsc, kEnter})});
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(saved().nodeCount(), 3);
}

TEST_F(EditorRunTest, AnsweringNoLeavesTheFileAsItWas) {
  storeConfig(cfgPath(), ConfigRecord::defaults());
  std::string before = dir_.read("KIVOT.CFG");
  auto outcome = run_.run({run_.press(retype(1, 1, "Someone Else") + Keys{kEsc, kRight, kEnter})});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(dir_.read("KIVOT.CFG"), before);
}

// One edited field, whichever it is, makes leaving ask; set back, it does not.
TEST(ChangeDetection, EveryFieldCounts) {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    auto field = static_cast<Field>(i);
    EditorState state;
    state.values = unpackRecord(ConfigRecord::defaults());
    state.snapshot = state.values;
    std::string original = state.values[field];

    fake::FakePlatform p;
    state.values[field] = original + "x";
    press(p, {kEsc});
    EXPECT_TRUE(confirmSave(p.platform, state)) << i;
    EXPECT_TRUE(showsText(p.console.screen(), "Save Changes?")) << i;

    fake::FakePlatform q;
    EditorState back;
    back.values = back.snapshot = state.snapshot;
    back.values[field] = original + "x";
    back.values[field] = original;
    EXPECT_FALSE(confirmSave(q.platform, back)) << i;
    EXPECT_FALSE(showsText(q.console.screen(), "Save Changes?")) << i;
  }
}

TEST(ChangeDetection, CaseAndBlanksCount) {
  for (std::string edited : {"browsing the menus", "Browsing The Menus ", " Browsing The Menus"}) {
    EditorState state;
    state.values = unpackRecord(ConfigRecord::defaults());
    state.snapshot = state.values;
    state.values[statusField(1)] = edited;
    fake::FakePlatform p;
    press(p, {kRight, kEnter});
    EXPECT_FALSE(confirmSave(p.platform, state));  // asked, answered No
    EXPECT_TRUE(state.changed) << edited;
  }
}

TEST(SavingBox, BoxThenAGrowingBarThenFull) {
  TempDir dir;
  EditorState state;
  state.configDirectory = dir.path() + "/";
  state.values = unpackRecord(ConfigRecord::defaults());
  fake::FakePlatform p;
  showHelp(p.console.screen(), "Exits, Asking You To Save If Changes Were Made");
  std::vector<Picture> frames;
  auto capture = [&] { frames.push_back(picture(p.console.screen(), 11, 24, 15, 56)); };
  p.waiter.after(250, capture);  // the first half second: the empty box
  // Then a frame every 15 ms from 500 ms on, the last one held for half a second.
  std::map<int, std::string> bars;
  for (int t : {1, 3, 5, 28, 29, 30, 31})
    p.waiter.after(500 + (t - 1) * 15 + 7,
                   [&bars, &p, t] { bars[t] = cp437ToUtf8(p.console.screen().rowText(13).substr(25, 28)); });
  p.waiter.after(1200, capture);
  saveConfig(p.platform, state);
  ASSERT_EQ(frames.size(), 2u);
  const std::string blanks(28, ' ');
  auto bar = [&blanks](int full, std::string_view edge, int cells) {
    std::string s;
    for (int i = 0; i < full; ++i) s += "▓";
    return s + std::string(edge) + blanks.substr(0, static_cast<std::size_t>(28 - cells));
  };
  EXPECT_EQ(bars[1], bar(0, "░", 1));
  EXPECT_EQ(bars[3], bar(0, "▒░░", 3));
  EXPECT_EQ(bars[5], bar(1, "▒▒░░", 5));
  EXPECT_EQ(bars[28], bar(24, "▒▒░░", 28));
  EXPECT_EQ(bars[29], bar(25, "▒▒░", 28));
  EXPECT_EQ(bars[30], bar(26, "▒▒", 28));
  EXPECT_EQ(bars[31], bar(27, "▒", 28));
  const std::string pattern = "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓";
  const std::string patternColours(33, 'b');
  expectPicture(frames[0],
                {pattern, "▓╒══════ Saving Changes ══════╕▓▓", "▓│                            │▓▓",
                 "▓╘════════════════════════════╛▓▓", pattern},
                {patternColours, "bccccccccccccccccccccccccccccccbb", "bccccccccccccccccccccccccccccccbb",
                 "bccccccccccccccccccccccccccccccbb", patternColours});
  EXPECT_EQ(frames[1].text[2], "▓│▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│▓▓");
  EXPECT_EQ(frames[1].colours[2], "bcllllllllllllllllllllllllllllcbb");
  // The background was redrawn; the help line kept.
  EXPECT_EQ(p.console.screen().rowText(1).substr(0, 12), "RemoteAccess");
  EXPECT_EQ(p.console.screen().rowText(24).substr(0, 5), "Exits");
  EXPECT_EQ(std::filesystem::file_size(dir.file("KIVOT.CFG")), 913u);
}

// The two numbers in light red where the cursor stands, the run ended, nothing written.
struct FailureCase {
  const char* name;
  std::string ra, flaxu;  // below the test's directory
  std::string line;
};

class FailureHandler : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureHandler, PrintsCodeAndPlaceAndWritesNothing) {
  const FailureCase& c = GetParam();
  TempDir dir;
  EditorRun run;
  run.env["RA"] = dir.path() + c.ra;
  run.env["FLAXU"] = dir.path() + c.flaxu;
  auto outcome = run.run({run.press({kEsc, kEsc})});
  EXPECT_EQ(outcome.exitCode, kExitFailure);
  Picture row = picture(run.screen(), 1, 1, 1, 20);
  EXPECT_EQ(row.text[0], c.line + std::string(20 - c.line.size(), ' '));
  EXPECT_EQ(row.colours[0], std::string(c.line.size(), 'r') + std::string(20 - c.line.size(), '.'));
  EXPECT_EQ(outcome.failureNote.substr(0, c.line.size() + 1), c.line + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Places, FailureHandler,
                         ::testing::Values(FailureCase{"FlaxuNamesAMissingDirectory", "", "/missing",
                                                       " 76            3"},
                                           FailureCase{"RaNamesAMissingDirectory", "/missing", "", " 76            2"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(EditorRunTest, FailedSaveReportsWithoutTheSavingBox) {
  dir_.mkdir("cfg");
  run_.env["FLAXU"] = dir_.file("cfg");
  bool boxShown = false;
  auto outcome = run_.run({[&] {
    std::filesystem::remove(dir_.file("cfg"));
    press(run_.platform, {kEsc, kEnter});
  }});
  boxShown = showsText(run_.screen(), "Saving Changes"_cp437);
  EXPECT_EQ(outcome.exitCode, kExitFailure);
  EXPECT_FALSE(boxShown);
  EXPECT_NE(outcome.failureNote.find(" 76            6"), std::string::npos);
  EXPECT_NE(outcome.failureNote.find("writing KIVOT.CFG"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("cfg")));
}

TEST_F(EditorRunTest, HeadlessSaysItNeedsATerminalAndTouchesNothing) {
  run_.platform.console.setHeadless(true);
  auto outcome = run_.run({});
  EXPECT_EQ(outcome.exitCode, kExitNoTerminal);
  ASSERT_EQ(run_.platform.console.notes.size(), 1u);
  EXPECT_NE(run_.platform.console.notes[0].find("needs a terminal"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
}  // namespace kivot::editor::test
