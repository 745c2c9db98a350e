#include "formats/node_status.h"

#include <algorithm>
#include <span>
#include <vector>

#include "files/record_file.h"
#include "formats/config_record.h"
#include "formats/counted_text.h"

namespace kivot {

namespace {

constexpr int kActivityTextCode = 255;
constexpr std::size_t kPageSlots = 5;
constexpr std::array<std::uint8_t, NodeStatus::kSize> kEmptyRecord{};
constexpr int kSettleReads = 4;

// The host copies a write page by page, so a record that another program rewrites this moment can
// be caught half old, half new: a record counts once two reads in a row agree (the last read when
// the writes never stop). The records of a range are read together, twice, and only one that
// differs is read again on its own.
std::vector<std::vector<std::uint8_t>> readSettled(files::RecordFile& file, long first, int count) {
  const std::size_t length = file.recordLength();
  const std::vector<std::uint8_t> once = file.read(first, count), twice = file.read(first, count);
  std::vector<std::vector<std::uint8_t>> records;
  records.reserve(static_cast<std::size_t>(count));
  for (std::size_t r = 0; r < static_cast<std::size_t>(count); ++r) {
    const auto at = static_cast<std::ptrdiff_t>(r * length), end = at + static_cast<std::ptrdiff_t>(length);
    std::vector<std::uint8_t> bytes(twice.begin() + at, twice.begin() + end);
    if (!std::equal(once.begin() + at, once.begin() + end, bytes.begin())) {
      for (int read = 2; read < kSettleReads; ++read) {
        std::vector<std::uint8_t> again = file.read(first + static_cast<long>(r));
        if (again == bytes) break;
        bytes = std::move(again);
      }
    }
    records.push_back(std::move(bytes));
  }
  return records;
}

void writeOneRecord(std::string_view dosPath, int node, std::span<const std::uint8_t> bytes) {
  files::RecordFile file(dosPath, NodeStatus::kSize);
  file.write(node, bytes);
  file.close();
}

NodeStatus decodeRecord(const std::vector<std::uint8_t>& bytes) {
  std::array<std::uint8_t, NodeStatus::kSize> record{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  return NodeStatus::decode(record);
}

}  // namespace

NodeStatus NodeStatus::decode(const std::array<std::uint8_t, kSize>& bytes) {
  NodeStatus node;
  node.userName = decodeCounted(bytes, kUserNameOffset, kUserNameWidth);
  node.nodeNumber = bytes[kNodeNumberOffset];
  node.baud = static_cast<unsigned>(bytes[kBaudOffset] | (bytes[kBaudOffset + 1] << 8));
  node.location = decodeCounted(bytes, kLocationOffset, kLocationWidth);
  node.statusCode = bytes[kStatusCodeOffset];
  node.activityText = decodeCounted(bytes, kActivityOffset, kActivityWidth);
  return node;
}

std::array<std::uint8_t, NodeStatus::kSize> NodeStatus::encode() const {
  std::array<std::uint8_t, kSize> bytes{};
  encodeCounted(bytes, kUserNameOffset, kUserNameWidth, userName);
  bytes[kNodeNumberOffset] = static_cast<std::uint8_t>(nodeNumber);
  bytes[kBaudOffset] = static_cast<std::uint8_t>(baud & 0xFF);
  bytes[kBaudOffset + 1] = static_cast<std::uint8_t>((baud >> 8) & 0xFF);
  encodeCounted(bytes, kLocationOffset, kLocationWidth, location);
  bytes[kStatusCodeOffset] = static_cast<std::uint8_t>(statusCode);
  encodeCounted(bytes, kActivityOffset, kActivityWidth, activityText);
  return bytes;
}

std::string statusTextOf(const NodeStatus& node, const ConfigRecord& config) {
  if (node.statusCode >= 1 && node.statusCode <= kStatusTextCount) return config.statusText(node.statusCode);
  if (node.statusCode == kActivityTextCode) return node.activityText;
  return {};
}

std::array<NodeStatus, 5> readNodeRecords(std::string_view dosPath, int firstNode, int count) {
  files::RecordFile file(dosPath, NodeStatus::kSize);
  std::array<NodeStatus, kPageSlots> slots = readNodeRecords(file, firstNode, count);
  file.close();
  return slots;
}

std::array<NodeStatus, 5> readNodeRecords(files::RecordFile& file, int firstNode, int count) {
  std::array<NodeStatus, kPageSlots> slots{};
  std::vector<NodeStatus> read = readNodeRecordRange(file, firstNode, std::min(count, static_cast<int>(kPageSlots)));
  std::move(read.begin(), read.end(), slots.begin());
  return slots;
}

std::vector<NodeStatus> readNodeRecordRange(files::RecordFile& file, int firstNode, int count) {
  std::vector<NodeStatus> nodes;
  if (count <= 0) return nodes;
  for (const std::vector<std::uint8_t>& bytes : readSettled(file, firstNode, count))
    nodes.push_back(decodeRecord(bytes));
  return nodes;
}

NodeStatus readOneNodeRecord(std::string_view dosPath, int node) { return readNodeRecords(dosPath, node, 1)[0]; }

void writeNodeRecord(std::string_view dosPath, int node, const NodeStatus& record) {
  writeOneRecord(dosPath, node, record.encode());
}

bool writeNodeRecordIfChanged(std::string_view dosPath, int node, const NodeStatus& record) {
  const std::array<std::uint8_t, NodeStatus::kSize> bytes = record.encode();
  files::RecordFile file(dosPath, NodeStatus::kSize);
  const std::vector<std::uint8_t> now = file.read(node);
  const bool changed = !std::equal(bytes.begin(), bytes.end(), now.begin(), now.end());
  if (changed) file.write(node, bytes);
  file.close();
  return changed;
}

void writeEmptyNodeRecord(std::string_view dosPath, int node) { writeOneRecord(dosPath, node, kEmptyRecord); }

void writeEmptyNodeRecords(std::string_view dosPath, int count, const std::function<void(int node)>& beforeEach) {
  files::RecordFile file(dosPath, NodeStatus::kSize);
  for (long node = 1; node <= count; ++node) {  // long: count may be the largest int
    if (beforeEach) beforeEach(static_cast<int>(node));
    file.write(node, kEmptyRecord);
  }
  file.close();
}

}  // namespace kivot
