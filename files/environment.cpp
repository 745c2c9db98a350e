#include "files/environment.h"

#include <cstdlib>

namespace kivot::files {

const char* environmentValue(const char* name) { return std::getenv(name); }

EnvironmentLookup processEnvironment() { return environmentValue; }

}  // namespace kivot::files
