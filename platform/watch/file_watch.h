#pragma once
// Telling a program when files it shows change, so that it acts on a change at once instead of at
// its next look. A watch only ever hastens a look the program would make anyway: where none can be
// had (the limit on watches reached, a directory that is not there) nothing is told, and a change
// the kernel could not keep up with is told as a change of everything watched. A watched directory
// that goes away (removed, renamed) is told as a change of all its files, and so is one that is
// there again under its name.

#include <string>
#include <vector>

namespace kivot {

// What may happen to a watched name, as bits.
namespace change {
inline constexpr unsigned kCreated = 1;   // a new file under the name
inline constexpr unsigned kWritten = 2;   // written to (a writer may still be at it)
inline constexpr unsigned kClosed = 4;    // closed by a writer: that writer is done
inline constexpr unsigned kMovedIn = 8;   // a file renamed into the name
inline constexpr unsigned kRemoved = 16;  // deleted, or renamed away
inline constexpr unsigned kAny = kCreated | kWritten | kClosed | kMovedIn | kRemoved;
}  // namespace change

struct WatchedFile {
  std::string dosPath;              // as the program builds it; a name that is not there yet is watched too
  unsigned changes = change::kAny;  // which changes count
  unsigned tag = 1;                 // told back for a change of this file: a bit of the caller's
};

class FileWatch {
 public:
  virtual ~FileWatch() = default;
  // Watches these files in place of the ones watched before (the same list again costs nothing).
  // False when nothing of it can be watched.
  virtual bool watchFiles(const std::vector<WatchedFile>& files) = 0;
  // Takes what changed since the last call without waiting: the tags of the files that did, or'ed
  // together (0: nothing).
  virtual unsigned takeChanges() = 0;
  // For the waiter: readable when there may be changes to take; -1 while nothing is watched, or
  // while the watch rests (below).
  virtual int pollFd() const = 0;
  // How long the watch rests before it is polled again (0: it does not rest). A wait that leaves it
  // out ends no later than that.
  virtual int msOfRest() const { return 0; }
  // Why the last watchFiles could watch nothing, for the SysOp (the limit on instances or on
  // watches, a directory that cannot be watched); empty while it watches.
  virtual std::string whyUnwatched() const { return {}; }
  // How long until the watch wants takeChanges called though nothing was told (-1: never): a
  // directory of watched files that is not there is looked for again that often, and once it is
  // back its files count as changed.
  virtual int msUntilLook() const { return -1; }
};

}  // namespace kivot
