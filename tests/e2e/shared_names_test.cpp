// Another local user plants names where the programs write (a link to a file only root may read, a
// named pipe, a directory), in directories every user may write, as many BBSes keep them; each
// program, run as root on its real path, refuses the name, writes nothing through it and says which
// name it refused. In a call that is a message not delivered or an activity left as it is, and the
// call goes on: a stranger's name is not the BBS's fault. Files replaced whole survive a full disk.
// Runs only as root: the names are planted as "nobody" (setpriv), the programs run as root as they
// do on many hobby systems.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>

#include "tests/e2e/door_bbs.h"
#include "tests/e2e/strangers.h"
#include "tests/support/small_disk.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kVictim = "root's own file, mode 0600\n";
constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";

enum class Kind { Link, Pipe, Directory };

class PlantedNames : public DoorBbs {
 public:
  PlantedNames() {
    std::filesystem::permissions(dir.file("SEM"), std::filesystem::perms::all);
    vault.write("victim", kVictim);
    std::filesystem::permissions(vault.file("victim"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    setNode(3, "John Doe", 38400, "Espoo", 4);
    setNode(5, "Alice Walker", 9600, "Helsinki", 4);
    dir.write("USERDOES.3", "Looking around\r\n");  // put back after a message
    storeConfig();
  }

  // Puts `kind` under `name` (relative to the BBS directory) as nobody, in place of what is there.
  void plant(const std::string& name, Kind kind) {
    std::filesystem::remove(dir.file(name));
    std::string path = dir.file(name);
    bool planted = kind == Kind::Link   ? asNobody({"ln", "-s", vault.file("victim"), path})
                   : kind == Kind::Pipe ? asNobody({"mkfifo", path})
                                        : asNobody({"mkdir", path});
    ASSERT_TRUE(planted) << name;
  }

  RunOptions tool(const char* program, std::vector<std::string> arguments) const {
    RunOptions o;
    o.argv = {program};
    o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}, {"KIVOT", dir.path()}};
    o.cwd = dir.path();
    o.console = false;
    return o;
  }

  // Runs a tool that must fail; what it said on standard error.
  std::string failingTool(const char* program, std::vector<std::string> arguments) const {
    Program p(tool(program, std::move(arguments)));
    EXPECT_EQ(p.waitExit(), 1) << p.stderrBytes();
    return p.stderrBytes();
  }

  // Node 3's caller starts a message to node 5; `finish` ends it once the editor waits for a line
  // (and returns what the caller is then told), after which the call goes on: the caller is back
  // in the listing and leaves it. The door's log.
  std::string callThatGoesOn(const std::function<std::string(Program&)>& finish) {
    RunOptions o = door(3);
    o.console = false;
    o.env["KIVOT_LOG"] = dir.file("kivot.log");
    Program three(o);
    EXPECT_TRUE(three.waitCaller(kPrompt));
    EXPECT_TRUE(startMessageTo(three, 5));
    const std::string told = finish(three);
    EXPECT_TRUE(three.waitCaller(told)) << three.caller().text();
    EXPECT_TRUE(three.waitCaller("Press (Enter) To Continue:"));
    three.sendCaller("\r");
    EXPECT_TRUE(three.waitUntil([&] { return three.caller().rowText(21) == kPrompt; })) << three.caller().text();
    three.sendCaller("\r");
    EXPECT_EQ(three.waitExit(), 0) << three.stderrBytes();
    return dir.exists("kivot.log") ? dir.read("kivot.log") : "";
  }

  TempDir vault;  // where the files only root may read live
};

struct Case {
  const char* what;
  const char* name;                                     // the planted name, relative to the BBS directory
  std::function<std::string(PlantedNames&, Kind)> run;  // plants and runs; what the program said
};

