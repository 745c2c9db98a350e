#include "door/shared_directories.h"

#include <algorithm>

namespace kivot::door {

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool SharedDirectories::goneFor(const std::string& directory, const files::DosError& error) {
  if (error.code() != files::err::kPathNotFound || !holds(seen_, directory)) return false;
  if (!holds(gone_, directory)) {
    gone_.push_back(directory);
    log_.directoryGone(directory);
  }
  return true;
}

void SharedDirectories::there(const std::string& directory) {
  if (!holds(seen_, directory)) seen_.push_back(directory);
  auto at = std::find(gone_.begin(), gone_.end(), directory);
  if (at == gone_.end()) return;
  gone_.erase(at);
  log_.directoryBack(directory);
}

}  // namespace kivot::door
