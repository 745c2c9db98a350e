#pragma once
// A FileWatch on Linux's inotify. A directory of watched files is watched for what only it can
// tell (a file created, renamed into place, closed by a writer), and each watched file that is
// there is watched itself for being written or removed, so that the many writes and removals of
// other files in a shared directory wake nobody. A file linked in (link(2)) is told of as created
// and closed once it is its file's only name, when a reader takes it: at once, or when its
// writer's own name has gone. Names are matched as DOS matches them, whatever their case.
// Nothing is opened before the first watch is asked for.
//
// A watched directory that is removed or renamed away is let go (its files told as changed), and a
// directory asked for that is not there is looked for every kLookAgainMs: once one is there again
// under the name, its files are told as changed and the next watchFiles watches it, so that what
// is written there from then on is told at once.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/watch/file_watch.h"

namespace kivot {

class InotifyWatch final : public FileWatch {
 public:
  InotifyWatch() = default;
  ~InotifyWatch() override;
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;

  bool watchFiles(const std::vector<WatchedFile>& files) override;
  unsigned takeChanges() override;
  int pollFd() const override { return watching_.empty() || msOfRest() > 0 ? -1 : fd_; }
  int msOfRest() const override;
  std::string whyUnwatched() const override { return watching_.empty() ? whyUnwatched_ : std::string(); }
  int msUntilLook() const override;

  // Every door of a BBS watches the same directories, and the kernel wakes each of them for every
  // event there, its own or not, while the writer holds the directory. After a wake for nothing
  // of its own the watch rests this long, so that a burst of other nodes' events costs a door one
  // wake, not one each, and its writers are not held up waking it; what came meanwhile is taken
  // at the end of the rest.
  static constexpr int kRestMs = 10;
  static constexpr int kLookAgainMs = 500;

 private:
  struct Name {
    std::string upper;  // the file name in capitals
    unsigned changes;
    unsigned tag;
  };
  struct Directory {
    std::string hostPath;
    std::vector<Name> names;
  };
  // A watched file that is there, watched itself: the names it is under, by their directory.
  struct FileName {
    int directoryWd;
    std::string upper;
    std::string hostName;
    // Linked in beside another name of the file: nothing is told of it until that name has gone.
    bool untilOnlyName = false;
  };

  // Tags of the names in `dir` that count the changes.
  static unsigned tagsFor(const Directory& dir, const std::string& upperName, unsigned changes);
  unsigned directoryEvent(int wd, Directory& dir, const std::string& name, std::uint32_t mask);
  unsigned fileEvent(int wd, std::uint32_t mask);
  // Watches the file now under `name` in the directory (its name as the host spells it), in
  // place of the one watched under that name before.
  void watchFileOf(int directoryWd, const Directory& dir, const std::string& hostName, bool untilOnlyName = false);
  void unwatchFileOf(int directoryWd, const std::string& upperName);
  void forget(int wd);
  // The tags of the directories asked for that were not there and are now, when a look is due.
  unsigned lookForMissing();

  int fd_ = -1;
  bool unavailable_ = false;  // inotify itself cannot be had (the limit on instances)
  std::string whyUnwatched_;  // what the last failure to watch said
  std::vector<WatchedFile> asked_;
  std::map<int, Directory> watching_;           // by watch descriptor
  std::map<int, std::vector<FileName>> files_;  // by watch descriptor
  unsigned allTags_ = 0;
  std::int64_t restUntilNs_ = 0;             // CLOCK_MONOTONIC
  std::map<std::string, unsigned> missing_;  // host directories asked for and not there: their tags
  std::int64_t lookAgainNs_ = 0;             // CLOCK_MONOTONIC
};

}  // namespace kivot
