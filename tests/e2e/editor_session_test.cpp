// kivotcfg end to end: the real program on a pseudo-terminal console, driven by key scripts, its
// files checked afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "formats/config_record.h"
#include "tests/e2e/harness/program.h"
#include "tests/editor/config_ra_bytes.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kTitle = "RemoteAccess Zantovik Configuration, v1.00";

using kivot::test::configRa;

class EditorSession : public ::testing::Test {
 protected:
  RunOptions options() const {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTCFG};
    o.env = {{"RA", dir_.path()}, {"FLAXU", dir_.path()}};
    return o;
  }
  // A KIVOT.CFG of the defaults with every reserved byte set, written a day ago.
  std::string writeExisting() {
    ConfigRecord r = ConfigRecord::defaults();
    r.setSysopName("Ann Sysop");
    for (std::size_t i = 0; i < ConfigRecord::kReservedSize; ++i)
      r.bytes()[ConfigRecord::kReservedOffset + i] = static_cast<std::uint8_t>(0xA0 + i % 50);
    storeConfig(dir_.file("KIVOT.CFG"), r);
    std::filesystem::last_write_time(dir_.file("KIVOT.CFG"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    return dir_.read("KIVOT.CFG");
  }
  std::filesystem::file_time_type modified() const { return std::filesystem::last_write_time(dir_.file("KIVOT.CFG")); }

  // Sends keys and waits until the screen shows `shown` (or, with `gone`, no longer shows it).
  static void send(Program& p, std::string_view keys, std::string_view shown, bool gone = false) {
    p.sendConsole(keys);
    bool seen = gone ? p.waitUntil([&] { return !p.console().contains(shown); }) : p.waitConsole(shown);
    ASSERT_TRUE(seen) << (gone ? "still shown: " : "not shown: ") << shown << "\n" << p.console().text();
  }

  TempDir dir_;
};

TEST_F(EditorSession, FirstRunImportsTheNamesAndEscAnswersYes) {
  dir_.write("CONFIG.RA", configRa("The Fox Den", "Ann Sysop", "C:\\RA\\SEM\\"));
  Program p(options());
  ASSERT_TRUE(p.waitConsole(kTitle)) << p.console().text();
  ASSERT_TRUE(p.waitConsole("System Operator's Name"));

  struct Entry {
    std::string_view keys, prompt, value;
  };
  for (const Entry& e : {Entry{"", "The System Operator's Name.", "Ann Sysop░░"},
                         Entry{keys::kDown, "The Name Of The BBS.", "The Fox Den░░"},
                         Entry{keys::kRight, "The Full Path To The Semaphore Directory.", "C:\\RA\\SEM\\░░"}}) {
    send(p, std::string(e.keys) + std::string(keys::kEnter), e.prompt);
    EXPECT_NE(p.console().rowText(14).find(e.value), std::string::npos) << p.console().rowText(14);
    send(p, keys::kEsc, e.prompt, true);
  }

  send(p, keys::kEsc, "Save Changes?");
  p.sendConsole(keys::kEsc);
  ASSERT_EQ(p.waitExit(), 0);
  ASSERT_EQ(std::filesystem::file_size(dir_.file("KIVOT.CFG")), 913u);
  ConfigRecord r = loadConfig(dir_.file("KIVOT.CFG"));
  EXPECT_EQ(r.sysopName(), "Ann Sysop");
  EXPECT_EQ(r.bbsName(), "The Fox Den");
  EXPECT_EQ(r.semaphorePath(), "C:\\RA\\SEM\\");
  EXPECT_EQ(r.statusText(8), "New-User Logging On");
  EXPECT_FALSE(p.consoleInRawMode());
}

TEST_F(EditorSession, ExistingFileLeftAtOnceIsUntouched) {
  std::string before = writeExisting();
  auto time = modified();
  Program p(options());
  ASSERT_TRUE(p.waitConsole("System Operator's Name"));
  p.sendConsole(keys::kEsc);
  ASSERT_EQ(p.waitExit(), 0);
  EXPECT_EQ(p.consoleBytes().find("Save Changes?"), std::string::npos);
  EXPECT_EQ(dir_.read("KIVOT.CFG"), before);
  EXPECT_EQ(modified(), time);
}

TEST_F(EditorSession, ColourChangedAndChangedBackAsksNothing) {
  std::string before = writeExisting();
  auto time = modified();
  Program p(options());
  ASSERT_TRUE(p.waitConsole("System Operator's Name"));
  send(p, keys::kLeft, "Color Of Line/Node Number");
  send(p, keys::kEnter, "═ Line ═");
  send(p, std::string(keys::kRight) + std::string(keys::kEnter), "═ Line ═", true);
  send(p, keys::kEnter, "═ Line ═");
  send(p, std::string(keys::kLeft) + std::string(keys::kEnter), "═ Line ═", true);
  p.sendConsole(keys::kEsc);
  ASSERT_EQ(p.waitExit(), 0);
  EXPECT_EQ(p.consoleBytes().find("Save Changes?"), std::string::npos);
  EXPECT_EQ(dir_.read("KIVOT.CFG"), before);
  EXPECT_EQ(modified(), time);
}

// Nodes: 300 refused with the bell, 255 taken, then 2.6 saved as 3; the SysOp name edited in
// insert and overwrite mode; the reserved bytes come through the save.
TEST_F(EditorSession, FieldEditingAndSave) {
  std::string before = writeExisting();
  Program p(options());
  ASSERT_TRUE(p.waitConsole("System Operator's Name"));

  send(p, std::string(keys::kRight) + std::string(keys::kRight) + std::string(keys::kEnter),
       "Number Of Nodes On The System.");
  auto bells = [&p] { return std::count(p.consoleBytes().begin(), p.consoleBytes().end(), '\a'); };
  auto bellsBefore = bells();
  send(p, std::string(keys::kBackspace) + "300", "300");
  p.sendConsole(keys::kEnter);
  ASSERT_TRUE(p.waitUntil([&] { return bells() > bellsBefore; }));
  ASSERT_TRUE(p.waitConsole("2░░"));
  send(p, std::string(keys::kBackspace) + "255" + std::string(keys::kEnter), "Number Of Nodes On The System.", true);
  send(p, keys::kEnter, "255");
  send(p,
       std::string(keys::kBackspace) + std::string(keys::kBackspace) + std::string(keys::kBackspace) + "2.6" +
           std::string(keys::kEnter),
       "Number Of Nodes On The System.", true);

  // Back to System, SysOp Name "Ann Sysop" becomes "ABC", then AXBC (insert) and AXYC (overwrite).
  send(p, std::string(keys::kRight) + std::string(keys::kRight) + std::string(keys::kEnter),
       "The System Operator's Name.");
  std::string keysForName(9, '\x7f');
  keysForName += "ABC" + std::string(keys::kHome) + std::string(keys::kRight) + std::string(keys::kInsert) + "X";
  send(p, keysForName, "AXBC░");
  send(p, std::string(keys::kInsert) + "Y", "AXYC░");
  send(p, keys::kEnter, "The System Operator's Name.", true);

  send(p, keys::kEsc, "Save Changes?");
  send(p, keys::kEnter, "Saving Changes");
  ASSERT_EQ(p.waitExit(), 0);
  ASSERT_EQ(std::filesystem::file_size(dir_.file("KIVOT.CFG")), 913u);
  ConfigRecord r = loadConfig(dir_.file("KIVOT.CFG"));
  EXPECT_EQ(r.nodeCount(), 3);
  EXPECT_EQ(r.sysopName(), "AXYC");
  std::string after = dir_.read("KIVOT.CFG");
  EXPECT_EQ(after.substr(ConfigRecord::kReservedOffset), before.substr(ConfigRecord::kReservedOffset));
}

// On a terminal too small for the screen (40 x 10 here) the editor says what it needs, and a key
// answers nothing the SysOp cannot see (the bell rings instead); once the window is large enough
// the screen is drawn whole and the keys work again, and so on each time it is resized.
TEST_F(EditorSession, ATerminalTooSmallShowsTheSizeNeededAndTakesNoKey) {
  std::string before = writeExisting();
  RunOptions o = options();
  o.rows = 10;
  o.cols = 40;
  Program p(o);
  ASSERT_TRUE(p.waitUntil([&] { return p.console().rowText(2) == "80x24; this one is 40x10. Make it larger"; }))
      << p.console().text();
  EXPECT_EQ(p.console().rowText(1), "kivotcfg needs a terminal of at least");
  auto bells = [&p] { return std::count(p.consoleBytes().begin(), p.consoleBytes().end(), '\a'); };
  for (std::string_view key : {keys::kEnter, keys::kEsc}) {  // would open SysOp Name; would leave
    auto bellsBefore = bells();
    p.sendConsole(key);
    ASSERT_TRUE(p.waitUntil([&] { return bells() > bellsBefore; }));
  }
  EXPECT_TRUE(p.running());

  p.resizeConsole(25, 80);
  ASSERT_TRUE(p.waitConsole(kTitle)) << p.console().text();
  ASSERT_TRUE(p.waitConsole("System Operator's Name"));
  EXPECT_FALSE(p.console().contains("The System Operator's Name."));  // no dialog opened

  p.resizeConsole(20, 80);
  ASSERT_TRUE(p.waitConsole("this one is 80x20"));
  p.resizeConsole(24, 80);  // enough: row 25 is never written
  ASSERT_TRUE(p.waitConsole(kTitle)) << p.console().text();
  p.sendConsole(keys::kEsc);
  ASSERT_EQ(p.waitExit(), 0);
  EXPECT_EQ(dir_.read("KIVOT.CFG"), before);
}

TEST_F(EditorSession, DosShellHandsOverTheTerminalAndComesBack) {
  writeExisting();
  // The shell says when it runs: what is typed before it has the terminal may be lost with the
  // editor's raw mode, as on any terminal.
  dir_.write("shell", "#!/bin/sh\necho shell-ready\nexec /bin/sh\n");
  std::filesystem::permissions(dir_.file("shell"), std::filesystem::perms::owner_all);
  RunOptions o = options();
  o.env["COMSPEC"] = dir_.file("shell");
  Program p(o);
  ASSERT_TRUE(p.waitConsole("System Operator's Name"));
  send(p, std::string(keys::kDown) + std::string(keys::kDown), "Executes A DOS Shell");
  p.sendConsole(keys::kEnter);
  ASSERT_TRUE(p.waitUntil([&] { return !p.console().contains(kTitle) && p.console().contains("shell-ready"); }));
  send(p, "echo in-the-$((6*7))-shell\r", "in-the-42-shell");
  send(p, "exit\r", "Executes A DOS Shell");
  EXPECT_EQ(p.console().cell(7, 4).attribute, 0x1F);  // " DOS Shell  " highlighted again
  EXPECT_NE(p.console().rowText(7).find("DOS Shell"), std::string::npos);
  p.sendConsole(keys::kEsc);
  EXPECT_EQ(p.waitExit(), 0);
}

TEST_F(EditorSession, MissingConfigurationDirectoryEndsWithTheTwoNumbers) {
  RunOptions o = options();
  o.env["FLAXU"] = dir_.file("missing");
  Program p(o);
  ASSERT_EQ(p.waitExit(), 1);
  EXPECT_NE(p.stderrBytes().find(" 76            3\n"), std::string::npos) << p.stderrBytes();
  EXPECT_FALSE(p.consoleInRawMode());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(EditorSession, HeadlessSaysItNeedsATerminal) {
  RunOptions o = options();
  o.console = false;
  Program p(o);
  ASSERT_EQ(p.waitExit(), 2);
  EXPECT_NE(p.stderrBytes().find("needs a terminal"), std::string::npos) << p.stderrBytes();
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
}  // namespace kivot::e2e
