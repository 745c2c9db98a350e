#include "spy/board_model.h"

#include <algorithm>

#include "formats/visible_controls.h"
#include "online/text_rules.h"

namespace kivot::spy {

namespace {

std::string minutes(std::int64_t seconds) { return std::to_string(std::max<std::int64_t>(seconds, 0) / 60); }

void addDoor(NodeRow& row, const DoorInfo& door, std::int64_t now) {
  row.door = true;
  if (!row.occupied && !door.caller.empty()) {
    row.occupied = true;
    row.caller = visibleControls(door.caller);
  }
  row.line = visibleControls(shortLine(door.line));
  row.charset = visibleControls(door.charset);
  row.watchedBy = visibleControls(door.watchedBy);
  row.on = hoursAndMinutes(now - door.since);
  // The minutes left as the status bar counts them: a part of a minute is a minute.
  if (door.timeUp != 0) row.left = std::to_string(std::max<std::int64_t>(door.timeUp - now + 59, 0) / 60);
  row.idle = minutes(now - (door.lastKey != 0 ? door.lastKey : door.since));
}

}  // namespace

std::string hoursAndMinutes(std::int64_t seconds) {
  const std::int64_t m = std::max<std::int64_t>(seconds, 0) / 60;
  const std::int64_t mm = m % 60;
  return std::to_string(m / 60) + (mm < 10 ? ":0" : ":") + std::to_string(mm);
}

std::string shortLine(std::string_view line) {
  constexpr std::string_view kDevices = "/dev/";
  if (line.starts_with(kDevices)) line.remove_prefix(kDevices.size());
  return std::string(line);
}

std::vector<NodeRow> boardRows(const std::vector<online::NodeLine>& table, const std::map<int, DoorInfo>& doors,
                               std::int64_t now) {
  std::vector<NodeRow> rows;
  rows.reserve(table.size());
  for (const online::NodeLine& line : table) {
    NodeRow row;
    row.node = line.node;
    row.occupied = row.recorded = line.record.occupied();
    row.caller = std::string(online::withoutTrailingBlanks(line.shown.name));
    if (row.occupied) row.from = std::string(online::withoutTrailingBlanks(line.shown.location));
    row.doing = std::string(online::withoutTrailingBlanks(line.shown.statusText));
    if (auto door = doors.find(line.node); door != doors.end()) addDoor(row, door->second, now);
    rows.push_back(std::move(row));
  }
  // A door on a node the table does not count (a node count set too low) is shown all the same.
  for (const auto& entry : doors) {
    const int node = entry.first;
    if (std::any_of(rows.begin(), rows.end(), [node](const NodeRow& r) { return r.node == node; })) continue;
    NodeRow row;
    row.node = node;
    addDoor(row, entry.second, now);
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const NodeRow& a, const NodeRow& b) { return a.node < b.node; });
  return rows;
}

}  // namespace kivot::spy
