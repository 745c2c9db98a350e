// kivotnode's command line: what each form asks for and every way it is refused.
#include <gtest/gtest.h>

#include <vector>

#include "nodetool/command_line.h"

namespace kivot::nodetool {
namespace {

Command parse(std::vector<std::string_view> arguments) { return parseCommandLine(arguments); }

TEST(KivotnodeCommandLine, SetWithEveryOptionAndItsDefaults) {
  auto full = std::get<SetNode>(parse({"set", "3", "--name", "Ann Smith", "--speed", "33600", "--from", "Leiden",
                                       "--status", "255", "--doing", "Playing LORD"}));
  EXPECT_EQ(full.node, 3);
  EXPECT_EQ(full.name, "Ann Smith");
  EXPECT_EQ(full.speed, 33600u);
  EXPECT_EQ(full.from, "Leiden");
  EXPECT_EQ(full.status, 255);
  EXPECT_EQ(full.doing, "Playing LORD");

  auto bare = std::get<SetNode>(parse({"set", "--name=Bo", "255"}));  // any order, "=" form
  EXPECT_EQ(bare.node, 255);
  EXPECT_EQ(bare.name, "Bo");
  EXPECT_EQ(bare.speed, 0u);
  EXPECT_EQ(bare.from, "");
  EXPECT_EQ(bare.status, kBrowsing);
  EXPECT_FALSE(bare.doing.has_value());

  auto edges = std::get<SetNode>(
      parse({"set", "007", "--name", "-x", "--speed", "65535", "--status", "0", "--doing", "", "--name", "Last"}));
  EXPECT_EQ(edges.node, 7);
  EXPECT_EQ(edges.name, "Last");  // the last one given counts
  EXPECT_EQ(edges.speed, 65535u);
  EXPECT_FALSE(edges.ownerPid);
  EXPECT_FALSE(edges.ttlMinutes);
  EXPECT_EQ(edges.status, 0);
  EXPECT_EQ(edges.doing, "");  // an empty activity line
}

TEST(KivotnodeCommandLine, FreeListHelpAndVersion) {
  EXPECT_EQ(std::get<FreeNode>(parse({"free", "12"})).node, 12);
  EXPECT_FALSE(std::get<ListNodes>(parse({"list"})).json);
  EXPECT_TRUE(std::get<ListNodes>(parse({"list", "--json"})).json);
  for (auto arguments : std::vector<std::vector<std::string_view>>{
           {"--help"}, {"set", "--help"}, {"list", "--json", "--help"}, {"free", "0", "--help"}})
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse(arguments))) << arguments.back();
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--version"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"list", "--version"})));
}

