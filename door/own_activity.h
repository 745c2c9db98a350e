#pragma once
// The own node's activity file while the caller writes or reads online messages: what it said is
// remembered, it tells the other nodes what the caller does meanwhile, and what it said is put
// back afterwards, on every way out (a lost carrier, a time-out, a SysOp key, an error), so that no
// node is left showing a stale activity. A file that was not there is removed again rather than
// left behind with a copy of the node's status text, which would outlive that status.
//
// A name another user planted there (a link, a pipe, a directory) is left as it is, and so is a
// RemoteAccess directory that is gone: the call goes on without the activity, and the log says so.

#include <optional>
#include <string>
#include <string_view>

#include "door/door_state.h"
#include "files/dos_path.h"

namespace kivot::door {

class OwnActivity {
 public:
  // Remembers the file's first line, or that there was no file (the other nodes then show the
  // node's status text, which stays current). Runs under the checkpoint given. The file is found
  // once, among `raNames` when given (the RemoteAccess directory as listed a moment ago), and then
  // read, replaced and put back under that one name.
  OwnActivity(DoorState& state, int checkpoint, const files::DirectoryNames* raNames = nullptr);

  void show(std::string_view activity);
  // Puts back what was remembered, if show() changed it.
  void restore();
  // As restore(), for the way out after a failure: a second failure is not raised over the first.
  void restoreQuietly() noexcept;

 private:
  // Writes the line, or removes the file (no line); false, with the log told, when the name or its
  // directory is not the door's to write.
  bool write(const std::optional<std::string>& line);

  DoorState& state_;
  files::ResolvedPath path_;
  std::optional<std::string> fileLine_;  // empty: there was no file
  bool changed_ = false;
  bool leftAlone_ = false;  // a planted name or no directory: nothing is written
};

// Runs `body` with the activity put back on every way out of it.
template <typename Body>
void withActivityRestored(OwnActivity& activity, Body&& body) {
  try {
    body();
  } catch (...) {
    activity.restoreQuietly();
    throw;
  }
  activity.restore();
}

}  // namespace kivot::door
