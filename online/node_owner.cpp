#include "online/node_owner.h"

#include <charconv>
#include <optional>

#include "files/dos_error.h"
#include "files/text_file.h"
#include "platform/process_probe.h"

namespace kivot::online {

namespace {

template <typename Number>
bool readNumber(std::string_view digits, Number& into) {
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), into);
  return !digits.empty() && error == std::errc() && end == digits.data() + digits.size() && into >= 0;
}

// The next field, up to the one blank behind it, taken off the text.
std::optional<std::string_view> takeField(std::string_view& text) {
  auto blank = text.find(' ');
  if (blank == std::string_view::npos || blank == 0) return std::nullopt;
  std::string_view field = text.substr(0, blank);
  text.remove_prefix(blank + 1);
  return field;
}

template <typename Number>
bool takeNumber(std::string_view& text, Number& into) {
  auto field = takeField(text);
  return field && readNumber(*field, into);
}

std::string ownerName(int node) { return "OWNER." + std::to_string(node); }

bool machineCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool machineNameFits(std::string_view machine) {
  if (machine.empty() || machine.size() > kMaxMachineName) return false;
  for (char c : machine)
    if (!machineCharacter(c)) return false;
  return true;
}

// The process field: "4711", or "4711@bbs-a" with the machine behind it.
bool takeProcess(std::string_view& text, NodeOwner& owner) {
  auto field = takeField(text);
  if (!field) return false;
  if (auto at = field->find('@'); at != std::string_view::npos) {
    owner.machine = field->substr(at + 1);
    if (!machineNameFits(owner.machine)) return false;
    field = field->substr(0, at);
  }
  return readNumber(*field, owner.pid);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameMachine(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;  // host names ignore case
  return true;
}

}  // namespace

std::string ownerPath(std::string_view raDirectory, int node) { return std::string(raDirectory) + ownerName(node); }

std::string encodeOwnerLine(const NodeOwner& owner) {
  return std::to_string(owner.pid) + (owner.machine.empty() ? "" : "@" + owner.machine) + " " +
         std::to_string(owner.startTicks) + " " + std::to_string(owner.until) + " " + owner.name;
}

std::optional<NodeOwner> decodeOwnerLine(std::string_view line) {
  NodeOwner owner;
  if (!takeProcess(line, owner) || !takeNumber(line, owner.startTicks) || !takeNumber(line, owner.until))
    return std::nullopt;
  if (line.empty()) return std::nullopt;
  owner.name = line;
  return owner;
}

namespace {

std::optional<NodeOwner> readOwnerFile(const std::string& path) {
  try {
    auto line = files::readFirstLineIfPresent(path);
    if (!line) return std::nullopt;
    return decodeOwnerLine(*line);
  } catch (const files::DosError&) {
    // Unreadable or being written: judged as no owner, so the record shows as it is.
    return std::nullopt;
  }
}

}  // namespace

std::optional<NodeOwner> readNodeOwner(std::string_view raDirectory, int node) {
  return readOwnerFile(ownerPath(raDirectory, node));
}

OwnerChecks OwnerChecks::host() {
  // A host name that an owner line cannot hold names no machine: owners are then written unnamed.
  std::string machine = kivot::machineName();
  if (!machineNameFits(machine)) machine.clear();
  return {[] { return static_cast<std::int64_t>(std::time(nullptr)); }, &kivot::processGone, std::move(machine)};
}

bool ownersMachine(const NodeOwner& owner, const OwnerChecks& checks) {
  return owner.machine.empty() || sameMachine(owner.machine, checks.machine);
}

OwnerVerdict judgeOwner(const NodeOwner& owner, const NodeStatus& record, const OwnerChecks& checks) {
  if (!record.occupied() || record.userName != owner.name) return OwnerVerdict::NotOwned;
  if (owner.until != 0 && checks.now() >= owner.until) return OwnerVerdict::Expired;
  if (owner.pid != 0 && ownersMachine(owner, checks) && checks.processGone(owner.pid, owner.startTicks))
    return OwnerVerdict::Ended;
  return OwnerVerdict::Live;
}

bool lapsed(OwnerVerdict verdict) { return verdict == OwnerVerdict::Ended || verdict == OwnerVerdict::Expired; }

NodeStatus liveRecord(std::string_view raDirectory, int node, const NodeStatus& record, const OwnerChecks& checks,
                      const files::DirectoryNames* names) {
  if (!record.occupied()) return record;
  auto path = names ? names->hostPathOf(ownerName(node)) : ownerPath(raDirectory, node);
  auto owner = path ? readOwnerFile(*path) : std::nullopt;
  if (owner && lapsed(judgeOwner(*owner, record, checks))) return NodeStatus{};
  return record;
}

}  // namespace kivot::online
