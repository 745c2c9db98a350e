// What the event streams are told: the whole table first, then the nodes that changed, a whole
// table again when the number of nodes changed or after the table could not be read.
#include <gtest/gtest.h>

#include "online/node_json.h"
#include "web/node_feed.h"

namespace kivot::web {
namespace {

online::NodeLine freeNode(int node) {
  online::NodeLine line;
  line.node = node;
  line.shown = online::freeEntry(node, std::nullopt);
  return line;
}

online::NodeLine caller(int node, const std::string& name) {
  online::NodeLine line;
  line.node = node;
  line.record.userName = name;
  line.record.nodeNumber = node;
  line.record.baud = 33600;
  line.record.statusCode = 1;
  line.shown = {online::nodeText(node), name, online::baudText(33600), "Leiden", "Reading mail"};
  return line;
}

std::vector<online::NodeLine> table(int nodes) {
  std::vector<online::NodeLine> lines;
  for (int n = 1; n <= nodes; ++n) lines.push_back(freeNode(n));
  return lines;
}

std::string event(int id, std::string_view name, const std::vector<online::NodeLine>& lines) {
  return "id: " + std::to_string(id) + "\nevent: " + std::string(name) +
         "\ndata: " + online::nodeTableJson(lines, online::JsonForm::OneLine) + "\n\n";
}

TEST(NodeFeed, WholeTableFirstThenTheChangedNodes) {
  NodeFeed feed;
  auto first = feed.update(table(3));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first->event, event(1, "nodes", table(3)));
  EXPECT_EQ(first->whole, first->event);
  EXPECT_EQ(*feed.start(), "retry: 5000\n\n" + event(1, "nodes", table(3)));
  EXPECT_EQ(*feed.json(), online::nodeTableJson(table(3))) << "what kivotnode list --json prints";

  EXPECT_FALSE(feed.update(table(3))) << "nothing changed";

  auto lines = table(3);
  lines[1] = caller(2, "Ann Smith");
  auto logon = feed.update(lines);
  ASSERT_TRUE(logon);
  EXPECT_EQ(*logon->event, event(2, "change", {caller(2, "Ann Smith")}));
  EXPECT_EQ(*logon->whole, event(2, "nodes", lines));
  EXPECT_EQ(*feed.start(), "retry: 5000\n\n" + event(2, "nodes", lines));
  EXPECT_EQ(feed.version(), 2u);

  // What a client is shown decides; a byte of the record it is not shown does not.
  auto unseen = lines;
  unseen[1].record.activityText = "in a door";
  EXPECT_FALSE(feed.update(unseen));
  auto baud = lines;
  baud[1].record.baud = 2400;
  auto faster = feed.update(baud);
  ASSERT_TRUE(faster);
  EXPECT_EQ(*faster->event, event(3, "change", {baud[1]}));

  auto more = feed.update(table(5));
  ASSERT_TRUE(more);
  EXPECT_EQ(*more->event, event(4, "nodes", table(5))) << "another number of nodes: the whole table";
}

TEST(NodeFeed, UnreadableOnceThenTheWholeTableAgain) {
  NodeFeed feed;
  auto never = feed.unreadable();
  ASSERT_TRUE(never);
  EXPECT_EQ(*never->event, "id: 1\nevent: unreadable\ndata: \n\n");
  EXPECT_EQ(*feed.start(), "retry: 5000\n\nid: 1\nevent: unreadable\ndata: \n\n") << "no table to show yet";
  EXPECT_FALSE(feed.unreadable()) << "said already";

  ASSERT_TRUE(feed.update(table(2)));
  auto lost = feed.unreadable();
  ASSERT_TRUE(lost);
  EXPECT_EQ(*lost->event, "id: 3\nevent: unreadable\ndata: \n\n");
  EXPECT_EQ(*lost->whole, event(3, "nodes", table(2)) + "id: 3\nevent: unreadable\ndata: \n\n");
  EXPECT_FALSE(feed.readable());
  EXPECT_EQ(feed.lines().size(), 2u) << "the last table read stands";

  auto back = feed.update(table(2));
  ASSERT_TRUE(back) << "the same table, but the page said it could not be read";
  EXPECT_EQ(*back->event, event(4, "nodes", table(2)));
  EXPECT_TRUE(feed.readable());
}

TEST(NodeFeed, ChangedNodesNeedTheSameNodes) {
  EXPECT_FALSE(changedNodes(table(2), table(3)));
  auto other = table(2);
  other[1].node = 7;
  EXPECT_FALSE(changedNodes(table(2), other));
  auto same = changedNodes(table(2), table(2));
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
}

}  // namespace
}  // namespace kivot::web
