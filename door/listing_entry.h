#pragma once
// The values of one entry of the who's-online listing and how they are built: an occupied node
// from its status record and activity file, a free node from its label file.

#include <optional>
#include <string>
#include <string_view>

#include "formats/config_record.h"
#include "formats/node_status.h"

namespace kivot::door {

struct EntryValues {
  std::string nodeText;  // right-aligned in 3
  std::string name;
  std::string baudText;  // empty, or right-aligned in 5
  std::string location;
  std::string statusText;
  friend bool operator==(const EntryValues&, const EntryValues&) = default;
};

// A free node's label file: the texts for the name column and the status line.
struct NodeLabel {
  std::string name;
  std::string statusText;
};

inline constexpr std::string_view kWaitingForACall = "Waiting For A Call";

// The first line of an activity file, when it exists (an empty file says nothing: empty text).
std::optional<std::string> readActivity(std::string_view dosPath);
// The two values of a label file, when it exists; values the file lacks are empty.
std::optional<NodeLabel> readNodeLabel(std::string_view dosPath);

// "Local" for a local log-on, else the rate; right-aligned in 5.
std::string baudText(unsigned baud);
std::string nodeText(int node);

// activity: the node's activity file's first line, or empty when it has none.
EntryValues occupiedEntry(const NodeStatus& record, const std::optional<std::string>& activity,
                          const ConfigRecord& config);
EntryValues freeEntry(int node, const std::optional<NodeLabel>& label);

}  // namespace kivot::door
