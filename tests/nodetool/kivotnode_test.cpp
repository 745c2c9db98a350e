// kivotnode's whole run in this process: set, free and list against the door's own record reader
// and listing entry, refusals before any file is opened, file errors by name, and the JSON parsed
// back with nlohmann-json.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/config_record.h"
#include "formats/node_status.h"
#include "nodetool/kivotnode.h"
#include "nodetool/node_message.h"
#include "online/listing_entry.h"
#include "online/node_owner.h"
#include "online/online_message.h"
#include "platform/process_probe.h"
#include "tests/files/files_test_support.h"
#include "tests/support/dead_pid.h"

namespace kivot::nodetool {
namespace {

using testing::TempDir;

struct Ran {
  int status = -1;
  std::string out, err;
};

class Kivotnode : public ::testing::Test {
 protected:
  Ran run(const std::vector<std::string_view>& arguments) { return runIn(dir.path(), arguments); }
  Ran runIn(const std::string& ra, const std::vector<std::string_view>& arguments) {
    std::ostringstream out, err;
    Ran ran;
    ran.status = runKivotnode({arguments, ra.c_str(), dir.path().c_str(), out, err});
    ran.out = out.str();
    ran.err = err.str();
    return ran;
  }
  NodeStatus record(int node) { return readOneNodeRecord(dir.file("USERON.BBS"), node); }
  void storeConfig(int nodes) {
    ConfigRecord config = ConfigRecord::defaults();
    config.setNodeCount(static_cast<std::uint8_t>(nodes));
    kivot::storeConfig(dir.file("KIVOT.CFG"), config);
  }
  nlohmann::json listJson() {
    Ran ran = run({"list", "--json"});
    EXPECT_EQ(ran.status, kExitDone) << ran.err;
    return nlohmann::json::parse(ran.out);
  }

  TempDir dir;
};

TEST_F(Kivotnode, SetWritesTheRecordTheDoorReads) {
  Ran ran = run({"set", "3", "--name", "Ann Smith", "--speed", "33600", "--from", "Leiden", "--status", "4"});
  EXPECT_EQ(ran.status, kExitDone);
  EXPECT_EQ(ran.out + ran.err, "");
  NodeStatus n = record(3);
  EXPECT_EQ(n.userName, "Ann Smith");
  EXPECT_EQ(n.nodeNumber, 3);
  EXPECT_EQ(n.baud, 33600u);
  EXPECT_EQ(n.location, "Leiden");
  EXPECT_EQ(n.statusCode, 4);
  EXPECT_EQ(n.activityText, "");
  EXPECT_FALSE(dir.exists("USERDOES.3"));  // without --doing no activity file
  EXPECT_EQ(online::nodeEntry(3, n, dir.path() + "/", ConfigRecord::defaults()),
            (online::EntryValues{"  3", "Ann Smith", "33600", "Leiden", "External Door"}));

  run({"set", "1", "--name", "Sam Sysop"});
  n = record(1);
  EXPECT_EQ(n.baud, 0u);  // a local caller
  EXPECT_EQ(n.statusCode, 1);
  EXPECT_EQ(online::nodeEntry(1, n, dir.path() + "/", ConfigRecord::defaults()),
            (online::EntryValues{"  1", "Sam Sysop", "Local", "", "Browsing The Menus"}));
}

TEST_F(Kivotnode, SetCreatesOrExtendsTheFileAndTouchesNoOtherRecord) {
  run({"set", "4", "--name", "Dee"});
  EXPECT_EQ(std::filesystem::file_size(dir.file("USERON.BBS")), 4u * NodeStatus::kSize);
  std::string before = dir.read("USERON.BBS");
  EXPECT_EQ(before.substr(0, 3 * NodeStatus::kSize), std::string(3 * NodeStatus::kSize, '\0'));
  for (int n : {1, 2, 3}) EXPECT_FALSE(record(n).occupied()) << n;

  std::string junk(NodeStatus::kSize, '\x5A');  // bytes the record's fields never name stay as found
  dir.write("USERON.BBS", junk + junk + before.substr(2 * NodeStatus::kSize));
  before = dir.read("USERON.BBS");
  run({"set", "2", "--name", "Bea"});
  std::string after = dir.read("USERON.BBS");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, NodeStatus::kSize), junk);
  EXPECT_EQ(after.substr(2 * NodeStatus::kSize), before.substr(2 * NodeStatus::kSize));
  EXPECT_EQ(record(2).userName, "Bea");
}