const Case kCases[] = {
    {"kivotnode set --doing", "USERDOES.3",
     [](PlantedNames& t, Kind k) {
       t.plant("USERDOES.3", k);
       return t.failingTool(KIVOT_BIN_KIVOTNODE, {"set", "3", "--name", "Eve", "--doing", "owned"});
     }},
    {"kivotnode set", "USERON.BBS",
     [](PlantedNames& t, Kind k) {
       t.plant("USERON.BBS", k);
       return t.failingTool(KIVOT_BIN_KIVOTNODE, {"set", "3", "--name", "Eve"});
     }},
    {"kivotnode free", "USERON.BBS",
     [](PlantedNames& t, Kind k) {
       t.plant("USERON.BBS", k);
       return t.failingTool(KIVOT_BIN_KIVOTNODE, {"free", "3"});
     }},
    {"nodewash", "USERON.BBS",
     [](PlantedNames& t, Kind k) {
       t.plant("USERON.BBS", k);
       return t.failingTool(KIVOT_BIN_NODEWASH, {"3"});
     }},
    {"kivotcfg --import", "KIVOT.CFG",
     [](PlantedNames& t, Kind k) {
       t.plant("KIVOT.CFG", k);
       t.vault.write("cfg.txt", "node_count = 9\n");
       return t.failingTool(KIVOT_BIN_KIVOTCFG, {"--import", t.vault.file("cfg.txt")});
     }},
    {"kivotcfg --header", "HEADER.ANS",
     [](PlantedNames& t, Kind k) {
       t.plant("HEADER.ANS", k);
       t.vault.write("header.txt", "Hello\n");
       return t.failingTool(KIVOT_BIN_KIVOTCFG, {"--header", t.vault.file("header.txt"), t.dir.file("HEADER.ANS")});
     }},
    {"kivotcfg --export", "EXPORT.TXT",
     [](PlantedNames& t, Kind k) {
       t.plant("EXPORT.TXT", k);
       return t.failingTool(KIVOT_BIN_KIVOTCFG, {"--export", t.dir.file("EXPORT.TXT")});
     }},
    {"kivotcfg starts", "KIVOT.CFG",
     [](PlantedNames& t, Kind k) {
       t.plant("KIVOT.CFG", k);  // refused as it is read, not taken for a first run
       RunOptions o = t.tool(KIVOT_BIN_KIVOTCFG, {});
       o.console = true;
       Program p(o);
       EXPECT_EQ(p.waitExit(), 1) << p.console().text();
       return p.stderrBytes();
     }},
    {"kivotcfg saves", "KIVOT.CFG",
     [](PlantedNames& t, Kind k) {
       std::filesystem::remove(t.dir.file("KIVOT.CFG"));  // a first run, from the defaults
       RunOptions o = t.tool(KIVOT_BIN_KIVOTCFG, {});
       o.console = true;
       Program p(o);
       EXPECT_TRUE(p.waitConsole("System Operator's Name")) << p.console().text();
       t.plant("KIVOT.CFG", k);  // planted while the SysOp edits
       p.sendConsole(keys::kEsc);
       EXPECT_TRUE(p.waitConsole("Save Changes?")) << p.console().text();
       p.sendConsole(keys::kEnter);
       std::optional<int> status = p.waitExit();
       EXPECT_TRUE(status.has_value() && *status != 0) << p.console().text();
       return p.stderrBytes();
     }},
};

class SharedNames : public ::testing::TestWithParam<std::tuple<std::size_t, Kind>> {
 protected:
  void SetUp() override {
    if (std::string why = strangersUnavailable(); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_P(SharedNames, TheNameIsRefusedAndNothingIsWrittenThroughIt) {
  const Case& c = kCases[std::get<0>(GetParam())];
  PlantedNames t;
  std::string said = c.run(t, std::get<1>(GetParam()));
  EXPECT_EQ(t.vault.read("victim"), kVictim) << c.what;
  EXPECT_NE(said.find(t.dir.file(c.name) + ": refused: it is "), std::string::npos) << c.what << ":\n" << said;
}

constexpr const char* kKinds[] = {"Link", "Pipe", "Directory"};
constexpr const char* kKindTexts[] = {"a symbolic link", "a named pipe", "a directory"};

std::string caseName(const char* what, Kind kind) {
  std::string name;
  for (const char* p = what; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name + "_" + kKinds[static_cast<int>(kind)];
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, SharedNames,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kCases)),
                                            ::testing::Values(Kind::Link, Kind::Pipe, Kind::Directory)),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, Kind>>& param) {
                           return caseName(kCases[std::get<0>(param.param)].what, std::get<1>(param.param));
                         });

