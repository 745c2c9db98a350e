// The recipes of examples/ run as each BBS runs them: a stand-in for the BBS's side writes the drop
// file as that BBS does (from its public documentation and source) and hands the door the caller's
// line the same way (a relay socket named in DOOR32.SYS, a terminal on standard input and output, a
// telnet connection as standard input), and runs the events that feed kivotnode. The real scripts,
// the real door and kivotnode, a clean environment where the BBS gives one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";
const std::string kExamples = std::string(KIVOT_SOURCE_DIR) + "/examples/";

// The process an owner line names ("4711@bbs-a 0 0 Ann Smith": "4711").
std::string ownerPid(const std::string& line) { return line.substr(0, line.find_first_of("@ ")); }

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

class Recipes : public ::testing::Test, public DoorBbs {
 protected:
  Recipes() {
    config.setNodeCount(5);
    storeConfig();
  }
  // What every recipe's script needs from the test: where the programs are (the BBS's PATH does
  // not have them) and the log.
  std::map<std::string, std::string> programs() const {
    return {{"KIVOT_BIN", KIVOT_BIN_KIVOT},
            {"KIVOTNODE_BIN", KIVOT_BIN_KIVOTNODE},
            {"PATH", "/usr/bin:/bin"},
            {"KIVOT_LOG", dir.file("kivot.log")}};
  }
  // kivotnode as a BBS event runs it; its exit status.
  std::optional<int> event(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {}) {
    RunOptions o;
    o.argv = std::move(argv);
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}};
    for (const auto& [k, v] : env) o.env[k] = v;
    o.console = false;
    Program p(o);
    auto status = p.waitExit();
    if (status != 0) ADD_FAILURE() << o.argv[0] << ": " << p.stderrBytes();
    return status;
  }
  std::string listed() {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTNODE, "list"};
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}};
    o.console = false;
    Program p(o);
    EXPECT_EQ(p.waitExit(), 0);
    return p.stdoutBytes();
  }
  std::string log() { return dir.exists("kivot.log") ? dir.read("kivot.log") : ""; }
  // The status line kivotnode lists for a node: what the other callers see it doing.
  std::string doing(int node) {
    const std::string all = listed();
    const std::string start = (node < 10 ? "  " : " ") + std::to_string(node) + "  ";
    const std::size_t at = all.find("\n" + start);
    return at == std::string::npos ? "" : all.substr(at + 1, all.find('\n', at + 1) - at - 1);
  }
  // A program of the BBS's own that the recipe calls (Synchronet's node utility): a script that
  // writes its arguments into `file`.
  std::string recorder(const std::string& name, const std::string& file) {
    dir.write(name, "#!/bin/sh\necho \"$*\" >> " + dir.file(file) + "\n");
    EXPECT_EQ(::chmod(dir.file(name).c_str(), 0755), 0);
    return dir.file(name);
  }
  // Leaves the listing with Enter; the door's exit status.
  static std::optional<int> leave(Program& door) {
    door.sendCaller("\r");
    return door.waitExit();
  }
};

