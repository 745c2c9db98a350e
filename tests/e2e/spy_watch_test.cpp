// What `kivotspy N` tells the SysOp on his own terminal, never on the caller's: which node and that
// Ctrl-] detaches (the title, and a row below the door's screen where there is room), what a
// terminal smaller than 80x25 cuts off, and at the end how the call ended; and the listing of the
// doors for scripts, with the charset each door decided.

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";
const std::string kDetach = "\x1d";  // Ctrl-]

bool has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }

class SpyWatch : public ::testing::Test, public DoorBbs {
 protected:
  SpyWatch() { storeConfig(); }
  RunOptions headlessDoor(int node) {
    RunOptions o = door(node);
    o.console = false;
    o.env["KIVOT_RUN"] = runDir;
    return o;
  }
  RunOptions spy(std::vector<std::string> args, int rows = 25, int cols = 80, bool console = true) {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTSPY};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env["KIVOT_RUN"] = runDir;
    o.rows = rows;
    o.cols = cols;
    o.console = console;
    return o;
  }
  TempDir runs;
  std::string runDir = runs.file("run");
};

TEST_F(SpyWatch, TheSysopsTerminalSaysWhereItIsAndWhatItCutsOff) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  struct Case {
    int rows, cols;
    std::string_view cut;  // of the door's screen
  } cases[] = {
      {25, 80, ""},
      {24, 80, "this terminal is 80x24: row 25 (the status bar) of the door's 80x25 are cut off"},
      {20, 70, "this terminal is 70x20: rows 21 to 25 (the status bar among them) and columns 71 to 80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    Program s(spy({"3"}, c.rows, c.cols));
    ASSERT_TRUE(waitAll({&d, &s}, [&] { return s.console().contains("The Test Board"); })) << s.stderrBytes();
    EXPECT_TRUE(has(s.console().title(), "kivotspy: node 3, John Doe - Ctrl-] detaches")) << s.console().title();
    EXPECT_TRUE(has(s.stderrBytes(), "kivotspy: watching node 3 (John Doe); Ctrl-] detaches")) << s.stderrBytes();
    if (c.cut.empty()) {
      EXPECT_FALSE(has(s.console().title(), "cut off")) << s.console().title();
    } else {
      EXPECT_TRUE(has(s.console().title(), c.cut)) << s.console().title();
      EXPECT_TRUE(has(s.stderrBytes(), c.cut)) << s.stderrBytes();
    }
    s.sendConsole(kDetach);
    EXPECT_EQ(s.waitExit(), 0);
  }
  EXPECT_FALSE(has(d.callerBytes(), "Ctrl-]")) << "none of it reaches the caller";
  d.sendCaller("\r");
  EXPECT_EQ(d.waitExit(), 0);
}

// A terminal taller than the door's screen names the watch on the row below it, where the door
// never draws; a redraw of the door's screen leaves it standing.
TEST_F(SpyWatch, ATallerTerminalKeepsALineBelowTheDoorsScreen) {
  Program d(headlessDoor(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  Program s(spy({"3"}, 30, 100));
  const VtScreen& v = s.console();
  ASSERT_TRUE(waitAll({&d, &s}, [&] { return v.contains(kPrompt) && has(v.rowText(26), "Ctrl-] detaches"); }))
      << v.text();
  EXPECT_TRUE(has(v.rowText(26), "kivotspy: node 3, John Doe - Ctrl-] detaches")) << v.rowText(26);
  EXPECT_TRUE(has(v.rowText(25), "John Doe")) << "the status bar stays the door's";
  s.resizeConsole(32, 100);  // the door draws its screen anew
  ASSERT_TRUE(waitAll({&d, &s}, [&] { return has(v.rowText(26), "Ctrl-] detaches") && v.contains(kPrompt); }))
      << v.text();
  s.sendConsole(keys::alt('x'));
  EXPECT_EQ(d.waitExit(), 0);
  ASSERT_TRUE(waitAll({&d, &s}, [&] { return !s.running(); }));
  EXPECT_EQ(s.waitExit(), 0);
  EXPECT_TRUE(has(s.stderrBytes(), "kivotspy: the call on node 3 has ended: the SysOp ended the door"))
      << s.stderrBytes();
}

// How the call ended, in the SysOp's words.
TEST_F(SpyWatch, TheEndSaysHowTheCallEnded) {
  struct Case {
    const char* what;
    std::function<void(Program& door, Program& spy)> end;
    std::string_view words;
    int status;
  } cases[] = {
      {"the caller returned", [](Program& d, Program&) { d.sendCaller("\r"); }, "the caller went back to the BBS", 0},
      {"the caller hung up", [](Program& d, Program&) { d.hangUpCaller(); }, "the caller hung up", 0},
      // The caller's line is a handle the BBS passed: the hang-up is the BBS's, asked by status 2.
      {"Alt-H", [](Program&, Program& s) { s.sendConsole(keys::alt('h')); }, "the SysOp asked the BBS to hang up", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program d(headlessDoor(3));
    ASSERT_TRUE(d.waitCaller(kPrompt));
    Program s(spy({"3"}));
    ASSERT_TRUE(waitAll({&d, &s}, [&] { return s.console().contains(kPrompt); }));
    c.end(d, s);
    EXPECT_EQ(d.waitExit(), c.status);
    ASSERT_TRUE(waitAll({&d, &s}, [&] { return !s.running(); }));
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_TRUE(has(s.stderrBytes(), "the call on node 3 has ended: " + std::string(c.words))) << s.stderrBytes();
  }
}

// For scripts: the listing, plain or as JSON, with the charset each door decided.
TEST_F(SpyWatch, TheListingForScriptsSaysTheCharsetAsDecided) {
  RunOptions utf8 = headlessDoor(2);
  utf8.env["KIVOT_CHARSET"] = "auto";
  utf8.callerCharset = CallerCharset::Utf8;
  utf8.callerAnswersCursor = true;
  Program two(utf8);
  Program three(headlessDoor(3));
  ASSERT_TRUE(two.waitCaller(kPrompt));
  ASSERT_TRUE(three.waitCaller(kPrompt));
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--list"}}) {
    Program list(spy(args, 25, 80, false));
    ASSERT_TRUE(waitAll({&two, &list}, [&] { return !list.running(); }));
    EXPECT_EQ(list.waitExit(), 0);
    const std::string out = list.stdoutBytes();
    EXPECT_TRUE(has(out, "   2  John Doe                  handle       utf-8")) << out;
    EXPECT_TRUE(has(out, "   3  John Doe                  handle       cp437")) << out;
    EXPECT_FALSE(has(out, "auto")) << out;
  }
  Program json(spy({"--json"}, 25, 80, false));
  ASSERT_TRUE(waitAll({&two, &json}, [&] { return !json.running(); }));
  EXPECT_EQ(json.waitExit(), 0);
  auto doors = nlohmann::json::parse(json.stdoutBytes())["doors"];
  ASSERT_EQ(doors.size(), 2u);
  EXPECT_EQ(doors[0]["node"], 2);
  EXPECT_EQ(doors[0]["charset"], "utf-8");
  EXPECT_EQ(doors[1]["caller"], "John Doe");
  EXPECT_EQ(doors[1]["watched_by"], nullptr);
  EXPECT_EQ(doors[1]["last_key"], nullptr);
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_NEAR(static_cast<double>(doors[1]["time_up"].get<std::int64_t>() - now), 3600, 120);
  two.sendCaller("\r");
  three.sendCaller("\r");
  EXPECT_EQ(two.waitExit(), 0);
  EXPECT_EQ(three.waitExit(), 0);
}

}  // namespace
}  // namespace kivot::e2e