// In a call a planted name costs only what it stands for: a message to node 5 is not delivered
// (the caller is told so in one line), the own activity file is left as it is; the caller is back
// in the listing, and the log says which name was refused and what it is.
struct CallCase {
  const char* what;
  const char* name;                                     // the planted name, relative to the BBS directory
  const char* outcome;                                  // what the log says did not happen for it
  std::function<std::string(PlantedNames&, Kind)> run;  // plants and runs the call; its log
};

const CallCase kCallCases[] = {
    {"a caller sends a message", "SEM/NODE5.RA", "message to node 5 not sent",
     [](PlantedNames& t, Kind k) {
       t.plant("SEM/NODE5.RA", k);
       return t.callThatGoesOn([](Program& p) {
         p.sendCaller("touch /tmp/x\r\rY");
         return "Message Could Not Be Delivered.";
       });
     }},
    {"a caller starts writing", "USERDOES.3", "the node's activity left as it is",
     [](PlantedNames& t, Kind k) {
       t.plant("USERDOES.3", k);
       return t.callThatGoesOn([](Program& p) {
         p.sendCaller("hello\r\rY");
         return "Message Sent.";
       });
     }},
    {"a caller aborts a message", "USERDOES.3", "the node's activity left as it is",
     [](PlantedNames& t, Kind k) {
       return t.callThatGoesOn([&](Program& p) {
         t.plant("USERDOES.3", k);  // swapped in while the caller writes
         p.sendCaller("\rN");
         return "Message Aborted.";
       });
     }},
};

class PlantedNamesInACall : public SharedNames {};

TEST_P(PlantedNamesInACall, EndNoCall) {
  const CallCase& c = kCallCases[std::get<0>(GetParam())];
  const Kind kind = std::get<1>(GetParam());
  PlantedNames t;
  const std::string log = c.run(t, kind);
  EXPECT_EQ(t.vault.read("victim"), kVictim) << c.what;
  const std::string refused = std::string("refused file=") + t.dir.file(c.name) + ": " +
                              kKindTexts[static_cast<int>(kind)] + "; " + c.outcome + "\n";
  EXPECT_NE(log.find(refused), std::string::npos) << c.what << ":\n" << log;
  EXPECT_EQ(log.find("error code="), std::string::npos) << log;
  EXPECT_NE(log.find("end how=returned status=0"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(t.dir.file(c.name)))) << "left as it is";
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, PlantedNamesInACall,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kCallCases)),
                                            ::testing::Values(Kind::Link, Kind::Pipe, Kind::Directory)),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, Kind>>& param) {
                           return caseName(kCallCases[std::get<0>(param.param)].what, std::get<1>(param.param));
                         });

// Names planted where the listing reads cost only their own lines: the nodes show their status
// text and "Waiting For A Call", and nobody's listing ends in an error report.
TEST(PlantedNamesInTheListing, ReadAsNoFile) {
  PlantedNames t;
  ASSERT_EQ(::mkfifo(t.dir.file("USERDOES.5").c_str(), 0666), 0);
  t.dir.mkdir("OTHER.2");
  std::filesystem::create_symlink("/dev/zero", t.dir.file("OTHER.4"));
  Program p(t.door(3));
  ASSERT_TRUE(p.waitCaller(kPrompt)) << p.caller().text();
  EXPECT_TRUE(p.caller().contains("Alice Walker"));
  EXPECT_TRUE(p.caller().contains("External Door")) << p.caller().text();  // node 5's status text
  std::string screen = p.caller().text();
  std::size_t waiting = 0;
  for (std::size_t at = screen.find("Waiting For A Call"); at != std::string::npos; at = screen.find("Waiting", at + 1))
    ++waiting;
  EXPECT_EQ(waiting, 3u) << screen;  // nodes 1, 2 and 4
  p.sendCaller("\r");
  EXPECT_EQ(p.waitExit(), 0) << p.stderrBytes();
}