TEST_F(Kivotnode, DoingWritesTheActivityLineAndFreeRemovesIt) {
  run({"set", "5", "--name", "Cy", "--status", "255", "--doing", std::string(90, 'd') + "\x1b[5m"});
  EXPECT_EQ(dir.read("USERDOES.5"), std::string(70, 'd') + "\r\n");
  EXPECT_EQ(record(5).activityText, std::string(10, 'd'));  // what status 255 shows without the file
  EXPECT_EQ(online::readActivity(dir.file("USERDOES.5")), std::string(70, 'd'));

  dir.write("USERON.BBS", dir.read("USERON.BBS") + std::string(NodeStatus::kSize, '\x33'));  // node 6
  std::string sixth = dir.read("USERON.BBS").substr(5 * NodeStatus::kSize);
  Ran ran = run({"free", "5"});
  EXPECT_EQ(ran.status, kExitDone);
  EXPECT_EQ(dir.read("USERON.BBS").substr(4 * NodeStatus::kSize, NodeStatus::kSize),
            std::string(NodeStatus::kSize, '\0'));
  EXPECT_EQ(dir.read("USERON.BBS").substr(5 * NodeStatus::kSize), sixth);
  EXPECT_FALSE(dir.exists("USERDOES.5"));
  EXPECT_FALSE(record(5).occupied());
  EXPECT_EQ(run({"free", "5"}).status, kExitDone);  // already free, no activity file: nothing to say
  EXPECT_EQ(run({"free", "9"}).status, kExitDone);
  EXPECT_FALSE(record(9).occupied());
}

