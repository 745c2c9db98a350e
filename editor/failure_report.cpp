#include "editor/failure_report.h"

#include <algorithm>

#include "editor/editor_screen.h"
#include "formats/number_text.h"

namespace kivot::editor {

namespace {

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
  // From column 1 two numbers never reach the right edge; the blank behind the place is not
  // written, so that the line ends with it on the screen and in the note.
  std::string line = printedInZones({failure.code, static_cast<long>(failure.place)}, 1);
  line.pop_back();
  return line;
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
