#include "online/listing_entry.h"

#include "files/dos_error.h"
#include "files/text_file.h"
#include "online/text_rules.h"

namespace kivot::online {

namespace {

// The next value of a label file; a file that has run out of values gives the empty text.
std::string nextField(files::TextReader& reader) {
  try {
    return reader.readField();
  } catch (const files::DosError& e) {
    if (e.code() != files::err::kPastEnd) throw;
    return {};
  }
}

template <typename Path>
std::optional<std::string> activityAt(const Path& path) {
  try {
    return files::readFirstLineIfPresent(path);
  } catch (const files::DosError& e) {
    // Another node may be rewriting its file this moment; an empty file is an empty activity.
    if (e.code() != files::err::kPastEnd) throw;
    return std::string();
  }
}

std::optional<NodeLabel> labelOf(std::optional<files::TextReader> reader) {
  if (!reader) return std::nullopt;
  NodeLabel label;
  label.name = nextField(*reader);
  label.statusText = nextField(*reader);
  return label;
}

}  // namespace

std::optional<std::string> readActivity(std::string_view dosPath) { return activityAt(dosPath); }
std::optional<std::string> readActivity(const files::ResolvedPath& path) { return activityAt(path); }
std::optional<std::string> readActivity(const files::FileAt& file) { return activityAt(file); }

std::optional<NodeLabel> readNodeLabel(std::string_view dosPath) {
  return labelOf(files::TextReader::openIfPresent(dosPath));
}
std::optional<NodeLabel> readNodeLabel(const files::FileAt& file) {
  return labelOf(files::TextReader::openIfPresent(file));
}

std::string activityName(int node) { return "USERDOES." + std::to_string(node); }
std::string labelName(int node) { return "OTHER." + std::to_string(node); }

std::string activityPath(std::string_view raDirectory, int node) {
  return std::string(raDirectory) + activityName(node);
}
std::string labelPath(std::string_view raDirectory, int node) { return std::string(raDirectory) + labelName(node); }

std::string baudText(unsigned baud) {
  return rightAligned(baud == 0 ? std::string("Local") : std::to_string(baud), kBaudColumns);
}

std::string nodeText(int node) { return rightAligned(std::to_string(node), 3); }

EntryValues occupiedEntry(const NodeStatus& record, const std::optional<std::string>& activity,
                          const ConfigRecord& config) {
  EntryValues v;
  v.statusText = activity ? activity->substr(0, kStatusColumns) : statusTextOf(record, config);
  v.baudText = baudText(record.baud);
  v.nodeText = nodeText(record.nodeNumber);
  v.name = record.userName;
  v.location = record.location;
  return v;
}

EntryValues freeEntry(int node, const std::optional<NodeLabel>& label) {
  EntryValues v;
  if (label) {
    v.name = label->name;
    v.statusText = label->statusText;
  } else {
    v.name = kWaitingForACall;
  }
  v.nodeText = nodeText(node);
  return v;
}

EntryValues nodeEntry(int node, const NodeStatus& record, std::string_view raDirectory, const ConfigRecord& config,
                      const EntryStepReached& reached, const files::DirectoryNames* names) {
  auto reach = [&reached](EntryStep step) {
    if (reached) reached(step);
  };
  // Where to read a node's file, or none when the listed names lack it.
  auto pathOf = [&](const std::string& name) -> std::optional<files::FileAt> {
    if (names == nullptr) return files::FileAt(files::hostPath(std::string(raDirectory) + name));
    return names->fileAt(name);
  };
  if (record.occupied()) {
    reach(EntryStep::Activity);
    auto path = pathOf(activityName(node));
    auto activity = path ? readActivity(*path) : std::nullopt;
    reach(activity ? EntryStep::OccupiedValues : EntryStep::StatusText);
    return occupiedEntry(record, activity, config);
  }
  reach(EntryStep::Label);
  auto path = pathOf(labelName(node));
  auto label = path ? readNodeLabel(*path) : std::nullopt;
  reach(label ? EntryStep::FreeValues : EntryStep::WaitingForCall);
  return freeEntry(node, label);
}

}  // namespace kivot::online