std::uint64_t inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Every door that shows the node wakes for a write: a set that changes nothing writes nothing,
// one that changes the record or the activity writes that alone.
TEST_F(Kivotnode, SetWritesOnlyWhatChanges) {
  namespace fs = std::filesystem;
  const std::vector<std::string_view> ann = {"set", "3", "--name", "Ann", "--doing", "Reading mail"};
  ASSERT_EQ(run(ann).status, kExitDone);
  // The record file's time set back, so that a write shows; the activity file is replaced whole,
  // so that a write is a new file under the name.
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  struct Case {
    std::vector<std::string_view> arguments;
    bool recordWritten, activityWritten;
  };
  const Case cases[] = {
      {ann, false, false},
      {{"set", "3", "--name", "Ann", "--doing", "Reading mail and news"}, false, true},  // the same first ten
      {{"set", "3", "--name", "Ann", "--doing", "Reading mail and news", "--from", "Oslo"}, true, false},
      // Without --doing the record's activity text is empty, and the activity file stays.
      {{"set", "3", "--name", "Ann", "--from", "Oslo"}, true, false},
      {{"set", "3", "--name", "Ann", "--from", "Oslo"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    fs::last_write_time(dir.file("USERON.BBS"), longAgo);
    const std::uint64_t activityBefore = inode(dir.file("USERDOES.3"));
    ASSERT_EQ(run(c.arguments).status, kExitDone);
    EXPECT_EQ(fs::last_write_time(dir.file("USERON.BBS")) != longAgo, c.recordWritten);
    EXPECT_EQ(inode(dir.file("USERDOES.3")) != activityBefore, c.activityWritten);
  }
  EXPECT_EQ(record(3).location, "Oslo");
  EXPECT_EQ(dir.read("USERDOES.3"), "Reading mail and news\r\n");
}

TEST_F(Kivotnode, Utf8AndCp437TextsGiveTheSameRecord) {
  run({"set", "1", "--name", "J\xC3\xB6rg M\xC3\xBCller", "--from", "K\xC3\xB6ln", "--doing", "L\xC3\xA4uft"});
  run({"set", "2", "--name", "J\x94rg M\x81ller", "--from", "K\x94ln", "--doing", "L\x84uft"});
  for (int n : {1, 2}) {
    EXPECT_EQ(record(n).userName, "J\x94rg M\x81ller") << n;
    EXPECT_EQ(record(n).location, "K\x94ln") << n;
    EXPECT_EQ(dir.read("USERDOES." + std::to_string(n)), "L\x84uft\r\n") << n;
  }
  run({"set", "3", "--name", std::string(40, 'N'), "--from", "\xC3\x84" + std::string(30, 'o')});
  EXPECT_EQ(record(3).userName, std::string(35, 'N'));
  EXPECT_EQ(record(3).location, "\x8E" + std::string(24, 'o'));

  nlohmann::json nodes = listJson()["nodes"];
  EXPECT_EQ(nodes[0]["name"], "J\xC3\xB6rg M\xC3\xBCller");
  EXPECT_EQ(nodes[1]["from"], "K\xC3\xB6ln");
  EXPECT_EQ(nodes[1]["doing"], "L\xC3\xA4uft");
}

TEST_F(Kivotnode, ListShowsWhatTheListingSays) {
  storeConfig(7);
  run({"set", "1", "--name", "Sam Sysop", "--status", "5"});
  run({"set", "2", "--name", "Alice", "--speed", "38400", "--from", "Helsinki", "--doing", "Reading mail"});
  run({"set", "3", "--name", "Bob", "--speed", "300", "--status", "255", "--doing", "Chat Room"});
  std::filesystem::remove(dir.file("USERDOES.3"));  // status 255 then shows the record's own text
  // Cut to the listing's 70 columns: "Receiving ", the blanked ESC, "[31m", "faxes " and 49 x.
  dir.write("OTHER.4", "Fax Machine\r\nReceiving \x1b[31mfaxes " + std::string(80, 'x') + "\r\n");
  NodeStatus rogue;  // written by another program, escape sequence and all
  rogue.userName = "Eve\x1b[2J";
  rogue.nodeNumber = 9;
  rogue.baud = 57600;
  rogue.statusCode = 9;
  writeNodeRecord(dir.file("USERON.BBS"), 5, rogue);

  Ran ran = run({"list"});
  EXPECT_EQ(ran.status, kExitDone) << ran.err;
  EXPECT_EQ(ran.out,
            "Node Name                                Speed  From                       Doing\n"
            "  1  Sam Sysop                           Local                             SysOp Chat\n"
            "  2  Alice                               38400  Helsinki                   Reading mail\n"
            "  3  Bob                                   300                             Chat Room\n"
            "  4  Fax Machine                                                           Receiving  [31mfaxes " +
                std::string(49, 'x') +
                "\n"
                "  9  Eve [2J                             57600\n"
                "  6  Waiting For A Call\n"
                "  7  Waiting For A Call\n");

  nlohmann::json nodes = listJson()["nodes"];
  ASSERT_EQ(nodes.size(), 7u);
  EXPECT_EQ(nodes[1], nlohmann::json::parse(R"({"node": 2, "online": true, "line": 2, "name": "Alice",
      "speed": "38400", "baud": 38400, "from": "Helsinki", "status": 1, "doing": "Reading mail"})"));
  EXPECT_EQ(nodes[3], nlohmann::json::parse(R"({"node": 4, "online": false, "line": null,
      "name": "Fax Machine", "speed": "", "baud": null, "from": "", "status": null,
      "doing": "Receiving  [31mfaxes )" + std::string(49, 'x') +
                                            "\"}"));
  EXPECT_EQ(nodes[4]["node"], 5);
  EXPECT_EQ(nodes[4]["line"], 9);
  EXPECT_EQ(nodes[4]["name"], "Eve [2J");
  EXPECT_EQ(nodes[6]["name"], "Waiting For A Call");
  auto ordered = nlohmann::ordered_json::parse(run({"list", "--json"}).out);
  std::vector<std::string> keys;
  for (const auto& item : ordered["nodes"][0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"node", "online", "line", "name", "speed", "baud", "from", "status", "doing"}));
}

// The directory is listed once; its files are still found whatever their case, as the door finds them.
TEST_F(Kivotnode, ListFindsTheFilesInAnyCase) {
  storeConfig(4);
  run({"set", "2", "--name", "Alice", "--doing", "Reading mail"});
  dir.write("other.3", "Fax Machine\r\nReceiving\r\n");
  const std::string before = run({"list"}).out;
  std::filesystem::rename(dir.file("USERON.BBS"), dir.file("useron.bbs"));
  std::filesystem::rename(dir.file("USERDOES.2"), dir.file("UserDoes.2"));
  Ran ran = run({"list"});
  EXPECT_EQ(ran.status, kExitDone) << ran.err;
  EXPECT_EQ(ran.out, before);
  EXPECT_NE(ran.out.find("Reading mail"), std::string::npos);
  EXPECT_NE(ran.out.find("Fax Machine"), std::string::npos);
}

TEST_F(Kivotnode, ListWithoutAConfigurationShowsEveryRecord) {
  EXPECT_EQ(listJson()["nodes"].size(), 0u);  // no USERON.BBS: no records
  run({"set", "3", "--name", "Cy", "--status", "2"});
  nlohmann::json nodes = listJson()["nodes"];
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[2]["doing"], "File Transfer");          // the editor's default status texts
  dir.write("USERON.BBS", dir.read("USERON.BBS") + "x");  // a cut record counts
  EXPECT_EQ(listJson()["nodes"].size(), 4u);
  writeEmptyNodeRecord(dir.file("USERON.BBS"), 300);
  EXPECT_EQ(listJson()["nodes"].size(), 255u);  // no node beyond 255
  storeConfig(0);
  EXPECT_EQ(run({"list"}).out, "Node Name                                Speed  From                       Doing\n");
}

