#pragma once
// What the door hands the driver: its fixed texts and settings with the caller's values from the
// drop file, and the title row with the emulation and multitasker tags.

#include <optional>
#include <string>

#include "door/drop_file.h"
#include "driver/driver_tables.h"

namespace kivot::door {

// The 80 columns of the status bar's title row. The tag of the emulation the drop file named goes
// at column 66 (blanks where it named none), the multitasker tag at column 74.
std::string titleText(std::optional<Emulation> emulation, int multitaskerCode);

// Both tables, with the title, the caller's values from the drop file (the name already
// capitalised) and the status bar colour. The port and the emulation go to the driver typed.
DriverTables doorDriverTables(const DropFileValues& values, int multitaskerCode);

}  // namespace kivot::door
