#pragma once
// kivotweb's command line:
//   kivotweb [--listen ADDR:PORT]... [--max-connections N]
//   kivotweb --help | --version

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "web/listen_address.h"

namespace kivot::web {

inline constexpr std::size_t kDefaultMaxConnections = 1024;
inline constexpr std::size_t kMostConnections = 100000;

struct WebOptions {
  std::vector<ListenAddress> listen;  // as given; none: the default, unless systemd hands sockets
  std::size_t maxConnections = kDefaultMaxConnections;
};

struct ShowWebHelp {};
struct ShowWebVersion {};
struct WebUsageError {
  std::string reason;
};

using WebCommand = std::variant<WebOptions, ShowWebHelp, ShowWebVersion, WebUsageError>;

WebCommand parseWebCommandLine(std::span<const std::string_view> arguments);

std::string_view webUsage();
std::string webHelp();

}  // namespace kivot::web
