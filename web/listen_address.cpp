#include "web/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace kivot::web {

namespace {

constexpr std::string_view kForm = "an address is ADDR:PORT, such as 127.0.0.1:8080 or [::1]:8080";

bool numericAddress(const std::string& text, bool ipv6) {
  in6_addr any{};
  return ::inet_pton(ipv6 ? AF_INET6 : AF_INET, text.c_str(), &any) == 1;
}

}  // namespace

std::variant<ListenAddress, std::string> parseListenAddress(std::string_view text) {
  ListenAddress result;
  std::string_view host;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return std::string(kForm);
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    result.ipv6 = true;
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::string(kForm);
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return "an IPv6 address goes in brackets: [::1]:8080";
  }
  result.address = std::string(host);
  if (host.empty() || !numericAddress(result.address, result.ipv6))
    return result.ipv6 ? "not an IPv6 address: " + result.address
                       : "not a numeric IPv4 address (names are not looked up): " + result.address;
  unsigned value = 0;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535 || port[0] == '+')
    return "the port is a number from 0 to 65535";
  result.port = static_cast<std::uint16_t>(value);
  return result;
}

std::string listenText(const ListenAddress& address) {
  const std::string port = ":" + std::to_string(address.port);
  return address.ipv6 ? "[" + address.address + "]" + port : address.address + port;
}

}  // namespace kivot::web
