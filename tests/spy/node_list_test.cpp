// kivotspy's listing as the SysOp reads it: one row a node, the caller's CP437 name shown as
// UTF-8 and cut to its column, nobody watching shown as "-".

#include "spy/node_list.h"
#include "spy/node_socket.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kivot::spy {
namespace {

TEST(NodeList, OneRowANodeUnderItsHeading) {
  EXPECT_EQ(formatNodeList({}), "no door is running\n");
  std::tm noon{};
  noon.tm_year = 126;
  noon.tm_mon = 11;
  noon.tm_mday = 31;
  noon.tm_hour = 12;
  noon.tm_min = 5;
  noon.tm_isdst = -1;
  const std::int64_t since = std::mktime(&noon);
  const std::string list = formatNodeList({
      {2, "J\x8Frgen Caller", "telnet", "utf-8", since, ""},
      {12, std::string(40, 'x'), "/dev/ttyS0", "cp437", since, "sysop"},
  });
  const std::string heading = "Node  Caller                    Line         Charset Since            Watched by\n";
  const std::string first = "   2  J\xC3\x85rgen Caller             telnet       utf-8   2026-12-31 12:05 -\n";
  const std::string second = "  12  " + std::string(25, 'x') + " /dev/ttyS0   cp437   2026-12-31 12:05 sysop\n";
  EXPECT_EQ(list, heading + first + second);
}

// What a door says reaches the SysOp's terminal with its control codes made visible: a fake
// door's clipboard write, title or cursor move is shown, not done, and cut to its column as shown.
TEST(NodeList, ADoorsControlCodesAreShownNotDone) {
  const std::string list = formatNodeList({
      {3, "\x1b]52;c;aHVudGVyMg==\x07", "\x1b]0;root\x07", "\r\n", 0, "\x1b[2J\x9b"},
  });
  EXPECT_EQ(list.find('\x1b'), std::string::npos) << list;
  EXPECT_EQ(list.find('\x07'), std::string::npos) << list;
  const std::string row = list.substr(list.find('\n') + 1);
  EXPECT_EQ(row.substr(0, 6 + 25), "   3  ^[]52;c;aHVudGVyMg==^G   ") << row;
  EXPECT_NE(row.find("^[]0;root^G"), std::string::npos) << row;
  EXPECT_NE(row.find("^M^J"), std::string::npos) << row;
  EXPECT_NE(row.find("^[[2J\xC2\xA2\n"), std::string::npos) << "CP437 0x9B is a character, no CSI: " << row;
  EXPECT_EQ(doorText("node 3 is watched by \x1b[31mroot"), "node 3 is watched by ^[[31mroot");
}

}  // namespace
}  // namespace kivot::spy