// A listing only reads: run where USERON.BBS is missing (RA unset or wrong, a web page's job of
// another user) it shows free nodes and leaves no empty file behind.
TEST_F(Kivotnode, ListCreatesNoFile) {
  EXPECT_EQ(run({"list"}).status, kExitDone);
  EXPECT_FALSE(dir.exists("USERON.BBS"));
  storeConfig(3);
  nlohmann::json nodes = listJson()["nodes"];
  ASSERT_EQ(nodes.size(), 3u);
  for (const auto& node : nodes) EXPECT_EQ(node["name"], "Waiting For A Call");
  EXPECT_FALSE(dir.exists("USERON.BBS"));
}

TEST_F(Kivotnode, RefusedCommandLinesOpenNothing) {
  std::vector<std::vector<std::string_view>> refused = {
      {},
      {"set", "0", "--name", "A"},
      {"set", "256", "--name", "A"},
      {"set", "1", "--name", "A", "--status", "300"},
      {"set", "1", "--name", "A", "--shoe", "9"},
      {"set", "1", "--name"},
      {"free", "1000"},
      {"list", "--yaml"},
  };
  for (const auto& arguments : refused) {
    TempDir ra;
    Ran ran = runIn(ra.path(), arguments);
    EXPECT_EQ(ran.status, kExitUsage);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err.substr(0, 11), "kivotnode: ");
    EXPECT_NE(ran.err.find("\nUsage: kivotnode set N --name NAME"), std::string::npos) << ran.err;
    EXPECT_TRUE(std::filesystem::is_empty(ra.path()));
    // Refused before the directory is even looked at: one that does not exist is no error here.
    EXPECT_EQ(runIn(ra.file("NODIR"), arguments).status, kExitUsage);
  }
}

