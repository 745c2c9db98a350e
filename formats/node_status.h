#pragma once
// USERON.BBS, RemoteAccess's who's-online file: record n (214 bytes, no header) describes node n.
//
//   offset size field
//        0   36 user name        counted text of 35; empty = nobody on the node
//       36   36 (not used)
//       72    1 node number      byte
//       73    2 baud rate        unsigned 16-bit little-endian; 0 = local log-on
//       75   26 location         counted text of 25
//      101    1 node status code 1-8: configured status text; 255: the activity text below
//      102    1 (not used)
//      103   11 activity text    counted text of 10
//      114  100 (not used)

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kivot {

class ConfigRecord;
namespace files {
class RecordFile;
}

struct NodeStatus {
  static constexpr std::size_t kSize = 214;
  static constexpr std::size_t kUserNameOffset = 0, kUserNameWidth = 35;
  static constexpr std::size_t kNodeNumberOffset = 72;
  static constexpr std::size_t kBaudOffset = 73;
  static constexpr std::size_t kLocationOffset = 75, kLocationWidth = 25;
  static constexpr std::size_t kStatusCodeOffset = 101;
  static constexpr std::size_t kActivityOffset = 103, kActivityWidth = 10;

  std::string userName;
  int nodeNumber = 0;
  unsigned baud = 0;
  std::string location;
  int statusCode = 0;
  std::string activityText;

  static NodeStatus decode(const std::array<std::uint8_t, kSize>& bytes);
  // The record with these fields (texts cut to their widths) and zeros in every byte no field
  // names, as test fixtures and sample files need it.
  std::array<std::uint8_t, kSize> encode() const;
  bool occupied() const { return !userName.empty(); }
  friend bool operator==(const NodeStatus&, const NodeStatus&) = default;
};

// The status text for a node without an activity file: status_text[code] for 1 to 8, the
// record's activity text for 255, otherwise empty.
std::string statusTextOf(const NodeStatus& node, const ConfigRecord& config);

// The three operations on the file at dosPath (opened shared, created when missing, closed
// before returning). Records past the end of the file read as free nodes; a node number below 1
// is error 63.
//
// readNodeRecords fills slots 0 to count - 1 with nodes firstNode onwards (count at most 5, more
// are not read) and leaves the other slots free; a record is taken once two reads of it agree, so
// that one being written this moment is not shown half written.
std::array<NodeStatus, 5> readNodeRecords(std::string_view dosPath, int firstNode, int count);
// The same from the file already open (a reader of every node opens it once).
std::array<NodeStatus, 5> readNodeRecords(files::RecordFile& file, int firstNode, int count);
// As many nodes as asked for from firstNode on, taken as readNodeRecords takes them: a reader of
// every node reads them all at once.
std::vector<NodeStatus> readNodeRecordRange(files::RecordFile& file, int firstNode, int count);
NodeStatus readOneNodeRecord(std::string_view dosPath, int node);
// Writes one record in one write at its offset and touches no other byte: a file too short grows
// with a gap that reads as zeros (free nodes), so records that other programs write at the same
// moment are never overwritten. writeEmptyNodeRecord writes 214 zero bytes.
void writeNodeRecord(std::string_view dosPath, int node, const NodeStatus& record);
// The same, unless the record already holds exactly these bytes: then nothing is written, so
// nobody who watches the file is woken for nothing. True when it wrote.
bool writeNodeRecordIfChanged(std::string_view dosPath, int node, const NodeStatus& record);
void writeEmptyNodeRecord(std::string_view dosPath, int node);
// Writes the empty record (214 zero bytes) as records 1 to count, in ascending order; beforeEach,
// when given, is told each node number just before its record is written.
void writeEmptyNodeRecords(std::string_view dosPath, int count, const std::function<void(int node)>& beforeEach = {});

}  // namespace kivot