// Synchronet: a native socket door. sbbs writes DOOR32.SYS (lower-cased) into the node directory
// with line 2 a handle on its own relay socket, whose other end it keeps: the caller's screen
// gets the door's bytes and no telnet negotiation. Its Logon event expands %a already quoted.
TEST_F(Recipes, SynchronetSocketDoorAndItsEvents) {
  ASSERT_EQ(event({"/bin/sh", "-c", std::string(KIVOT_BIN_KIVOTNODE) + " set 2 --name \"Ann Smith\" --ttl 240"}), 0);
  dir.mkdir("node2");
  dir.write("node2/door32.sys", crlfLines({"2", "3", "38400", "Synchronet 3.22a", "7", "Annikki Smith", "Ann Smith",
                                           "50", "60", "1", "2"}));
  RunOptions o;
  o.argv = {"/bin/sh", kExamples + "synchronet.sh", dir.file("node2/door32.sys")};
  o.env = programs();
  o.env["RA"] = dir.path();  // FLAXU and KIVOT follow RA
  o.caller = CallerLine::Socket;
  o.lineNamedBy = LineNamedBy::DropFile;
  o.console = false;
  Program door(o);
  ASSERT_TRUE(door.waitCaller(kPrompt)) << door.stderrBytes();
  EXPECT_TRUE(door.waitCaller("Ann Smith"));
  EXPECT_NE(doing(2).find("External Door"), std::string::npos) << doing(2);
  EXPECT_EQ(door.callerBytes().find('\xff'), std::string::npos) << "no telnet offers on Synchronet's relay";
  EXPECT_EQ(leave(door), 0);
  EXPECT_NE(doing(2).find("Browsing The Menus"), std::string::npos) << doing(2);
  EXPECT_NE(log().find("node 2 \"Ann Smith\": start drop=" + dir.file("node2/door32.sys") + " line=fd:3 charset=cp437"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find("end how=returned status=0"), std::string::npos) << log();

  ASSERT_EQ(event({KIVOT_BIN_KIVOTNODE, "free", "2"}), 0);
  EXPECT_EQ(listed().find("Ann Smith"), std::string::npos);
}

// Synchronet: a hang-up of the door's (here the time limit, as the caller comes in with no time
// left) leaves the relay up and ends the door with status 2; the script then interrupts the node
// with Synchronet's node utility (in SBBSEXEC), which hangs the caller up.
TEST_F(Recipes, SynchronetHangsUpThroughItsNodeUtilityWhenTheDoorAsks) {
  ASSERT_EQ(event({"/bin/sh", "-c", std::string(KIVOT_BIN_KIVOTNODE) + " set 2 --name \"Ann Smith\" --ttl 240"}), 0);
  dir.mkdir("node2");
  dir.mkdir("exec");
  recorder("exec/node", "node-utility");
  dir.write("node2/door32.sys",
            crlfLines({"2", "3", "38400", "Synchronet 3.22a", "7", "Annikki Smith", "Ann Smith", "50", "0", "1", "2"}));
  RunOptions o;
  o.argv = {"/bin/sh", kExamples + "synchronet.sh", dir.file("node2/door32.sys")};
  o.env = programs();
  o.env["RA"] = dir.path();
  o.env["SBBSEXEC"] = dir.file("exec") + "/";
  o.caller = CallerLine::Socket;
  o.lineNamedBy = LineNamedBy::DropFile;
  o.console = false;
  Program door(o);
  EXPECT_EQ(door.waitExit(), kExitHangUpAsked) << door.stderrBytes();
  EXPECT_EQ(dir.read("node-utility"), "intr on 2\n");
  EXPECT_NE(log().find("end how=time-up status=2"), std::string::npos) << log();
}

// ENiGMA½: abracadabra runs the door as a stdio door with an env: that replaces the whole
// environment (no PATH) and a DOOR32.SYS with no handle (-1) and the node on line 11; its logon
// hook runs kivotnode without a shell. Only RA is set: FLAXU and KIVOT take its value.
TEST_F(Recipes, EnigmaStdioDoorInACleanEnvironment) {
  ASSERT_EQ(event({KIVOT_BIN_KIVOTNODE, "set", "1", "--name", "Ann Smith"}), 0);
  ASSERT_EQ(event({KIVOT_BIN_KIVOTNODE, "set", "2", "--name", "Bob Jones"}), 0);
  dir.mkdir("enigma/1");
  dir.write("enigma/1/DOOR32.SYS", crlfLines({"2", "-1", "115200", "The Test Board", "1", "Annikki Smith", "Ann Smith",
                                              "30", "546", "1", "1"}));
  RunOptions o;
  o.argv = {"/usr/bin/env",
            "-i",
            "RA=" + dir.path(),
            std::string("KIVOT_BIN=") + KIVOT_BIN_KIVOT,
            std::string("KIVOTNODE_BIN=") + KIVOT_BIN_KIVOTNODE,
            "KIVOT_LOG=" + dir.file("kivot.log"),
            "/bin/sh",
            kExamples + "enigma.sh",
            dir.file("enigma/1/DOOR32.SYS"),
            "1"};
  o.caller = CallerLine::Stdio;
  Program door(o);
  ASSERT_TRUE(door.waitCaller(kPrompt)) << door.stderrBytes();
  EXPECT_TRUE(door.waitCaller("Ann Smith"));
  EXPECT_NE(doing(1).find("External Door"), std::string::npos) << doing(1);
  // ENiGMA½ passes a UTF-8 terminal's keys through as they come: "Grüße ½" arrives as UTF-8 on
  // the CP437 call and is stored as CP437.
  ASSERT_TRUE(startMessageTo(door, 2));
  door.sendCaller("Gr\xc3\xbc\xc3\x9f"
                  "e \xc2\xbd\r\r");
  ASSERT_TRUE(door.waitCaller("Send Message (Y/n):"));
  door.sendCaller("Y");
  ASSERT_TRUE(door.waitCaller("Press (Enter) To Continue:"));
  door.sendCaller("\r");
  ASSERT_TRUE(door.waitCaller(kPrompt));
  EXPECT_NE(dir.read("SEM/NODE2.RA")
                .find("\r\nGr\x81\xe1"
                      "e \xab\r\n"),
            std::string::npos);
  EXPECT_EQ(leave(door), 0);
  EXPECT_NE(log().find("node 1 \"Ann Smith\": start"), std::string::npos) << log();
  EXPECT_NE(log().find(" line=stdio charset=cp437"), std::string::npos) << log();
  EXPECT_NE(doing(1).find("Browsing The Menus"), std::string::npos) << doing(1);
}

// ENiGMA½'s ClientDisconnected event reaches examples/enigma-kivot-nodes.js, which frees the node:
// the module is loaded as ENiGMA½ loads mods/ (require, then moduleInitialize with its events).
TEST_F(Recipes, EnigmaDisconnectModuleFreesTheNode) {
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "no node.js here to load ENiGMA½'s module with";
  ASSERT_EQ(event({KIVOT_BIN_KIVOTNODE, "set", "4", "--name", "Bob Jones"}), 0);
  const std::string script =
      "const E = require('events'); const events = new E();"
      "events.getSystemEvents = () => ({ ClientDisconnected: 'codes.l33t.enigma.system.disconnected' });"
      "require(process.argv[1]).moduleInitialize({ events }, err => {"
      "  if (err) process.exit(2);"
      "  events.emit('codes.l33t.enigma.system.disconnected', { client: { node: 4 }, connectionCount: 0 });"
      "});";
  ASSERT_EQ(
      event({"/usr/bin/node", "-e", script, kExamples + "enigma-kivot-nodes.js"}, {{"KIVOTNODE", KIVOT_BIN_KIVOTNODE}}),
      0);
  EXPECT_FALSE(readOneNodeRecord(dir.file("USERON.BBS"), 4).occupied());
}

// The rest of ENiGMA½'s module, loaded as ENiGMA½ loads mods/, with stand-ins for the ENiGMA½
// modules it uses (client_connections, user_interrupt_queue, abracadabra): a login writes the
// node's record owned by ENiGMA½'s process; a message written for a caller at the menus is shown
// through the interrupt queue and is gone once shown; the door module hangs the caller up when
// the door ends with status 2, and goes on to the next menu otherwise.
TEST_F(Recipes, EnigmaModuleListsLogonsShowsMessagesAtTheMenusAndHangsUpAsAsked) {
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "no node.js here to load ENiGMA½'s module with";
  dir.mkdir("core");
  dir.write("core/client_connections.js",
            "exports.clients = []; exports.removed = [];"
            "exports.AllConnections = {};"
            "exports.getActiveConnections = () => exports.clients;"
            "exports.getConnectionByNodeId = n => exports.clients.find(c => c.node === n);"
            "exports.removeClient = c => exports.removed.push(c.node);");
  dir.write("core/user_interrupt_queue.js",
            "exports.queue = (item, opts) => opts.clients.interruptQueue.displayWithItem(item, () => {});");
  dir.write("core/abracadabra.js",
            "exports.getModule = class { constructor(o) { this.client = o.client; this.doorInstance = {}; }"
            "  runDoor() { const pty = { ls: [], onExit(f) { this.ls.push(f); } };"
            "    this.doorInstance.doorPty = pty; pty.ls.forEach(f => f({ exitCode: this.client.status }));"
            "    this.autoNextMenu(() => {}); }"
            "  autoNextMenu(cb) { this.client.nexted = true; cb(); } };");
  const std::string script = R"js(
    const E = require('events'); const events = new E();
    events.getSystemEvents = () => ({ ClientDisconnected: 'disconnected', UserLogin: 'login' });
    const mod = require(process.argv[1]);
    const connections = require(process.env.KIVOT_ENIGMA_CORE + '/client_connections.js');
    const shown = [];
    const user = { userId: 1, username: 'Cy', getSanitizedName: () => 'Cy', isAuthenticated: () => true };
    const client = { node: 3, user, log: { info() {}, warn() {} },
                     interruptQueue: { displayWithItem(item, cb) { shown.push(item.text); cb(null); } } };
    connections.clients.push(client);
    mod.moduleInitialize({ events }, () => {
      events.emit('login', { user });
      setTimeout(() => require('fs').writeFileSync(process.env.SEM + 'NODE3.RA',
          Buffer.from('\x0b]497 Ann Smith \x0b]496 1:\r\nGr\x81\xe1e\r\n\r\n\x0b]258\x01\r\n', 'latin1')), 200);
      const started = Date.now();
      const look = () => {
        if (shown.length === 0 && Date.now() - started < 30000) return setTimeout(look, 20);
        const Door = mod.getModule;
        const results = [];
        for (const status of [2, 0]) {
          const c = { node: 3, status, log: client.log };
          new Door({ client: c }).runDoor();
          results.push(connections.removed.includes(3) ? 'hung up' : c.nexted ? 'next menu' : 'neither');
          connections.removed.length = 0;
        }
        console.log(JSON.stringify({ pid: process.pid, shown, doors: results }));
        process.exit(0);
      };
      look();
    });)js";
  RunOptions o;
  o.argv = {"/usr/bin/node", "-e", script, kExamples + "enigma-kivot-nodes.js"};
  o.env = {{"RA", dir.path()},
           {"FLAXU", dir.path()},
           {"SEM", dir.path() + "/SEM/"},
           {"KIVOTNODE", KIVOT_BIN_KIVOTNODE},
           {"KIVOT_ENIGMA_CORE", dir.file("core")}};
  o.console = false;
  Program node(o);
  ASSERT_EQ(node.waitExit(), 0) << node.stderrBytes();
  const std::string out = node.stdoutBytes();
  std::smatch pid;
  ASSERT_TRUE(std::regex_search(out, pid, std::regex("\"pid\":(\\d+)"))) << out;
  EXPECT_EQ(ownerPid(dir.read("OWNER.3")), pid[1].str()) << "owned by ENiGMA½'s process";
  EXPECT_NE(out.find("Message from Ann Smith on node 1:|07\\r\\nGr\u00fc\u00dfe"), std::string::npos) << out;
  EXPECT_NE(out.find("\"doors\":[\"hung up\",\"next menu\"]"), std::string::npos) << out;
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA.CLAIMED")) << "removed once shown";
}

