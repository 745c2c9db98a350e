// kivotspy's listing as the SysOp reads it: one row a node, the caller's CP437 name shown as
// UTF-8 and cut to its column, nobody watching shown as "-".

#include "spy/node_list.h"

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

}  // namespace
}  // namespace kivot::spy
