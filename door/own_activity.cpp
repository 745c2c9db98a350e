#include "door/own_activity.h"

#include "files/shared_open.h"
#include "files/text_file.h"
#include "online/listing_entry.h"

namespace kivot::door {

OwnActivity::OwnActivity(DoorState& state, int checkpoint, const files::DirectoryNames* raNames)
    : state_(state),
      path_(raNames ? raNames->resolve(online::activityName(state.ownNode.value()))
                    : files::resolvePath(state.activityPath(state.ownNode.value()))) {
  state_.checkpoint = checkpoint;
  try {
    fileLine_ = online::readActivity(path_);
  } catch (const files::DosError& e) {
    if (!state_.directories.goneFor(state_.raDirectory, e)) throw;
    leftAlone_ = true;
  }
}

bool OwnActivity::write(const std::optional<std::string>& line) {
  if (leftAlone_) return false;
  try {
    if (line)
      files::writeLineFile(path_, *line);
    else
      files::deleteFile(path_);
    return true;
  } catch (const files::RefusedName& refused) {
    state_.log.refusedFile(refused.hostPath(), refused.kind(), "the node's activity left as it is");
  } catch (const files::DosError& e) {
    if (!state_.directories.goneFor(state_.raDirectory, e)) throw;
  }
  leftAlone_ = true;
  return false;
}

void OwnActivity::show(std::string_view activity) {
  // The file is replaced whole or not at all: after a failure there is nothing to put back.
  if (write(std::string(activity))) changed_ = true;
}

void OwnActivity::restore() {
  if (!changed_) return;
  write(fileLine_);
  changed_ = false;
}

void OwnActivity::restoreQuietly() noexcept {
  try {
    restore();
  } catch (...) {
    // The failure that brought us here is the one to report.
  }
}

}  // namespace kivot::door