// Envy: door32.sys says "local" and names Envy's own socket, while the caller is on Envy's
// terminal, the door's standard input and output: the caller's line, never the SysOp's console.
// The logon hook (a hidden door entry) lists the caller, owned by Envy's process for the call.
TEST_F(Recipes, EnvyStdioDoorAndItsLogonHook) {
  dir.mkdir("tmp/4");
  dir.write("tmp/4/door32.sys",
            crlfLines({"0", "7", "38400", "Envy 0.1-abc", "1", "UNKNOWN", "Dee", "10", "60", "1", "4"}));
  RunOptions hook;
  hook.argv = {"/bin/sh", kExamples + "envy-logon.sh", "4"};
  hook.env = programs();
  hook.env["RA"] = dir.path();
  hook.cwd = dir.path();  // Envy's run directory, which holds tmp/
  hook.console = false;
  Program logon(hook);
  ASSERT_EQ(logon.waitExit(), 0) << logon.stderrBytes();
  EXPECT_NE(doing(4).find("Dee"), std::string::npos) << doing(4);
  EXPECT_EQ(ownerPid(dir.read("OWNER.4")), std::to_string(::getpid()))
      << "owned by the process that ran the hook: Envy's for the call";

  RunOptions o;
  o.argv = {"/bin/sh", kExamples + "envy.sh", "4"};
  o.env = programs();
  o.env["RA"] = dir.path();
  o.env["KIVOT_CHARSET"] = "cp437";  // the console as the caller's terminal answers no probe
  o.cwd = dir.path();
  o.caller = CallerLine::None;  // the door's standard input and output: Envy's terminal
  Program door(o);
  ASSERT_TRUE(door.waitConsole(kPrompt)) << door.stderrBytes();
  EXPECT_NE(doing(4).find("External Door"), std::string::npos) << doing(4);
  door.sendConsole("\x1b"
                   "j\r");  // Esc j: a caller's keys, no SysOp shell
  EXPECT_EQ(door.waitExit(), 0);
  EXPECT_NE(log().find("node 4 \"Dee\": start drop=tmp/4/door32.sys line=stdio charset=cp437"), std::string::npos)
      << log();
  EXPECT_NE(doing(4).find("Browsing The Menus"), std::string::npos) << doing(4);
}

