// kivotweb's command line: the addresses, the connection limit, help and version, and refusals.
#include <gtest/gtest.h>

#include "web/command_line.h"

namespace kivot::web {
namespace {

WebCommand parse(std::vector<std::string_view> arguments) { return parseWebCommandLine(arguments); }

TEST(WebCommandLine, TakesAddressesAndALimit) {
  auto none = parse({});
  ASSERT_TRUE(std::holds_alternative<WebOptions>(none));
  EXPECT_TRUE(std::get<WebOptions>(none).listen.empty());
  EXPECT_EQ(std::get<WebOptions>(none).maxConnections, kDefaultMaxConnections);

  auto two = parse({"--listen", "127.0.0.1:8080", "--listen=[::1]:8081", "--max-connections=5"});
  ASSERT_TRUE(std::holds_alternative<WebOptions>(two)) << std::get<WebUsageError>(two).reason;
  const WebOptions& o = std::get<WebOptions>(two);
  ASSERT_EQ(o.listen.size(), 2u);
  EXPECT_EQ(o.listen[0], (ListenAddress{"127.0.0.1", false, 8080}));
  EXPECT_EQ(o.listen[1], (ListenAddress{"::1", true, 8081}));
  EXPECT_EQ(o.maxConnections, 5u);

  EXPECT_TRUE(std::holds_alternative<ShowWebHelp>(parse({"--help"})));
  EXPECT_TRUE(std::holds_alternative<ShowWebVersion>(parse({"--listen", "1.2.3.4:5", "--version"})));
}

TEST(WebCommandLine, RefusesWithWhy) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string_view why;
  };
  const Case cases[] = {
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "localhost:80"}, "--listen localhost:80: not a numeric IPv4"},
      {{"--max-connections", "0"}, "a count from 1 to"},
      {{"--max-connections", "many"}, "a count from 1 to"},
      {{"--max-connections", "100001"}, "a count from 1 to"},
      {{"--port", "80"}, "unknown option --port"},
      {{"serve"}, "unexpected argument serve"},
  };
  for (const Case& c : cases) {
    auto command = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<WebUsageError>(command)) << c.why;
    EXPECT_NE(std::get<WebUsageError>(command).reason.find(c.why), std::string::npos)
        << std::get<WebUsageError>(command).reason;
  }
  EXPECT_NE(webHelp().find(webUsage()), std::string::npos);
}

}  // namespace
}  // namespace kivot::web
