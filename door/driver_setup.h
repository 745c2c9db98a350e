#pragma once
// What the door hands the driver: its fixed texts and settings with the caller's values from the
// drop file, and the title row with the emulation and multitasker tags.

#include <string>
#include <string_view>

#include "door/drop_file.h"
#include "driver/driver_tables.h"

namespace kivot::door {

// The 80 columns of the status bar's title row. The emulation's tag goes at column 66 (none for
// an emulation code whose text names none, see emulationOfTagText), the multitasker tag at
// column 74.
std::string titleText(std::string_view emulationCode, int multitaskerCode);

// Both tables, with the title, the caller's values from the drop file (the name already
// capitalised) and the status bar colour. The port and the emulation go to the driver typed.
DriverTables doorDriverTables(const DropFileValues& values, int multitaskerCode);

}  // namespace kivot::door
