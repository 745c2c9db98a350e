#pragma once
// The values of one entry of the who's-online listing and how they are built: an occupied node
// from its status record and activity file, a free node from its label file.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/dos_path.h"
#include "formats/config_record.h"
#include "formats/node_status.h"

namespace kivot::online {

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

// The columns the listing draws the values in; longer values are cut to them.
inline constexpr std::size_t kNameColumns = 35, kBaudColumns = 5, kLocationColumns = 25, kStatusColumns = 70;

// A node's files beside USERON.BBS in the RemoteAccess directory (raDirectory ends with its
// separator): the activity file USERDOES.<n> and the label file OTHER.<n>.
std::string activityPath(std::string_view raDirectory, int node);
std::string labelPath(std::string_view raDirectory, int node);
std::string activityName(int node);  // USERDOES.<n>
std::string labelName(int node);     // OTHER.<n>

// The first line of an activity file, when it exists (an empty file says nothing: empty text).
std::optional<std::string> readActivity(std::string_view dosPath);
std::optional<std::string> readActivity(const files::ResolvedPath& path);
std::optional<std::string> readActivity(const files::FileAt& file);
// The two values of a label file, when it exists; values the file lacks are empty.
std::optional<NodeLabel> readNodeLabel(std::string_view dosPath);
std::optional<NodeLabel> readNodeLabel(const files::FileAt& file);

// "Local" for a local log-on, else the rate; right-aligned in 5.
std::string baudText(unsigned baud);
std::string nodeText(int node);

// activity: the node's activity file's first line, or empty when it has none.
EntryValues occupiedEntry(const NodeStatus& record, const std::optional<std::string>& activity,
                          const ConfigRecord& config);
EntryValues freeEntry(int node, const std::optional<NodeLabel>& label);

// The steps of building an entry, in the order they begin: an occupied node's activity file, then
// its values from the status text or from the activity; a free node's label file, then its values
// from "Waiting For A Call" or from the label.
enum class EntryStep { Activity, StatusText, OccupiedValues, Label, WaitingForCall, FreeValues };
using EntryStepReached = std::function<void(EntryStep)>;

// What the listing says of node `node` with this record: an occupied node from the record and
// its activity file, a free one from its label file. `reached`, when given, is told of each step
// as it begins, so that the door's error trap knows where a file failed.
// `names`, when given, are those of raDirectory listed once (a reader of every node): a file
// that is not among them is not there, and one that is is opened from the directory held open.
EntryValues nodeEntry(int node, const NodeStatus& record, std::string_view raDirectory, const ConfigRecord& config,
                      const EntryStepReached& reached = {}, const files::DirectoryNames* names = nullptr);

}  // namespace kivot::online
