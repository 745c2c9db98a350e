// `kivotnode message` end to end: a script's message to one node, to every caller on line and to a
// free node, against real doors, which show it at once and once only.

#include <gtest/gtest.h>

#include "tests/e2e/door_bbs.h"

namespace kivot::e2e {
namespace {

constexpr std::string_view kPrompt = "(S)end Message To Node, (Enter) To Continue:";

class KivotnodeMessage : public ::testing::Test, public DoorBbs {
 protected:
  KivotnodeMessage() {
    setNode(3, "John Doe", 38400, "Turku", 1);
    setNode(4, "Ann Smith", 38400, "Leiden", 1);
    setNode(5, "Alice Walker", 9600, "Helsinki", 4);  // elsewhere on the BBS: no door
    storeConfig();
  }
  RunOptions kivotnode(std::vector<std::string> args) {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTNODE, "message"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}};
    o.console = false;
    return o;
  }
  // The caller has read the message to its last stop: the listing again.
  static void readIt(Program& door) {
    door.sendCaller("\r\r");
    ASSERT_TRUE(door.waitUntil([&] { return door.caller().contains(kPrompt); })) << door.caller().text();
  }
};

TEST_F(KivotnodeMessage, ToOneNodeTheDoorShowsItAtOnceAndOnce) {
  Program d(door(3));
  ASSERT_TRUE(d.waitCaller(kPrompt));
  Program send(kivotnode({"3", "going", "down", "in", "five", "minutes"}));
  EXPECT_EQ(send.waitExit(), 0);
  EXPECT_EQ(send.stdoutBytes(), "sent to node 3 (John Doe)\n");
  ASSERT_TRUE(d.waitCaller("Message from SysOp on node 0:")) << d.caller().text();
  EXPECT_TRUE(d.caller().contains("going down in five minutes"));
  readIt(d);
  // Two more looks at the node's messages: the message stays shown once.
  for (int look = 0; look < 2; ++look) {
    const int prompts = countOf(d.callerBytes(), "To Continue:");
    d.sendCaller(" ");
    ASSERT_TRUE(d.waitUntil([&] { return countOf(d.callerBytes(), "To Continue:") > prompts; }));
  }
  EXPECT_EQ(countOf(d.callerBytes(), "going down in five minutes"), 1);
  d.sendCaller("\r");
  EXPECT_EQ(d.waitExit(), 0);
}

TEST_F(KivotnodeMessage, ToAllEveryCallerOnLineGetsItOnce) {
  Program three(door(3));
  Program four(door(4, "ANN SMITH"));
  ASSERT_TRUE(three.waitCaller(kPrompt));
  ASSERT_TRUE(four.waitCaller(kPrompt));
  Program send(kivotnode({"all", "--from", "The SysOp", "--", "-", "back", "at", "ten"}));
  EXPECT_EQ(send.waitExit(), 0);
  EXPECT_EQ(send.stdoutBytes(),
            "sent to node 3 (John Doe)\nsent to node 4 (Ann Smith)\nsent to node 5 (Alice Walker)\n");
  for (Program* d : {&three, &four}) {
    ASSERT_TRUE(d->waitCaller("Message from The SysOp on node 0:")) << d->caller().text();
    EXPECT_TRUE(d->caller().contains("- back at ten"));
    readIt(*d);
  }
  // The caller elsewhere on the BBS finds it when his door starts.
  EXPECT_EQ(countOf(dir.read("SEM/NODE5.RA"), "- back at ten"), 1);
  EXPECT_FALSE(dir.exists("SEM/NODE1.RA"));
  three.sendCaller("\r");
  four.sendCaller("\r");
  EXPECT_EQ(three.waitExit(), 0);
  EXPECT_EQ(four.waitExit(), 0);
}

TEST_F(KivotnodeMessage, AFreeNodeIsRefusedAsTheDoorRefusesIt) {
  Program send(kivotnode({"6", "hello"}));
  EXPECT_EQ(send.waitExit(), 1);
  EXPECT_EQ(send.stderrBytes(), "kivotnode: nobody is on node 6\n");
  EXPECT_EQ(send.stdoutBytes(), "");
  EXPECT_FALSE(dir.exists("SEM/NODE6.RA"));
  Program noText(kivotnode({"3"}));
  EXPECT_EQ(noText.waitExit(), 2);
  EXPECT_FALSE(dir.exists("SEM/NODE3.RA"));
}

}  // namespace
}  // namespace kivot::e2e
