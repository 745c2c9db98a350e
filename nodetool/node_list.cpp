#include "nodetool/node_list.h"

#include "formats/cp437.h"
#include "online/text_rules.h"

namespace kivot::nodetool {

std::string listingTable(const std::vector<online::NodeLine>& lines) {
  using namespace online;
  const std::string heading = fitTo("Node", 5) + fitTo("Name", kNameColumns + 1) + fitTo("Speed", kBaudColumns + 2) +
                              fitTo("From", kLocationColumns + 2) + "Doing";
  std::string table(withoutTrailingBlanks(heading));
  table += '\n';
  for (const NodeLine& line : lines) {
    const EntryValues& v = line.shown;
    std::string row = v.nodeText + "  " + fitTo(v.name, kNameColumns) + " " + fitTo(v.baudText, kBaudColumns) + "  " +
                      fitTo(v.location, kLocationColumns) + "  " + v.statusText;
    table += cp437ToUtf8(withoutTrailingBlanks(row));
    table += '\n';
  }
  return table;
}

}  // namespace kivot::nodetool