TEST_F(Kivotnode, HelpAndVersionGoToStandardOutput) {
  Ran help = runIn(dir.file("NODIR"), {"--help"});
  EXPECT_EQ(help.status, kExitDone);
  EXPECT_EQ(help.out.substr(0, 17), "Usage: kivotnode ");
  EXPECT_EQ(help.err, "");
  Ran version = runIn(dir.file("NODIR"), {"--version"});
  EXPECT_EQ(version.status, kExitDone);
  EXPECT_EQ(version.out, std::string("kivotnode ") + KIVOT_VERSION + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Kivotnode, FileErrorsNameTheFile) {
  std::string missing = dir.file("NODIR");
  for (auto arguments : std::vector<std::vector<std::string_view>>{
           {"set", "1", "--name", "A"}, {"set", "1", "--name", "A", "--doing", "x"}, {"free", "1"}, {"list"}}) {
    Ran ran = runIn(missing, arguments);
    EXPECT_EQ(ran.status, kExitFileError) << arguments[0];
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(ran.err.find("Path not found: open " + missing + "/"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("(error 76)"), std::string::npos) << ran.err;
  }
  dir.mkdir("USERDOES.2");  // a directory where the activity file goes
  Ran ran = run({"free", "2"});
  EXPECT_EQ(ran.status, kExitFileError);
  EXPECT_NE(ran.err.find(dir.file("USERDOES.2")), std::string::npos) << ran.err;
  EXPECT_FALSE(record(2).occupied());  // the record was emptied first
}

TEST_F(Kivotnode, AFullStandardOutputIsAFailure) {
  std::ostringstream err;
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  std::vector<std::string_view> arguments = {"list"};
  EXPECT_EQ(runKivotnode({arguments, dir.path().c_str(), dir.path().c_str(), out, err}), kExitFileError);
  EXPECT_EQ(err.str(), "kivotnode: cannot write the standard output\n");
}

// `message`: the text as the door's editor would have taken it, in the door's message format,
// to a node someone is on or to every caller; a free node refused as the door refuses it.
class KivotnodeMessages : public Kivotnode {
 protected:
  KivotnodeMessages() {
    ConfigRecord config = ConfigRecord::defaults();
    config.setNodeCount(5);
    config.setSemaphorePath(dir.path() + "/SEM");  // without its separator: the doors add it too
    kivot::storeConfig(dir.file("KIVOT.CFG"), config);
    dir.mkdir("SEM");
    run({"set", "2", "--name", "Ann Smith"});
    run({"set", "4", "--name", "Bob Jones"});
  }
  Ran runWithInput(std::vector<std::string_view> arguments, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    Ran ran;
    ran.status = runKivotnode({arguments, dir.path().c_str(), dir.path().c_str(), out, err, nullptr, &in});
    ran.out = out.str();
    ran.err = err.str();
    return ran;
  }
  static std::string fromSysop(const std::vector<std::string>& body, const std::string& from = "SysOp") {
    return online::encodeMessage(from, online::kSysopNode, body);
  }
};

TEST_F(KivotnodeMessages, ToOneNodeInTheDoorsFormat) {
  Ran ran = run({"message", "2", "going", "down", "in", "five", "minutes"});
  EXPECT_EQ(ran.status, kExitDone) << ran.err;
  EXPECT_EQ(ran.out, "sent to node 2 (Ann Smith)\n");
  EXPECT_EQ(dir.read("SEM/NODE2.RA"), fromSysop({"going down in five minutes", ""}));
  // A name given, UTF-8 taken as the door's CP437; a second message goes behind the first.
  ran = run({"message", "2", "--from", "J\xC3\xB6rg", "again"});
  EXPECT_EQ(ran.status, kExitDone) << ran.err;
  EXPECT_EQ(dir.read("SEM/NODE2.RA"),
            fromSysop({"going down in five minutes", ""}) + fromSysop({"again", ""}, "J\x94rg"));
  EXPECT_FALSE(dir.exists("SEM/NODE4.RA"));
}

TEST_F(KivotnodeMessages, ToEveryCallerOnLineOnceEach) {
  Ran ran = runWithInput({"message", "all", "-"}, "The board goes down\r\nat 22:00.\n\n");
  EXPECT_EQ(ran.status, kExitDone) << ran.err;
  EXPECT_EQ(ran.out, "sent to node 2 (Ann Smith)\nsent to node 4 (Bob Jones)\n");
  const std::string message = fromSysop({"The board goes down", "at 22:00.", ""});
  EXPECT_EQ(dir.read("SEM/NODE2.RA"), message);
  EXPECT_EQ(dir.read("SEM/NODE4.RA"), message);
  for (const char* free : {"SEM/NODE1.RA", "SEM/NODE3.RA", "SEM/NODE5.RA"}) EXPECT_FALSE(dir.exists(free)) << free;
}

TEST_F(KivotnodeMessages, AFreeNodeOrNobodyOnLineIsRefused) {
  Ran ran = run({"message", "3", "hello"});
  EXPECT_EQ(ran.status, kExitFileError);
  EXPECT_EQ(ran.err, "kivotnode: nobody is on node 3\n");
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
  run({"free", "2"});
  run({"free", "4"});
  ran = run({"message", "all", "hello"});
  EXPECT_EQ(ran.status, kExitFileError);
  EXPECT_EQ(ran.err, "kivotnode: nobody is on line\n");
  EXPECT_EQ(ran.out, "");
}

TEST_F(KivotnodeMessages, ATextThatIsNoMessageIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string input;
    std::string err;
  } cases[] = {
      {{"message", "2", ""}, "", "kivotnode: the message is empty\n"},
      {{"message", "2", "-"}, "\n  \n", "kivotnode: the message is empty\n"},
      {{"message", "2", "-"},
       [] {
         std::string lines;
         for (int i = 0; i < 21; ++i) lines += "line\n";
         return lines;
       }(),
       "kivotnode: the message has 21 lines of up to 70 characters; 20 is the most a message takes\n"},
      {{"message", "2", "-"}, std::string(kMaxMessageInput + 1, 'x'), "kivotnode: the message is too long\n"},
  };
  for (const Case& c : cases) {
    Ran ran = runWithInput(c.arguments, c.input);
    EXPECT_EQ(ran.status, kExitUsage) << c.err;
    EXPECT_EQ(ran.err, c.err);
  }
  EXPECT_FALSE(dir.exists("SEM/NODE2.RA"));
}

// Owners: a node whose process has ended or whose time ran out lists as free and is swept; a
// record that names no owner (RemoteAccess's own) is never touched.
class KivotnodeOwners : public Kivotnode {
 protected:
  Ran runAt(std::int64_t now, std::vector<std::string_view> arguments, std::string machine = "bbs-a") {
    online::OwnerChecks checks = online::OwnerChecks::host();
    checks.now = [now] { return now; };
    checks.machine = std::move(machine);
    std::ostringstream out, err;
    Ran ran;
    ran.status = runKivotnode({arguments, dir.path().c_str(), dir.path().c_str(), out, err, &checks});
    ran.out = out.str();
    ran.err = err.str();
    return ran;
  }
  std::optional<online::NodeOwner> ownerOf(int node) {
    online::OwnerFile file = online::OwnerFiles(dir.path() + "/").read(node);
    if (file.kind != online::OwnerFile::Kind::Owner) return std::nullopt;
    return file.owner;
  }
  std::string self = std::to_string(::getpid());
};

TEST_F(KivotnodeOwners, SetKeepsTheOwnerBesideTheRecord) {
  storeConfig(3);
  EXPECT_EQ(runAt(1000, {"set", "1", "--name", "Ann Smith", "--pid", self, "--ttl", "30"}).status, kExitDone);
  auto owner = ownerOf(1);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->pid, ::getpid());
  EXPECT_EQ(owner->startTicks, processStartTicks(::getpid()).value());
  EXPECT_EQ(owner->until, 1000 + 30 * 60);
  EXPECT_EQ(owner->name, "Ann Smith");
  EXPECT_EQ(owner->machine, "bbs-a") << "the process is this machine's";
  EXPECT_EQ(dir.read("USERON.BBS").size(), NodeStatus::kSize) << "the record keeps its 214 bytes";

  // A later set renews the time; one without an owner takes the owner file away.
  runAt(2000, {"set", "1", "--name", "Ann Smith", "--ttl", "30"});
  EXPECT_EQ(ownerOf(1)->until, 2000 + 30 * 60);
  run({"set", "1", "--name", "Ann Smith"});
  EXPECT_FALSE(dir.exists("OWNER.1"));
  run({"set", "2", "--name", "Bob", "--ttl", "5"});
  run({"free", "2"});
  EXPECT_FALSE(dir.exists("OWNER.2"));
}

