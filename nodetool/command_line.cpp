#include "nodetool/command_line.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kivot::nodetool {

namespace {

constexpr std::string_view kUsage =
    "Usage: kivotnode set N --name NAME [--speed BAUD] [--from PLACE] [--status CODE] [--doing TEXT]\n"
    "                       [--pid PID] [--ttl MINUTES]\n"
    "       kivotnode free N\n"
    "       kivotnode list [--json]\n"
    "       kivotnode sweep\n"
    "       kivotnode message N|all [--from NAME] TEXT... | -\n"
    "       kivotnode --help | --version\n";

constexpr std::string_view kHelpBody =
    "\n"
    "Writes and lists the node records of RemoteAccess's USERON.BBS in the directory named by RA,\n"
    "so that the who's-online door shows the callers of a BBS that keeps no such file.\n"
    "\n"
    "  set N     node N (1 to 255) is NAME's, calling at BAUD (0, the default, is a local caller;\n"
    "            above 65535 the record keeps 65535) from PLACE, with node status CODE (0 to 255;\n"
    "            1, the default, is browsing the menus); --doing TEXT writes USERDOES.<N>, the line\n"
    "            the listing shows;\n"
    "            --pid PID names the process that lives as long as the call, --ttl MINUTES the\n"
    "            time after which the record runs out unless set again; either is kept in\n"
    "            OWNER.<N>, and a node whose owner has ended or whose time ran out lists as free\n"
    "  free N    empties record N and removes USERDOES.<N> and OWNER.<N>\n"
    "  list      every node as the listing shows it: 1 to the node count of KIVOT.CFG in FLAXU\n"
    "            (every record without it); --json gives one JSON document\n"
    "  sweep     frees every node whose owner has ended or whose time ran out (for cron);\n"
    "            records without an owner (RemoteAccess's own) are left alone\n"
    "  message   an online message to the caller on node N, or to every caller on line, from\n"
    "            NAME (\"SysOp\" unless given): TEXT, or the lines of standard input for -, up to\n"
    "            20 lines of 70 characters (longer lines are wrapped); the door shows it at once.\n"
    "            A free node is refused (exit status 1); -- ends the options\n"
    "\n"
    "Texts are UTF-8 (or CP437 when they are not valid UTF-8), stored as CP437 and cut to their\n"
    "fields. Exit status: 0 done, 1 a file error, 2 a command line refused.\n";

enum class Verb { Set, Free, List, Sweep, Message };

struct OptionSpec {
  Verb verb;
  std::string_view name;
  bool takesValue;
};

constexpr std::array<OptionSpec, 9> kOptions = {{
    {Verb::Set, "--name", true},
    {Verb::Set, "--pid", true},
    {Verb::Set, "--ttl", true},
    {Verb::Set, "--speed", true},
    {Verb::Set, "--from", true},
    {Verb::Set, "--status", true},
    {Verb::Set, "--doing", true},
    {Verb::List, "--json", false},
    {Verb::Message, "--from", true},
}};

constexpr unsigned long kMaxWrittenSpeed = 4294967295UL;

// A whole decimal number of digits only, up to `max`; anything else is empty.
std::optional<unsigned long> decimal(std::string_view text, unsigned long max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// An option is "--name" or "--name=value"; a lone "-" or a negative number is an argument.
bool looksLikeOption(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

struct Parsed {
  std::optional<std::string_view> node;
  std::vector<std::string_view> rest;                                 // a message's words, behind its node
  std::vector<std::pair<std::string_view, std::string_view>> values;  // in order; the last wins
  bool json = false;
};

std::optional<std::string_view> lastValue(const Parsed& p, std::string_view name) {
  std::optional<std::string_view> found;
  for (const auto& [option, value] : p.values)
    if (option == name) found = value;
  return found;
}

std::string verbName(Verb verb) {
  switch (verb) {
    case Verb::Set:
      return "set";
    case Verb::Free:
      return "free";
    case Verb::List:
      return "list";
    case Verb::Sweep:
      return "sweep";
    case Verb::Message:
      return "message";
  }
  return "";
}

std::optional<int> nodeNumber(std::string_view text) {
  auto node = decimal(text, kMaxNode);
  if (!node || *node < 1) return std::nullopt;
  return static_cast<int>(*node);
}

std::string badNode(std::string_view text) { return "node " + std::string(text) + ": a node is 1 to 255"; }

Command buildMessage(const Parsed& p) {
  if (!p.node) return UsageError{"message needs a node number, or all"};
  SendMessage message;
  if (*p.node != "all") {
    message.node = nodeNumber(*p.node);
    if (!message.node) return UsageError{badNode(*p.node) + ", or all for every caller"};
  }
  message.from = lastValue(p, "--from").value_or(online::kSysopSender);
  if (message.from.find_first_not_of(' ') == std::string::npos) return UsageError{"--from may not be empty or blank"};
  message.fromInput = p.rest.size() == 1 && p.rest[0] == "-";
  if (!message.fromInput) message.words.assign(p.rest.begin(), p.rest.end());
  if (message.words.empty() && !message.fromInput)
    return UsageError{"message needs its text, or - to read it from standard input"};
  return message;
}

Command build(Verb verb, const Parsed& p) {
  if (verb == Verb::List || verb == Verb::Sweep) {
    if (p.node) return UsageError{verbName(verb) + " takes no " + std::string(*p.node)};
    if (verb == Verb::Sweep) return SweepNodes{};
    return ListNodes{p.json};
  }
  if (verb == Verb::Message) return buildMessage(p);
  if (!p.node) return UsageError{verbName(verb) + " needs a node number"};
  auto node = nodeNumber(*p.node);
  if (!node) return UsageError{badNode(*p.node)};
  if (verb == Verb::Free) return FreeNode{*node};

  SetNode set;
  set.node = *node;
  std::optional<std::string_view> name = lastValue(p, "--name");
  if (!name) return UsageError{"set needs --name"};
  if (name->find_first_not_of(' ') == std::string_view::npos)
    return UsageError{"--name may not be empty or blank: a node without a name is a free node"};
  set.name = *name;
  if (auto speed = lastValue(p, "--speed")) {
    // A modern line's rate does not fit the 16-bit field: it keeps the most it holds, and the
    // caller is still listed.
    auto n = decimal(*speed, kMaxWrittenSpeed);
    if (!n) return UsageError{"speed " + std::string(*speed) + ": a speed is a whole number of digits"};
    set.speed = static_cast<unsigned>(std::min<unsigned long>(*n, kMaxSpeed));
  }
  if (auto status = lastValue(p, "--status")) {
    auto n = decimal(*status, kMaxStatus);
    if (!n) return UsageError{"status " + std::string(*status) + ": a status code is 0 to 255"};
    set.status = static_cast<int>(*n);
  }
  if (auto from = lastValue(p, "--from")) set.from = *from;
  if (auto doing = lastValue(p, "--doing")) set.doing = std::string(*doing);
  if (auto pid = lastValue(p, "--pid")) {
    auto n = decimal(*pid, kMaxPid);
    if (!n || *n < 1) return UsageError{"pid " + std::string(*pid) + ": a process number is 1 to 4194304"};
    set.ownerPid = static_cast<long>(*n);
  }
  if (auto ttl = lastValue(p, "--ttl")) {
    auto n = decimal(*ttl, kMaxTtlMinutes);
    if (!n || *n < 1) return UsageError{"ttl " + std::string(*ttl) + ": the minutes are 1 to 525600"};
    set.ttlMinutes = static_cast<int>(*n);
  }
  return set;
}

}  // namespace

Command parseCommandLine(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return UsageError{"no command given"};
  std::string_view first = arguments[0];
  if (first == "--help") return ShowHelp{};
  if (first == "--version") return ShowVersion{};
  Verb verb;
  if (first == "set") {
    verb = Verb::Set;
  } else if (first == "free") {
    verb = Verb::Free;
  } else if (first == "list") {
    verb = Verb::List;
  } else if (first == "sweep") {
    verb = Verb::Sweep;
  } else if (first == "message") {
    verb = Verb::Message;
  } else {
    return UsageError{"unknown command " + std::string(first)};
  }

  Parsed p;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string_view arg = arguments[i];
    // A message's words may look like options once "--" has ended them.
    if (verb == Verb::Message && arg == "--" && !optionsEnded) {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || !looksLikeOption(arg)) {
      if (!p.node) {
        p.node = arg;
      } else if (verb == Verb::Message) {
        p.rest.push_back(arg);
      } else {
        return UsageError{"unexpected argument " + std::string(arg)};
      }
      continue;
    }
    std::size_t equals = arg.find('=');
    std::string_view name = arg.substr(0, equals);
    std::optional<std::string_view> inlineValue;
    if (equals != std::string_view::npos) inlineValue = arg.substr(equals + 1);
    if (!inlineValue && name == "--help") return ShowHelp{};
    if (!inlineValue && name == "--version") return ShowVersion{};
    auto option = std::find_if(kOptions.begin(), kOptions.end(),
                               [&](const OptionSpec& o) { return o.verb == verb && o.name == name; });
    if (option == kOptions.end()) return UsageError{"unknown option " + std::string(name) + " for " + verbName(verb)};
    if (!option->takesValue) {
      if (inlineValue) return UsageError{std::string(name) + " takes no value"};
      p.json = true;
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= arguments.size()) return UsageError{std::string(name) + " needs a value"};
      inlineValue = arguments[++i];
    }
    p.values.emplace_back(name, *inlineValue);
  }
  return build(verb, p);
}

std::string_view usageText() { return kUsage; }
std::string helpText() { return std::string(kUsage) + std::string(kHelpBody); }

}  // namespace kivot::nodetool
