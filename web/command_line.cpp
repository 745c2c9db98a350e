#include "web/command_line.h"

#include <charconv>
#include <optional>

namespace kivot::web {

namespace {

constexpr std::string_view kUsage = "Usage: kivotweb [--listen ADDR:PORT]... [--max-connections N]\n"
                                    "       kivotweb --help | --version\n";

constexpr std::string_view kHelpBody =
    "\n"
    "Serves who is on line on the BBS to the web, read as the door's listing reads it: the page\n"
    "(GET /), the node table as kivotnode list --json prints it (GET /nodes.json) and a stream of\n"
    "its changes (GET /events, server-sent events). Put it behind the BBS's web server.\n"
    "\n"
    "  --listen ADDR:PORT     where to listen (127.0.0.1:8080, [::1]:8080; port 0: any free one);\n"
    "                         may be given more than once; without it 127.0.0.1:8080, or only the\n"
    "                         sockets systemd hands over (LISTEN_FDS)\n"
    "  --max-connections N    how many connections are served at once (1024); past it: 503\n"
    "\n"
    "RA names the directory of USERON.BBS, FLAXU that of KIVOT.CFG, KIVOT that of HEADER.ANS;\n"
    "KIVOT_WATCH=off leaves the table to its looks every five seconds.\n"
    "It runs until SIGTERM, SIGINT or SIGHUP ends it, with exit status 128 + the signal (SIGTERM:\n"
    "143); 1 when it cannot listen, 2 for a command line refused.\n";

std::optional<std::size_t> count(std::string_view text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMostConnections)
    return std::nullopt;
  return value;
}

}  // namespace

WebCommand parseWebCommandLine(std::span<const std::string_view> arguments) {
  WebOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "--help") return ShowWebHelp{};
    if (argument == "--version") return ShowWebVersion{};
    const auto equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    if (name != "--listen" && name != "--max-connections")
      return WebUsageError{argument.starts_with("-") ? "unknown option " + std::string(name)
                                                     : "unexpected argument " + std::string(argument)};
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return WebUsageError{std::string(name) + " needs a value"};
    }
    if (name == "--listen") {
      auto address = parseListenAddress(value);
      if (const auto* why = std::get_if<std::string>(&address))
        return WebUsageError{"--listen " + std::string(value) + ": " + *why};
      options.listen.push_back(std::get<ListenAddress>(address));
    } else {
      auto n = count(value);
      if (!n)
        return WebUsageError{"--max-connections " + std::string(value) + ": a count from 1 to " +
                             std::to_string(kMostConnections)};
      options.maxConnections = *n;
    }
  }
  return options;
}

std::string_view webUsage() { return kUsage; }
std::string webHelp() { return std::string(kUsage) + std::string(kHelpBody); }

}  // namespace kivot::web
