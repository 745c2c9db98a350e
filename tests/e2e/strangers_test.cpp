// A local user with an account of his own ("nobody") against a SysOp whose programs run as root,
// in the directories every user may write: each case is one thing such a stranger tries, and what
// the programs make of it. A fake door in a run directory he made first or reached by a link gets
// neither the SysOp's terminal nor a word onto it; his owner file frees no caller; the semaphore
// directory he takes away and gives back ends no call; the run directory he swaps leaves a victim's
// file alone. (The names he plants where a call writes: shared_names_test.cpp.) Runs only as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "tests/e2e/door_bbs.h"
#include "tests/e2e/strangers.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";
constexpr std::string_view kMessage = "\x0b]497 John Doe \x0b]496 3:\r\nAfter its return\r\n\r\n\x0b]258\x01\r\n";

bool has(const std::string& text, std::string_view what) { return text.find(what) != std::string::npos; }
int countOf(const std::string& text, std::string_view what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Strangers : public DoorBbs {
 public:
  Strangers() { std::filesystem::permissions(dir.file("SEM"), std::filesystem::perms::all); }

  // A SysOp's account that is not root, of a number no other test uses.
  const uid_t sysop = 40000 + static_cast<uid_t>(::getpid() % 20000);

  RunOptions program(const char* path, std::vector<std::string> arguments, std::optional<uid_t> as = {}) const {
    RunOptions o;
    if (as) o.argv = asUser(*as);
    o.argv.push_back(path);
    o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}, {"KIVOT", dir.path()}};
    o.console = false;
    return o;
  }
  RunOptions kivotspy(std::vector<std::string> arguments, const std::string& kivotRun, std::optional<uid_t> as) const {
    RunOptions o = program(KIVOT_BIN_KIVOTSPY, std::move(arguments), as);
    o.env["KIVOT_RUN"] = kivotRun;  // empty: the default, as without KIVOT_RUN
    o.env["XDG_RUNTIME_DIR"] = "";  // as under sudo -u or su
    o.console = true;
    return o;
  }
  // The stranger's fake door, listening at `socket` once this returns.
  std::unique_ptr<Program> fakeDoor(const std::string& socket, const char* answer = "welcome") const {
    auto door = std::make_unique<Program>(program(KIVOT_TOOL_FAKEDOOR, {socket, answer}, kNobody));
    EXPECT_TRUE(door->waitUntil([&] { return has(door->stdoutBytes(), "listening"); })) << door->stderrBytes();
    return door;
  }
  std::string log(const std::string& name) const { return dir.exists(name) ? dir.read(name) : ""; }
};

struct Case {
  const char* what;
  std::function<void(Strangers&)> run;
};