// kivotcfg's files replaced whole, on a disk with no byte free: each tool fails with exit status 1
// and the file it would have replaced is as it was; a first import leaves no file at all.
TEST(AtomicWrites, AFullDiskLeavesEveryReplacedFileAsItWas) {
  TempDir dir;
  dir.mkdir("DISK");
  kivot::storeConfig(dir.file("KIVOT.CFG"), ConfigRecord::defaults());
  dir.write("header.txt", std::string(2000, 'h') + "\n" + std::string(2000, 'i') + "\n");
  dir.write("cfg.txt", "node_count = 9\n");
  const std::string old(3000, 'o');
  auto run = [&](const std::string& flaxu, std::vector<std::string> arguments) {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTCFG};
    o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
    o.env = {{"RA", dir.path()}, {"FLAXU", flaxu}};
    o.console = false;
    Program p(o);
    return p.waitExit() == 1 && p.stderrBytes().find("Disk full") != std::string::npos;
  };
  int failed = testing::runOnSmallDisk(dir.file("DISK"), 64 * 1024, [&] {
    dir.write("DISK/HEADER.ANS", old);
    dir.write("DISK/EXPORT.TXT", old);
    kivot::storeConfig(dir.file("DISK/KIVOT.CFG"), ConfigRecord::defaults());
    std::string config = dir.read("DISK/KIVOT.CFG");
    dir.mkdir("DISK/NEW");
    testing::fillDisk(dir.file("DISK"));
    int failures = 0;
    if (!run(dir.path(), {"--header", dir.file("header.txt"), dir.file("DISK/HEADER.ANS")}) ||
        dir.read("DISK/HEADER.ANS") != old)
      failures |= 1;
    if (!run(dir.path(), {"--export", dir.file("DISK/EXPORT.TXT")}) || dir.read("DISK/EXPORT.TXT") != old)
      failures |= 2;
    if (!run(dir.file("DISK"), {"--import", dir.file("cfg.txt")}) || dir.read("DISK/KIVOT.CFG") != config)
      failures |= 4;
    if (!run(dir.file("DISK/NEW"), {"--import", dir.file("cfg.txt")}) || dir.exists("DISK/NEW/KIVOT.CFG"))
      failures |= 8;
    return failures;
  });
  if (failed == testing::kNoSmallDisk) GTEST_SKIP() << "no private tmpfs can be mounted here (needs root)";
  EXPECT_EQ(failed, 0) << "1 --header, 2 --export, 4 --import over a file, 8 a first --import";
}

// What a full disk left of KIVOT.CFG under an older version (no bytes, or a part of the record)
// is still the door's record as it reads, but an import starts from the defaults, not from zeros.
TEST(AtomicWrites, AnImportOverAShortFileStartsFromTheDefaults) {
  for (std::size_t size : {std::size_t{0}, std::size_t{100}}) {
    TempDir dir;
    dir.write("KIVOT.CFG", std::string(size, '\0'));
    dir.write("cfg.txt", "node_count = 9\n");
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTCFG, "--import", dir.file("cfg.txt")};
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}};
    o.console = false;
    Program p(o);
    ASSERT_EQ(p.waitExit(), 0) << p.stderrBytes();
    ConfigRecord record = loadConfig(dir.file("KIVOT.CFG"));
    EXPECT_EQ(record.nodeCount(), 9) << size;
    EXPECT_EQ(record.topLine(), ConfigRecord::defaults().topLine()) << size;
    EXPECT_EQ(record.colour(ConfigColour::Line), ConfigRecord::defaults().colour(ConfigColour::Line)) << size;
  }
}

}  // namespace
}  // namespace kivot::e2e
