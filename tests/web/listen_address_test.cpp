// --listen's addresses: numeric IPv4, bracketed IPv6, a port; and what is refused, with why.
#include <gtest/gtest.h>

#include "web/listen_address.h"

namespace kivot::web {
namespace {

TEST(ListenAddress, TakesNumericAddressesAndRefusesTheRest) {
  struct Good {
    std::string_view text;
    ListenAddress address;
  };
  const Good good[] = {
      {"127.0.0.1:8080", {"127.0.0.1", false, 8080}},
      {"0.0.0.0:80", {"0.0.0.0", false, 80}},
      {"127.0.0.1:0", {"127.0.0.1", false, 0}},
      {"[::1]:8080", {"::1", true, 8080}},
      {"[::]:65535", {"::", true, 65535}},
  };
  for (const Good& g : good) {
    auto parsed = parseListenAddress(g.text);
    ASSERT_TRUE(std::holds_alternative<ListenAddress>(parsed)) << g.text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<ListenAddress>(parsed), g.address) << g.text;
  }
  EXPECT_EQ(listenText({"::1", true, 8080}), "[::1]:8080");
  EXPECT_EQ(listenText({"127.0.0.1", false, 80}), "127.0.0.1:80");

  struct Bad {
    std::string_view text;
    std::string_view why;  // a part of the reason
  };
  const Bad bad[] = {
      {"8080", "ADDR:PORT"},
      {"", "ADDR:PORT"},
      {"localhost:8080", "names are not looked up"},
      {"127.0.0.1:", "0 to 65535"},
      {"127.0.0.1:65536", "0 to 65535"},
      {"127.0.0.1:+80", "0 to 65535"},
      {"127.0.0.1:80x", "0 to 65535"},
      {"127.0.0.1:-1", "0 to 65535"},
      {"256.0.0.1:80", "not a numeric IPv4"},
      {":80", "not a numeric IPv4"},
      {"::1:8080", "in brackets"},
      {"[::1]8080", "ADDR:PORT"},
      {"[::1]", "ADDR:PORT"},
      {"[::1:8080", "ADDR:PORT"},
      {"[127.0.0.1]:80", "not an IPv6"},
      {"[]:80", "not an IPv6"},
  };
  for (const Bad& b : bad) {
    auto parsed = parseListenAddress(b.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << b.text;
    EXPECT_NE(std::get<std::string>(parsed).find(b.why), std::string::npos)
        << b.text << ": " << std::get<std::string>(parsed);
  }
}

}  // namespace
}  // namespace kivot::web
