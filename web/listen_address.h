#pragma once
// Where kivotweb listens, as --listen gives it: ADDR:PORT with a numeric IPv4 address
// (127.0.0.1:8080, 0.0.0.0:8080) or an IPv6 address in brackets ([::1]:8080, [::]:8080). Names
// are not looked up: a listener's address is the machine's own, and a name could stand for several.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kivot::web {

inline constexpr std::string_view kDefaultListen = "127.0.0.1:8080";

struct ListenAddress {
  std::string address;  // numeric, without brackets
  bool ipv6 = false;
  std::uint16_t port = 0;
  friend bool operator==(const ListenAddress&, const ListenAddress&) = default;
};

// The address, or why the text is none (a sentence to show after the text itself).
std::variant<ListenAddress, std::string> parseListenAddress(std::string_view text);

// As written on --listen: 127.0.0.1:8080, [::1]:8080.
std::string listenText(const ListenAddress& address);

}  // namespace kivot::web
