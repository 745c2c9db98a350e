#include "online/node_owner.h"

#include <charconv>

#include "files/dos_error.h"
#include "files/text_file.h"
#include "platform/process_probe.h"

namespace kivot::online {

namespace {

template <typename Number>
bool takeNumber(std::string_view& text, Number& into) {
  auto blank = text.find(' ');
  if (blank == std::string_view::npos || blank == 0) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + blank, into);
  if (error != std::errc() || end != text.data() + blank || into < 0) return false;
  text.remove_prefix(blank + 1);
  return true;
}

std::string ownerName(int node) { return "OWNER." + std::to_string(node); }

}  // namespace

std::string ownerPath(std::string_view raDirectory, int node) { return std::string(raDirectory) + ownerName(node); }

std::string encodeOwnerLine(const NodeOwner& owner) {
  return std::to_string(owner.pid) + " " + std::to_string(owner.startTicks) + " " + std::to_string(owner.until) + " " +
         owner.name;
}

std::optional<NodeOwner> decodeOwnerLine(std::string_view line) {
  NodeOwner owner;
  if (!takeNumber(line, owner.pid) || !takeNumber(line, owner.startTicks) || !takeNumber(line, owner.until))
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
  return {[] { return static_cast<std::int64_t>(std::time(nullptr)); }, &kivot::processGone};
}

OwnerVerdict judgeOwner(const NodeOwner& owner, const NodeStatus& record, const OwnerChecks& checks) {
  if (!record.occupied() || record.userName != owner.name) return OwnerVerdict::NotOwned;
  if (owner.until != 0 && checks.now() >= owner.until) return OwnerVerdict::Expired;
  if (owner.pid != 0 && checks.processGone(owner.pid, owner.startTicks)) return OwnerVerdict::Ended;
  return OwnerVerdict::Live;
}

bool lapsed(OwnerVerdict verdict) { return verdict == OwnerVerdict::Ended || verdict == OwnerVerdict::Expired; }

NodeStatus liveRecord(std::string_view raDirectory, int node, const NodeStatus& record, const OwnerChecks& checks,
                      const files::DirectoryNames* names) {
  return judgedRecord(raDirectory, node, record, checks, names).record;
}

JudgedRecord judgedRecord(std::string_view raDirectory, int node, const NodeStatus& record, const OwnerChecks& checks,
                          const files::DirectoryNames* names) {
  if (!record.occupied()) return {record, std::nullopt};
  auto path = names ? names->hostPathOf(ownerName(node)) : ownerPath(raDirectory, node);
  auto owner = path ? readOwnerFile(*path) : std::nullopt;
  if (!owner) return {record, std::nullopt};
  const OwnerVerdict verdict = judgeOwner(*owner, record, checks);
  if (lapsed(verdict)) return {NodeStatus{}, std::nullopt};
  if (verdict == OwnerVerdict::NotOwned) return {record, std::nullopt};
  return {record, owner};
}

}  // namespace kivot::online
