#pragma once
// The shared directories the door works in while the call goes on (RA, the semaphore directory)
// may vanish and come back: a SysOp's rm -rf and mkdir, a rename and a new directory, a network
// file system that drops out for a moment. A directory that the call has used and that is then not
// there is, for the moment, an empty one: the listing shows no callers from it, no message arrives
// from it and one to be sent there is not delivered, but no call ends for it. This keeps which are
// gone, so that the log says it once when one goes and once when it is back. A directory that was
// never there in this call is a setting that names none: its error ends the call through the error
// report as every other file error does.

#include <string>
#include <vector>

#include "door/door_log.h"
#include "files/dos_error.h"

namespace kivot::door {

class SharedDirectories {
 public:
  explicit SharedDirectories(DoorLog& log) : log_(log) {}

  // An error of a file in `directory`: true, and the directory noted as gone, when the error says
  // the directory is not there (error 76) and it was there before in this call; false for any
  // other error, which stays the caller's to raise.
  bool goneFor(const std::string& directory, const files::DosError& error);
  // A file of `directory` was used: it is there.
  void there(const std::string& directory);

 private:
  DoorLog& log_;
  std::vector<std::string> seen_;  // there at some moment of the call
  std::vector<std::string> gone_;
};

}  // namespace kivot::door