TEST(KivotnodeCommandLine, RefusalsSayWhy) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string_view reason;
  } cases[] = {
      {{}, "no command given"},
      {{"show"}, "unknown command show"},
      {{"set", "--name", "A"}, "set needs a node number"},
      {{"set", "0", "--name", "A"}, "node 0: a node is 1 to 255"},
      {{"set", "256", "--name", "A"}, "node 256: a node is 1 to 255"},
      {{"set", "-1", "--name", "A"}, "node -1: a node is 1 to 255"},
      {{"set", "2x", "--name", "A"}, "node 2x: a node is 1 to 255"},
      {{"set", " 2", "--name", "A"}, "node  2: a node is 1 to 255"},
      {{"set", "99999999999", "--name", "A"}, "node 99999999999: a node is 1 to 255"},
      {{"set", "2"}, "set needs --name"},
      {{"set", "2", "--name", ""}, "--name may not be empty"},
      {{"set", "2", "--name", "   "}, "--name may not be empty or blank"},
      {{"set", "2", "--name"}, "--name needs a value"},
      {{"set", "2", "--name", "A", "--status", "256"}, "status 256: a status code is 0 to 255"},
      {{"set", "2", "--name", "A", "--status", ""}, "status : a status code is 0 to 255"},
      {{"set", "2", "--name", "A", "--speed", "+300"}, "speed +300: a speed is a whole number"},
      {{"set", "2", "--name", "A", "--speed", "99999999999"}, "speed 99999999999: a speed is a whole number"},
      {{"set", "2", "--name", "A", "--pid", "0"}, "pid 0: a process number is 1 to 4194304"},
      {{"set", "2", "--name", "A", "--pid", "$$"}, "pid $$: a process number"},
      {{"set", "2", "--name", "A", "--ttl", "0"}, "ttl 0: the minutes are 1 to 525600"},
      {{"set", "2", "--name", "A", "--ttl", "1.5"}, "ttl 1.5: the minutes"},
      {{"sweep", "3"}, "sweep takes no 3"},
      {{"sweep", "--json"}, "unknown option --json for sweep"},
      {{"set", "2", "--name", "A", "--colour", "red"}, "unknown option --colour for set"},
      {{"set", "2", "--name", "A", "-n"}, "unknown option -n for set"},
      {{"set", "2", "3", "--name", "A"}, "unexpected argument 3"},
      {{"set", "2", "--name", "A", "--json"}, "unknown option --json for set"},
      {{"free"}, "free needs a node number"},
      {{"free", "300"}, "node 300: a node is 1 to 255"},
      {{"free", "2", "--name", "A"}, "unknown option --name for free"},
      {{"list", "3"}, "list takes no 3"},
      {{"list", "--json=yes"}, "--json takes no value"},
      {{"list", "--help=me"}, "unknown option --help for list"},
      {{"message"}, "message needs a node number, or all"},
      {{"message", "3"}, "message needs its text, or - to read it from standard input"},
      {{"message", "0", "hi"}, "node 0: a node is 1 to 255, or all for every caller"},
      {{"message", "every", "hi"}, "node every: a node is 1 to 255, or all"},
      {{"message", "3", "--from", " ", "hi"}, "--from may not be empty or blank"},
      {{"message", "3", "--from"}, "--from needs a value"},
      {{"message", "3", "--json", "hi"}, "unknown option --json for message"},
  };
  for (const Case& c : cases) {
    Command command = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(command)) << c.reason;
    EXPECT_EQ(std::get<UsageError>(command).reason.substr(0, c.reason.size()), c.reason);
  }
}

TEST(KivotnodeCommandLine, ASpeedAboveTheFieldKeepsWhatFits) {
  // A logon hook fed a modern line's rate still lists the caller.
  for (auto [given, kept] : std::vector<std::pair<std::string_view, unsigned>>{
           {"65535", 65535u}, {"65536", 65535u}, {"115200", 65535u}, {"4294967295", 65535u}, {"0", 0u}})
    EXPECT_EQ(std::get<SetNode>(parse({"set", "1", "--name", "A", "--speed", given})).speed, kept) << given;
}

TEST(KivotnodeCommandLine, AnOwnerIsAProcessOrATime) {
  auto owned = std::get<SetNode>(parse({"set", "1", "--name", "A", "--pid", "4711", "--ttl=30"}));
  EXPECT_EQ(owned.ownerPid, 4711);
  EXPECT_EQ(owned.ttlMinutes, 30);
  EXPECT_TRUE(std::holds_alternative<SweepNodes>(parse({"sweep"})));
}

TEST(KivotnodeCommandLine, AMessageToANodeOrToAll) {
  auto one = std::get<SendMessage>(parse({"message", "3", "going", "down", "-5", "--from", "Ann"}));
  EXPECT_EQ(one.node, 3);
  EXPECT_EQ(one.from, "Ann");
  EXPECT_EQ(one.words, (std::vector<std::string>{"going", "down", "-5"}));
  EXPECT_FALSE(one.fromInput);
  auto all = std::get<SendMessage>(parse({"message", "all", "-"}));
  EXPECT_FALSE(all.node.has_value());
  EXPECT_EQ(all.from, "SysOp");
  EXPECT_TRUE(all.fromInput);
  EXPECT_TRUE(all.words.empty());
  // Behind "--" every word is text, options and "-" alike.
  auto text = std::get<SendMessage>(parse({"message", "7", "--", "--from", "-"}));
  EXPECT_EQ(text.from, "SysOp");
  EXPECT_EQ(text.words, (std::vector<std::string>{"--from", "-"}));
  EXPECT_FALSE(text.fromInput);
}

TEST(KivotnodeCommandLine, TheHelpStartsWithTheUsage) {
  EXPECT_EQ(helpText().substr(0, usageText().size()), usageText());
  EXPECT_NE(helpText().find("USERDOES.<N>"), std::string::npos);
}

}  // namespace
}  // namespace kivot::nodetool
