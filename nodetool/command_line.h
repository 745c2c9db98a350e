#pragma once
// kivotnode's command line: the command it asks for, or why it is refused. Reading it opens no
// file, so a refused command line has touched nothing.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "online/node_table.h"

namespace kivot::nodetool {

using online::kMaxNode;
inline constexpr int kMaxStatus = 255;
inline constexpr unsigned kMaxSpeed = 65535;  // the record's field is 16 bits
inline constexpr int kBrowsing = 1;
inline constexpr long kMaxPid = 4194304;       // Linux's highest pid_max
inline constexpr int kMaxTtlMinutes = 525600;  // a year

// Texts as they came (UTF-8, or CP437 bytes); they are turned into the fields when written.
struct SetNode {
  int node = 0;
  std::string name;
  unsigned speed = 0;
  std::string from;
  int status = kBrowsing;
  std::optional<std::string> doing;
  std::optional<long> ownerPid;   // --pid: the process that lives as long as the call
  std::optional<int> ttlMinutes;  // --ttl: the record runs out unless set again
};
struct FreeNode {
  int node = 0;
};
struct ListNodes {
  bool json = false;
};
struct SweepNodes {};
struct ShowHelp {};
struct ShowVersion {};
struct UsageError {
  std::string reason;
};

using Command = std::variant<SetNode, FreeNode, ListNodes, SweepNodes, ShowHelp, ShowVersion, UsageError>;

// arguments: everything behind the program's name.
Command parseCommandLine(std::span<const std::string_view> arguments);

// The usage lines (shown with a refusal) and the whole help.
std::string_view usageText();
std::string helpText();

}  // namespace kivot::nodetool
