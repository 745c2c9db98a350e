#pragma once
// Looks at files by what stat(2) says of them (which file is under the name, its size, its times),
// for changes that no watch of this machine hears: on a network file system inotify tells only of
// what this machine did, so another machine's message or logon would wait for the listing's next
// five-second look. A look costs a stat a file (one request to the server where the kernel keeps
// no attributes), no read and no listing of a directory; the program says when to look.
//
// It answers as a FileWatch does, so that the listing hands it the same files and takes its
// changes the same way; it has nothing to poll and never rests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/watch/file_watch.h"

namespace kivot {

class StatLook final : public FileWatch {
 public:
  // The names are resolved once for each new list; a file that turns up later under another case
  // than the one written is found by the program's own looks.
  bool watchFiles(const std::vector<WatchedFile>& files) override;
  // Stats every file now: the tags of those that differ from the last look. At the first look of a
  // list a file that is there counts as changed (a message may be waiting), one that is not as
  // unchanged.
  unsigned takeChanges() override;
  int pollFd() const override { return -1; }

 private:
  struct Stamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct Looked {
    std::string hostPath;
    unsigned tag = 0;
    bool looked = false;        // at least once since the list was given
    std::optional<Stamp> last;  // nothing: not there at the last look
  };
  static std::optional<Stamp> stampOf(const std::string& hostPath);

  std::vector<WatchedFile> asked_;
  std::vector<Looked> files_;
};

}  // namespace kivot
