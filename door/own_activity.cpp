#include "door/own_activity.h"

#include "files/text_file.h"
#include "online/listing_entry.h"

namespace kivot::door {

OwnActivity::OwnActivity(DoorState& state, int checkpoint, const files::DirectoryNames* raNames)
    : state_(state),
      path_(raNames ? raNames->resolve(online::activityName(state.ownNode.value()))
                    : files::resolvePath(state.activityPath(state.ownNode.value()))) {
  state_.checkpoint = checkpoint;
  fileLine_ = online::readActivity(path_);
}

void OwnActivity::show(std::string_view activity) {
  // The file is replaced whole or not at all: after a failure there is nothing to put back.
  files::writeLineFile(path_, activity);
  changed_ = true;
}

void OwnActivity::restore() {
  if (!changed_) return;
  if (fileLine_)
    files::writeLineFile(path_, *fileLine_);
  else
    files::deleteFile(path_);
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