// Mystic: the caller on standard input and output, door32.sys in the node's temp directory.
TEST_F(Recipes, MysticStdioDoorFromTheTempDirectory) {
  dir.mkdir("temp3");
  dir.write("temp3/door32.sys",
            crlfLines({"2", "5", "38400", "Mystic BBS", "1", "Cy Young", "Cy", "20", "60", "1", "3"}));
  RunOptions o;
  o.argv = {"/bin/sh", kExamples + "mystic.sh", dir.file("temp3")};
  o.env = programs();
  o.env["FLAXU"] = dir.path();  // RA and KIVOT follow FLAXU
  o.caller = CallerLine::Stdio;
  Program door(o);
  ASSERT_TRUE(door.waitCaller(kPrompt)) << door.stderrBytes();
  EXPECT_NE(doing(3).find("External Door"), std::string::npos) << doing(3);
  EXPECT_EQ(leave(door), 0);
  EXPECT_NE(log().find("node 3 \"Cy\": start drop=" + dir.file("temp3/door32.sys") + " line=stdio charset=auto:cp437"),
            std::string::npos)
      << log();
}

// Maximus NG: door32.sys in the node's hex-named temp directory, the caller's telnet socket on
// line 2, which the door drives as a telnet line.
TEST_F(Recipes, MaximusDoor32WithTheTelnetSocket) {
  dir.mkdir("node0b");
  dir.write("node0b/door32.sys",
            crlfLines({"2", "3", "38400", "Maximus", "1", "Dee Dee", "Dee", "20", "60", "1", "11"}));
  RunOptions o;
  o.argv = {"/bin/sh", kExamples + "maximus.sh", "11", dir.file("node0b")};
  o.env = programs();
  o.env["KIVOT"] = dir.path();
  o.caller = CallerLine::Telnet;
  o.lineNamedBy = LineNamedBy::DropFile;
  o.console = false;
  Program door(o);
  ASSERT_TRUE(door.waitCaller(kPrompt)) << door.stderrBytes();
  EXPECT_EQ(leave(door), 0);
  EXPECT_NE(log().find("node 11 \"Dee\": start"), std::string::npos) << log();
  EXPECT_NE(log().find(" line=telnet:3 "), std::string::npos) << log();
}

