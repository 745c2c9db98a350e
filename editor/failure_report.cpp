#include "editor/failure_report.h"

#include <algorithm>

#include "editor/editor_screen.h"
#include "formats/number_text.h"

namespace kivot::editor {

namespace {

constexpr int kPrintZone = 14;

struct PlaceName {
  FailurePlace place;
  std::string_view name;
};
constexpr PlaceName kPlaceNames[] = {
    {FailurePlace::Directories, "building the directories"},
    {FailurePlace::ConfigRa, "reading CONFIG.RA"},
    {FailurePlace::ExistenceTest, "looking for KIVOT.CFG"},
    {FailurePlace::Load, "reading KIVOT.CFG"},
    {FailurePlace::Menus, "editing"},
    {FailurePlace::Save, "writing KIVOT.CFG"},
};

std::string_view placeName(FailurePlace place) {
  for (const PlaceName& p : kPlaceNames)
    if (p.place == place) return p.name;
  return "running";
}

}  // namespace

std::string failureLine(const Failure& failure) {
  std::string line = basicNumberText(failure.code);
  line.resize(std::max<std::size_t>(line.size() + 1, kPrintZone), ' ');
  return line + basicNumberText(static_cast<int>(failure.place));
}

void printFailure(TextScreen& screen, const Failure& failure) {
  HardwareCursor& cursor = screen.cursor();
  screen.writeAt(cursor.row, 1, failureLine(failure), attr::kFailure);
  cursor.row = std::min(cursor.row + 1, kScreenRows);
  cursor.col = 1;
}

std::string failureNote(const Failure& failure) {
  std::string note = failureLine(failure) + "\nkivotcfg: error " + std::to_string(failure.code) + " while " +
                     std::string(placeName(failure.place));
  if (!failure.detail.empty()) note += ": " + failure.detail;
  return note;
}

}  // namespace kivot::editor