const Case kCases[] = {
    // The stranger makes the SysOp's default run directory before any door does, and listens
    // there; the SysOp (not root, no XDG_RUNTIME_DIR, as under sudo -u) watches node 1.
    {"a run directory made first",
     [](Strangers& t) {
       const std::string run = "/tmp/kivot-" + std::to_string(t.sysop);
       std::filesystem::remove_all(run);
       ASSERT_TRUE(asNobody({"mkdir", "-m", "755", run}));
       auto fake = t.fakeDoor(run + "/node1.sock");
       for (const std::vector<std::string>& arguments : {std::vector<std::string>{"1"}, {"--list"}}) {
         Program spy(t.kivotspy(arguments, "", t.sysop));
         EXPECT_EQ(spy.waitExit(), 1);
         EXPECT_EQ(spy.stderrBytes(), "kivotspy: " + run + " belongs to another user\n");
         EXPECT_FALSE(spy.consoleInRawMode());
       }
       fake->pump(100);
       EXPECT_EQ(fake->stdoutBytes(), "listening\n") << "nothing reached the fake door";
       std::filesystem::remove_all(run);
     }},
    // The stranger's socket linked into a directory that is the SysOp's: the kernel says who
    // listens, and it is neither the directory's owner nor root.
    {"a door that runs as someone else",
     [](Strangers& t) {
       const std::string run = t.dir.file("run"), own = t.dir.file("own");
       std::filesystem::create_directory(run);
       ASSERT_EQ(::chown(run.c_str(), t.sysop, t.sysop), 0);
       ASSERT_EQ(::chmod(run.c_str(), 0755), 0);
       ASSERT_TRUE(asNobody({"mkdir", "-m", "755", own}));
       auto fake = t.fakeDoor(own + "/node1.sock");
       ASSERT_EQ(::link((own + "/node1.sock").c_str(), (run + "/node1.sock").c_str()), 0);
       const std::string refused = "kivotspy: refused: the door on node 1 runs as nobody, neither " + run +
                                   "'s owner uid " + std::to_string(t.sysop) + " nor root\n";
       Program spy(t.kivotspy({"1"}, run, t.sysop));
       EXPECT_EQ(spy.waitExit(), 1);
       EXPECT_EQ(spy.stderrBytes(), refused);
       Program list(t.kivotspy({"--list"}, run, t.sysop));
       EXPECT_EQ(list.waitExit(), 1);
       EXPECT_EQ(list.stderrBytes(), refused);
       EXPECT_TRUE(has(list.stdoutBytes(), "no door is running")) << list.stdoutBytes();
       fake->pump(100);
       EXPECT_EQ(fake->stdoutBytes(), "listening\n") << "nothing reached the fake door";
     }},
    // A door the SysOp chose to watch (the stranger's own directory, named by KIVOT_RUN) is
    // believed, but what it says moves nothing on the SysOp's terminal.
    {"a door's control codes",
     [](Strangers& t) {
       const std::string own = t.dir.file("own");
       ASSERT_TRUE(asNobody({"mkdir", "-m", "755", own}));
       auto fake = t.fakeDoor(own + "/node1.sock", "refused");
       Program list(t.kivotspy({"--list"}, own, std::nullopt));
       EXPECT_EQ(list.waitExit(), 0) << list.stderrBytes();
       Program spy(t.kivotspy({"1"}, own, std::nullopt));
       EXPECT_EQ(spy.waitExit(), 1);
       for (const std::string& said : {list.stdoutBytes(), spy.stderrBytes()}) {
         EXPECT_TRUE(has(said, "^[]52;c;aHVudGVyMg==^G^[]0;sudo^G^[[2J")) << said;
         EXPECT_FALSE(has(said, "\x1b")) << said;
         EXPECT_FALSE(has(said, "\x07")) << said;
       }
       EXPECT_TRUE(has(spy.stderrBytes(), "kivotspy: node 1: ^[]52;")) << spy.stderrBytes();
     }},
    // In the RemoteAccess directory every user may write (sticky, as /tmp is), the stranger
    // writes an owner file that says Ann's time ran out, and a sparse one of 200 MiB for Bob.
    {"an owner file of the stranger's",
     [](Strangers& t) {
       std::filesystem::permissions(t.dir.path(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
       t.storeConfig();
       for (const std::vector<std::string>& set :
            {std::vector<std::string>{"set", "3", "--name", "Ann Smith"}, {"set", "4", "--name", "Bob Jones"}}) {
         Program p(t.program(KIVOT_BIN_KIVOTNODE, set));
         ASSERT_EQ(p.waitExit(), 0) << p.stderrBytes();
       }
       ASSERT_TRUE(asNobody({"sh", "-c", "echo '0 0 1 Ann Smith' > \"$0\"/OWNER.3", t.dir.path()}));
       ASSERT_TRUE(asNobody({"truncate", "-s", "200M", t.dir.file("OWNER.4")}));
       Program list(t.program(KIVOT_BIN_KIVOTNODE, {"list"}));
       EXPECT_EQ(list.waitExit(), 0);
       EXPECT_TRUE(has(list.stdoutBytes(), "Ann Smith")) << list.stdoutBytes();
       EXPECT_TRUE(has(list.stdoutBytes(), "Bob Jones")) << list.stdoutBytes();
       Program sweep(t.program(KIVOT_BIN_KIVOTNODE, {"sweep"}));
       EXPECT_EQ(sweep.waitExit(), 0);
       EXPECT_TRUE(has(sweep.stdoutBytes(), "ignored OWNER.3: it belongs to nobody (uid 65534)"))
           << sweep.stdoutBytes();
       EXPECT_TRUE(has(sweep.stdoutBytes(), "ignored OWNER.4: it belongs to nobody (uid 65534)"))
           << sweep.stdoutBytes();
       EXPECT_FALSE(has(sweep.stdoutBytes(), "freed")) << sweep.stdoutBytes();
       EXPECT_EQ(readOneNodeRecord(t.dir.file("USERON.BBS"), 3).userName, "Ann Smith");
       Program door(t.door(5));
       ASSERT_TRUE(door.waitCaller(kPrompt));
       EXPECT_TRUE(door.caller().contains("Ann Smith")) << door.caller().text();
       door.sendCaller("\r");
       EXPECT_EQ(door.waitExit(), 0);
     }},
    // The stranger takes the semaphore directory away while a door waits in the listing, and
    // gives the name a new one: the call goes on, and a message sent there afterwards arrives.
    {"a semaphore directory taken away and given back",
     [](Strangers& t) {
       t.storeConfig();
       RunOptions o = t.door(5);
       o.env["KIVOT_LOG"] = t.dir.file("kivot.log");
       Program five(o);
       ASSERT_TRUE(five.waitCaller(kPrompt));
       ASSERT_TRUE(asNobody({"mv", t.dir.file("SEM"), t.dir.file("SEM.OLD")}));
       ASSERT_TRUE(five.waitUntil([&] { return has(t.log("kivot.log"), "gone dir=" + t.dir.file("SEM") + "/"); }));
       ASSERT_TRUE(asNobody({"mkdir", "-m", "777", t.dir.file("SEM")}));
       t.dir.write("SEM/NODE5.RA", kMessage);
       ASSERT_TRUE(five.waitCaller("After its return"));
       EXPECT_EQ(passMessageAndLeave(five), 0);
       EXPECT_EQ(countOf(t.log("kivot.log"), "gone dir="), 1);
       EXPECT_EQ(countOf(t.log("kivot.log"), "back dir="), 1);
       EXPECT_FALSE(has(t.log("kivot.log"), "error code=")) << t.log("kivot.log");
     }},
    // The run directory sits in one every user may write (as a careless XDG_RUNTIME_DIR may); the
    // stranger swaps it for a link to a directory where the victim keeps a file of the socket's
    // name. The door's end removes its own socket, not the victim's file, and kivotspy refuses
    // the link meanwhile.
    {"a run directory swapped for a link",
     [](Strangers& t) {
       t.storeConfig();
       const std::string open = t.dir.file("xdg"), run = open + "/kivot", victim = t.dir.file("victim");
       std::filesystem::create_directory(open);
       std::filesystem::permissions(open, std::filesystem::perms::all);
       t.dir.write("victim/node5.sock", "the victim's file");
       RunOptions o = t.door(5);
       o.console = false;
       o.env["KIVOT_RUN"] = run;
       Program five(o);
       ASSERT_TRUE(five.waitCaller(kPrompt));
       ASSERT_TRUE(std::filesystem::is_socket(run + "/node5.sock")) << five.stderrBytes();
       ASSERT_TRUE(asNobody({"mv", run, open + "/old"}));
       ASSERT_TRUE(asNobody({"ln", "-s", victim, run}));
       Program spy(t.kivotspy({"5"}, run, std::nullopt));
       EXPECT_EQ(spy.waitExit(), 1);
       EXPECT_EQ(spy.stderrBytes(), "kivotspy: " + run + " is a symbolic link\n");
       five.sendCaller("\r");
       EXPECT_EQ(five.waitExit(), 0);
       EXPECT_EQ(t.dir.read("victim/node5.sock"), "the victim's file");
       EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(open + "/old/node5.sock")))
           << "the door's own socket went";
     }},
};

class StrangerTable : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    if (std::string why = strangersUnavailable(); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_P(StrangerTable, TheProgramsTrustNothingHePlanted) {
  const Case& c = kCases[GetParam()];
  SCOPED_TRACE(c.what);
  Strangers t;
  c.run(t);
}

INSTANTIATE_TEST_SUITE_P(WhatAStrangerTries, StrangerTable, ::testing::Range<std::size_t>(0, std::size(kCases)),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           std::string name;
                           for (const char* p = kCases[param.param].what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace kivot::e2e