class GuestRecipes : public Recipes {
 protected:
  // kivot-guest.sh as an acceptor starts it: the telnet connection as standard input and output.
  RunOptions guest(const std::map<std::string, std::string>& env = {}) {
    RunOptions o;
    o.argv = {"/bin/sh", kExamples + "kivot-guest.sh"};
    o.env = programs();
    o.env["RA"] = dir.path();
    o.env["KIVOT_NODES"] = "5";
    for (const auto& [k, v] : env) o.env[k] = v;
    o.caller = CallerLine::Telnet;
    o.callerOnStdio = true;
    return o;
  }
};

// Two guests at once get two nodes; a guest who hangs up frees the node at once (the owner is the
// door's own process), the listing of the other shows it, and sweep clears the record.
TEST_F(GuestRecipes, DistinctNodesAndAHangUpFreesTheNode) {
  Program first(guest());
  ASSERT_TRUE(first.waitCaller(kPrompt)) << first.stderrBytes();
  Program second(guest());
  ASSERT_TRUE(second.waitCaller(kPrompt)) << second.stderrBytes();
  EXPECT_NE(log().find("node 1 \"Telnet Guest\": start"), std::string::npos) << log();
  EXPECT_NE(log().find("node 2 \"Telnet Guest\": start"), std::string::npos) << log();
  EXPECT_NE(log().find(" line=telnet:0 "), std::string::npos) << log();
  ASSERT_TRUE(dir.exists("OWNER.1") && dir.exists("OWNER.2"));

  first.hangUpCaller();
  ASSERT_TRUE(first.waitExit().has_value());
  EXPECT_NE(log().find("node 1 \"Telnet Guest\": end how=hung-up status=0"), std::string::npos) << log();
  const std::string shown = listed();
  EXPECT_NE(shown.find("  1  Waiting For A Call"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  2  Telnet Guest"), std::string::npos) << shown;

  // A third guest takes the node the first one freed.
  Program third(guest());
  ASSERT_TRUE(third.waitCaller(kPrompt)) << third.stderrBytes();
  EXPECT_NE(log().rfind("node 1 \"Telnet Guest\": start"), log().find("node 1 \"Telnet Guest\": start"));
  EXPECT_EQ(leave(third), 0);
  EXPECT_EQ(leave(second), 0);
  ASSERT_EQ(event({KIVOT_BIN_KIVOTNODE, "sweep"}), 0);
  EXPECT_FALSE(dir.exists("OWNER.1"));
  EXPECT_FALSE(readOneNodeRecord(dir.file("USERON.BBS"), 2).occupied());
}

// sshd's ForceCommand: the session's terminal is the caller's line, the login name is listed.
TEST_F(GuestRecipes, SshForceCommandListsTheLoginName) {
  RunOptions o = guest({{"KIVOT_LINE", "stdio"},
                        {"USER", "ann"},
                        {"SSH_CONNECTION", "10.0.0.7 50000 10.0.0.1 22"},
                        {"SSH_CLIENT", "10.0.0.7 50000 22"}});
  o.caller = CallerLine::Stdio;
  Program door(o);
  ASSERT_TRUE(door.waitCaller(kPrompt)) << door.stderrBytes();
  EXPECT_TRUE(door.waitCaller("ann"));
  EXPECT_TRUE(door.waitCaller("10.0.0.7"));
  EXPECT_EQ(leave(door), 0);
}

// The inetd line and the systemd unit as written, with the test's directories for the paths.
TEST_F(GuestRecipes, TheInetdLineAndTheSystemdUnitStartTheGuestDoor) {
  const std::string inetd = readFile(kExamples + "inetd.conf");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(inetd, m, std::regex("\n2323 stream tcp nowait \\S+ /bin/sh sh -c \"([^\"]*)\"")));
  std::string command = replaced(replaced(m[1], "/srv/bbs/doors/", kExamples), "/var/lib/kivot", dir.path());
  command = replaced(command, "KIVOT_LOG=syslog", "KIVOT_LOG=" + dir.file("kivot.log"));
  RunOptions o = guest();
  o.argv = {"/bin/sh", "-c", command};
  {
    Program door(o);
    ASSERT_TRUE(door.waitCaller(kPrompt)) << door.stderrBytes();
    EXPECT_TRUE(door.waitCaller("Telnet Guest"));
    EXPECT_EQ(leave(door), 0);
  }

  // The unit: its Environment= lines, and ExecStart with the connection as standard input.
  const std::string unit = readFile(kExamples + "kivot-telnet@.service");
  RunOptions s = guest();
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Environment=", 0) == 0) {
      std::istringstream words(line.substr(12));
      for (std::string word; words >> word;) {
        auto eq = word.find('=');
        s.env[word.substr(0, eq)] = replaced(word.substr(eq + 1), "/var/lib/kivot", dir.path());
      }
    }
    if (line.rfind("ExecStart=", 0) == 0) s.argv = {"/bin/sh", replaced(line.substr(10), "/srv/bbs/doors/", kExamples)};
  }
  s.env["KIVOT_LOG"] = dir.file("kivot.log");
  s.env["KIVOT_CHARSET"] = "cp437";  // the test's caller does not answer the probe
  Program service(s);
  ASSERT_TRUE(service.waitCaller(kPrompt)) << service.stderrBytes();
  EXPECT_EQ(leave(service), 0);
  const std::string logged = log();
  // Start, the shared directories' rules and end, for each of the two doors.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 6) << logged;
}

}  // namespace
}  // namespace kivot::e2e
