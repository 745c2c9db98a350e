#pragma once
// The process's environment, read in this one place by every program and layer: the file layer's
// drive letters (KIVOT_DRIVE_X), the directories (RA, FLAXU, KIVOT), the door's start settings,
// the console's TERM and NO_COLOR. Code that tests run twice with other values takes an
// EnvironmentLookup instead, and the program hands it processEnvironment().

#include <functional>

namespace kivot::files {

// getenv's contract: the value, or null when the variable is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The value of the process's own variable, or null when it is unset.
const char* environmentValue(const char* name);

// The process's own environment as a lookup.
EnvironmentLookup processEnvironment();

}  // namespace kivot::files