TEST_F(KivotnodeOwners, AProcessThatDoesNotRunIsRefused) {
  std::string dead = std::to_string(kivot::testing::deadPid());
  Ran ran = run({"set", "1", "--name", "Ann", "--pid", dead});
  EXPECT_EQ(ran.status, kExitUsage);
  EXPECT_NE(ran.err.find("no process " + dead + " runs"), std::string::npos) << ran.err;
  EXPECT_FALSE(dir.exists("USERON.BBS"));
}

TEST_F(KivotnodeOwners, ListAndSweepFreeWhatLapsedAndNothingElse) {
  storeConfig(5);
  runAt(1000, {"set", "1", "--name", "Ann Smith", "--pid", self, "--doing", "Reading"});
  runAt(1000, {"set", "2", "--name", "Bob Jones", "--ttl", "10"});
  runAt(1000, {"set", "3", "--name", "Cy", "--ttl", "60"});
  run({"set", "4", "--name", "Ra Caller"});  // no owner
  // Ann's process "ends": the owner file names a process that no longer runs.
  online::NodeOwner ann = *ownerOf(1);
  ann.pid = kivot::testing::deadPid();
  ann.startTicks = 0;
  dir.write("OWNER.1", online::encodeOwnerLine(ann) + "\r\n");

  // Eleven minutes on: Bob's time ran out, Cy's has not.
  const std::int64_t later = 1000 + 11 * 60;
  Ran listed = runAt(later, {"list", "--json"});
  auto nodes = nlohmann::json::parse(listed.out)["nodes"];
  std::vector<bool> online;
  for (const auto& node : nodes) online.push_back(node["online"]);
  EXPECT_EQ(online, (std::vector<bool>{false, false, true, true, false}));
  EXPECT_EQ(nodes[0]["name"], "Waiting For A Call");
  EXPECT_NE(runAt(later, {"list"}).out.find("Ra Caller"), std::string::npos);
  EXPECT_TRUE(dir.exists("OWNER.1")) << "list only reads";

  Ran swept = runAt(later, {"sweep"});
  EXPECT_EQ(swept.status, kExitDone) << swept.err;
  EXPECT_EQ(swept.out, "freed node 1 (Ann Smith): process " + std::to_string(ann.pid) +
                           " has ended\nfreed node 2 (Bob Jones): its time ran out\n");
  EXPECT_FALSE(record(1).occupied());
  EXPECT_FALSE(record(2).occupied());
  EXPECT_FALSE(dir.exists("USERDOES.1"));
  EXPECT_FALSE(dir.exists("OWNER.1"));
  EXPECT_FALSE(dir.exists("OWNER.2"));
  EXPECT_EQ(record(3).userName, "Cy");
  EXPECT_EQ(record(4).userName, "Ra Caller");
  EXPECT_EQ(runAt(later, {"sweep"}).out, "") << "a second sweep finds nothing";
}

