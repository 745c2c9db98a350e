#include "online/node_owner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <optional>

#include "files/dos_error.h"
#include "files/letter_case.h"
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

}  // namespace

std::string ownerName(int node) { return "OWNER." + std::to_string(node); }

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

std::optional<NodeOwner> ownerLineAtStart(std::string_view bytes, bool whole) {
  const std::size_t end = bytes.find_first_of("\r\n\x1a");
  if (end == std::string_view::npos ? !whole || bytes.size() > kMaxOwnerLine : end > kMaxOwnerLine) return std::nullopt;
  return decodeOwnerLine(bytes.substr(0, end));
}

namespace {

// Who owns USERON.BBS (its own status, not a link's target: a name that is no regular file of its
// own is no one's records).
std::optional<uid_t> recordsOwner(const files::FileAt& records) {
  struct stat st {};
  if (::fstatat(records.directoryFd(), records.name(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !files::unfitKind(st).empty())
    return std::nullopt;
  return st.st_uid;
}

}  // namespace

OwnerFiles::OwnerFiles(std::string_view raDirectory, const files::DirectoryNames* names)
    : raDirectory_(raDirectory), names_(names) {
  auto records = names ? names->fileAt(kNodeStatusFile)
                       : std::optional(files::FileAt(files::hostPath(raDirectory_ + std::string(kNodeStatusFile))));
  if (records) trust_.recordsOwner = recordsOwner(*records);
}

OwnerFile OwnerFiles::read(int node) const {
  auto at = names_ ? names_->fileAt(ownerName(node))
                   : std::optional(files::FileAt(files::hostPath(ownerPath(raDirectory_, node))));
  if (!at) return {};
  try {
    // One byte past the longest line, so that its line end is seen.
    auto start = files::readStartIfPresent(*at, kMaxOwnerLine + 1);
    if (!start) return {};
    OwnerFile file;
    file.writer = start->owner;
    if (!trust_.believes(start->owner)) {
      file.kind = OwnerFile::Kind::Stranger;
      return file;
    }
    auto owner = ownerLineAtStart(start->bytes, start->whole);
    if (!owner) return {};
    file.kind = OwnerFile::Kind::Owner;
    file.owner = std::move(*owner);
    return file;
  } catch (const files::DosError&) {
    // Unreadable or being written: judged as no owner, so the record shows as it is.
    return {};
  }
}

OwnerChecks OwnerChecks::host() {
  // A host name that an owner line cannot hold names no machine: owners are then written unnamed.
  std::string machine = kivot::machineName();
  if (!machineNameFits(machine)) machine.clear();
  return {[] { return static_cast<std::int64_t>(std::time(nullptr)); }, &kivot::processGone, std::move(machine)};
}

bool ownersMachine(const NodeOwner& owner, const OwnerChecks& checks) {
  return owner.machine.empty() || files::sameIgnoringCase(owner.machine, checks.machine);  // host names ignore case
}

OwnerVerdict judgeOwner(const NodeOwner& owner, const NodeStatus& record, const OwnerChecks& checks) {
  if (!record.occupied() || record.userName != owner.name) return OwnerVerdict::NotOwned;
  if (owner.until != 0 && checks.now() >= owner.until) return OwnerVerdict::Expired;
  if (owner.pid != 0 && ownersMachine(owner, checks) && checks.processGone(owner.pid, owner.startTicks))
    return OwnerVerdict::Ended;
  return OwnerVerdict::Live;
}

bool lapsed(OwnerVerdict verdict) { return verdict == OwnerVerdict::Ended || verdict == OwnerVerdict::Expired; }

NodeStatus liveRecord(const OwnerFiles& owners, int node, const NodeStatus& record, const OwnerChecks& checks) {
  return judgedRecord(owners, node, record, checks).record;
}

JudgedRecord judgedRecord(const OwnerFiles& owners, int node, const NodeStatus& record, const OwnerChecks& checks) {
  if (!record.occupied()) return {record, std::nullopt};
  const OwnerFile file = owners.read(node);
  if (file.kind != OwnerFile::Kind::Owner) return {record, std::nullopt};
  const OwnerVerdict verdict = judgeOwner(file.owner, record, checks);
  if (lapsed(verdict)) return {NodeStatus{}, std::nullopt};
  if (verdict == OwnerVerdict::NotOwned) return {record, std::nullopt};
  return {record, file.owner};
}

}  // namespace kivot::online
