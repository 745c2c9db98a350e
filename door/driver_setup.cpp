#include "door/driver_setup.h"

#include <array>
#include <optional>

#include "driver/emulation.h"
#include "formats/colour.h"

namespace kivot::door {

namespace {

constexpr std::string_view kTitle = " RemoteAccess Zantovik v1.00, -=FLAXU=-";
constexpr std::size_t kEmulationTagColumn = 66, kMultitaskerTagColumn = 74;

// Indexed by the multitasker code 0 to 5; any other code shows as plain DOS.
constexpr std::array<std::string_view, 6> kMultitaskerTags = {" (DOS)", " (WIN)", "  (DV)",
                                                              "(DDOS)", " (PCM)", "(OS/2)"};

void writeOver(std::string& text, std::size_t column, std::string_view tag) {
  text.replace(column - 1, tag.size(), tag);
}

}  // namespace

std::string titleText(std::optional<Emulation> emulation, int multitaskerCode) {
  std::string title(kTitle);
  title.resize(80, ' ');
  if (emulation) writeOver(title, kEmulationTagColumn, codesOf(*emulation).titleTag);
  bool known = multitaskerCode >= 0 && multitaskerCode < static_cast<int>(kMultitaskerTags.size());
  writeOver(title, kMultitaskerTagColumn, kMultitaskerTags[known ? static_cast<std::size_t>(multitaskerCode) : 0]);
  return title;
}

DriverTables doorDriverTables(const DropFileValues& values, int multitaskerCode) {
  DriverTables t = DriverTables::doorDefaults();
  t.str(text::kTitle) = titleText(values.emulation, multitaskerCode);
  t.str(text::kUserName) = values.userName;
  t.str(text::kConnection) = values.connectionText;
  t.str(text::kMinutesLeft) = values.minutesLeftText;
  t.num(entry::kStatusColour) = colourCode(15, 1);  // white on blue
  return t;
}

}  // namespace kivot::door