// Two machines share the RA directory: each judges only its own processes, and leaves the other's
// to their time; an owner line of before machines were named is this machine's.
TEST_F(KivotnodeOwners, EachMachineJudgesOnlyItsOwnProcesses) {
  storeConfig(4);
  const long deadPid = kivot::testing::deadPid();
  const std::string dead = std::to_string(deadPid);
  runAt(1000, {"set", "1", "--name", "On A", "--pid", self}, "bbs-a");
  runAt(1000, {"set", "2", "--name", "On B", "--pid", self, "--ttl", "10"}, "bbs-b");
  runAt(1000, {"set", "3", "--name", "Old Line", "--pid", self});
  for (int node : {1, 2}) {  // both processes end
    online::NodeOwner owner = *ownerOf(node);
    owner.pid = deadPid;
    owner.startTicks = 0;
    dir.write("OWNER." + std::to_string(node), online::encodeOwnerLine(owner) + "\r\n");
  }
  dir.write("OWNER.3", dead + " 0 0 Old Line\r\n");

  auto onlineAt = [&](std::int64_t now, const std::string& machine) {
    auto nodes = nlohmann::json::parse(runAt(now, {"list", "--json"}, machine).out)["nodes"];
    std::vector<bool> online;
    for (const auto& node : nodes) online.push_back(node["online"]);
    return online;
  };
  EXPECT_EQ(onlineAt(1100, "bbs-a"), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(onlineAt(1100, "bbs-b"), (std::vector<bool>{true, false, false, false}));
  // On A, B's caller stays until B's sweep or his time; A's own are freed.
  EXPECT_EQ(
      runAt(1100, {"sweep"}, "bbs-a").out,
      "freed node 1 (On A): process " + dead + " has ended\nfreed node 3 (Old Line): process " + dead + " has ended\n");
  EXPECT_EQ(record(2).userName, "On B");
  EXPECT_EQ(runAt(1000 + 11 * 60, {"sweep"}, "bbs-a").out, "freed node 2 (On B): its time ran out\n");
}

// Owner files count only from root and the owner of USERON.BBS: another local user's (in a
// directory every user may write) neither frees a live caller's node nor keeps a lapsed one, and
// the sweep says which it left alone. Runs as root, which may give files away.
TEST_F(KivotnodeOwners, AStrangersOwnerFileIsIgnoredAndTheSweepSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "gives files to other users: runs only as root";
  storeConfig(3);
  constexpr uid_t kBbs = 4242, kStranger = 65534;
  run({"set", "1", "--name", "Ann Smith"});                        // a live caller without an owner
  runAt(1000, {"set", "2", "--name", "Bob Jones", "--ttl", "1"});  // lapsed, its file the BBS's
  ASSERT_EQ(::chown(dir.file("USERON.BBS").c_str(), kBbs, kBbs), 0);
  ASSERT_EQ(::chown(dir.file("OWNER.2").c_str(), kBbs, kBbs), 0);
  online::NodeOwner bob = *ownerOf(2);
  // The stranger frees Ann with a lapsed owner, and keeps Bob with a live one in place of his.
  dir.write("OWNER.1", online::encodeOwnerLine({0, 0, 1, "Ann Smith"}) + "\r\n");
  dir.write("OWNER.2.NEW", online::encodeOwnerLine({1, 0, 0, "Bob Jones"}) + "\r\n");
  for (const char* name : {"OWNER.1", "OWNER.2.NEW"})
    ASSERT_EQ(::chown(dir.file(name).c_str(), kStranger, kStranger), 0);
  std::filesystem::rename(dir.file("OWNER.2.NEW"), dir.file("OWNER.2"));

  const std::int64_t later = 1000 + 2 * 60;
  auto nodes = nlohmann::json::parse(runAt(later, {"list", "--json"}).out)["nodes"];
  EXPECT_TRUE(nodes[0]["online"]) << "Ann is not freed by a stranger's word";
  EXPECT_TRUE(nodes[1]["online"]) << "nor is Bob, whose owner file no longer counts";

  Ran swept = runAt(later, {"sweep"});
  EXPECT_EQ(swept.status, kExitDone) << swept.err;
  const std::string only = ", and only root and uid 4242, who owns USERON.BBS, may say who owns a node\n";
  EXPECT_EQ(swept.out, "ignored OWNER.1: it belongs to nobody (uid 65534)" + only +
                           "ignored OWNER.2: it belongs to nobody (uid 65534)" + only)
      << swept.out;
  EXPECT_EQ(record(1).userName, "Ann Smith");
  EXPECT_EQ(record(2).userName, "Bob Jones");
  EXPECT_TRUE(dir.exists("OWNER.1") && dir.exists("OWNER.2")) << "a stranger's file is left to the SysOp";

  // Bob's own owner file back: his time ran out, and the sweep frees him.
  dir.write("OWNER.2", online::encodeOwnerLine(bob) + "\r\n");
  ASSERT_EQ(::chown(dir.file("OWNER.2").c_str(), kBbs, kBbs), 0);
  EXPECT_EQ(runAt(later, {"sweep"}).out.substr(0, 40), "freed node 2 (Bob Jones): its time ran o");
  EXPECT_FALSE(record(2).occupied());
}

TEST_F(KivotnodeOwners, AnOwnerFileOfAnotherCallerIsRemovedButItsRecordStays) {
  run({"set", "1", "--name", "Ann", "--ttl", "1"});
  // RemoteAccess (or another program) writes node 1 since, without kivotnode.
  NodeStatus other;
  other.userName = "Ra Caller";
  writeNodeRecord(dir.file("USERON.BBS"), 1, other);
  Ran swept = runAt(std::int64_t{1} << 40, {"sweep"});
  EXPECT_EQ(swept.out, "");
  EXPECT_EQ(record(1).userName, "Ra Caller");
  EXPECT_FALSE(dir.exists("OWNER.1"));
}

}  // namespace
}  // namespace kivot::nodetool
