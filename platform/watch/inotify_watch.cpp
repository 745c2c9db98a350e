#include "platform/watch/inotify_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "files/dos_path.h"
#include "files/letter_case.h"

namespace kivot {

namespace {

// Where each change is told. A directory tells of every file in it, to every program watching it;
// a file watched itself tells only its own watchers. So what only the directory can tell (a name
// coming into being, a writer's close, which may come before the new file could be watched) is
// asked of it, and writes and removals of the files themselves.
constexpr std::uint32_t kAppearing = IN_CREATE | IN_MOVED_TO;
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr unsigned kOnTheFile = change::kWritten | change::kRemoved;

struct DirectoryEvents {
  unsigned change;
  std::uint32_t events;
};
constexpr DirectoryEvents kDirectoryEvents[] = {
    {change::kCreated, IN_CREATE},
    // A file written elsewhere and linked in (link(2)) is closed by no writer under the name.
    {change::kClosed, IN_CLOSE_WRITE | IN_CREATE},
    {change::kMovedIn, IN_MOVED_TO},
    // A file watched itself is watched afresh once a new one is under its name.
    {kOnTheFile, kAppearing},
};

// A directory is watched for the changes its files are asked for, no more: every door on a BBS
// watches the same directories, and each event the kernel reports there goes to every door that
// asked for it, while the writer holds the directory.
std::uint32_t eventsFor(unsigned changes) {
  // Renamed away, the directory is no longer the one under its name (a removal is told anyway).
  std::uint32_t events = IN_ONLYDIR | IN_MOVE_SELF;
  for (const DirectoryEvents& d : kDirectoryEvents)
    if (changes & d.change) events |= d.events;
  return events;
}

// What a directory's event says of the name: a new file under it has new contents too.
unsigned changesOf(std::uint32_t mask) {
  unsigned c = 0;
  if (mask & IN_CREATE) c |= change::kCreated | change::kWritten;
  if (mask & IN_MOVED_TO) c |= change::kMovedIn | change::kWritten;
  if (mask & IN_CLOSE_WRITE) c |= change::kClosed;
  return c;
}

// What a name just created holds. A file written elsewhere and linked in (link(2)) is closed by no
// writer under the name: it comes with its contents, and until its writer removes its own name
// it is a file of two names, which a reader refuses (files/shared_open.h). A writer that creates
// the file under the name has written nothing yet, or is about to close it (a reader that comes
// early waits for it: door/message_inbox.h).
enum class NewFile { Empty, Whole, BesideAnotherName };

NewFile newFileAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return NewFile::Empty;
  return st.st_nlink > 1 ? NewFile::BesideAnotherName : NewFile::Whole;
}

bool sameFiles(const std::vector<WatchedFile>& a, const std::vector<WatchedFile>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].dosPath != b[i].dosPath || a[i].changes != b[i].changes || a[i].tag != b[i].tag) return false;
  return true;
}

// What a failure of inotify_init1 or inotify_add_watch (on `directory`, when given) tells the
// SysOp: the limits by the names they are raised by.
std::string failureText(int error, const std::string& directory = {}) {
  if (error == EMFILE && directory.empty()) {
    // The process's own limit on open files says EMFILE too; then nothing else opens either.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0) return "this program's limit on open files is reached (ulimit -n)";
    ::close(probe);
    return "this user's limit on inotify instances is reached (fs.inotify.max_user_instances)";
  }
  if (error == ENOSPC) return "this user's limit on inotify watches is reached (fs.inotify.max_user_watches)";
  const std::string why = std::strerror(error);
  return directory.empty() ? "inotify: " + why : directory + ": " + why;
}

std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int InotifyWatch::msUntilLook() const {
  if (missing_.empty()) return -1;
  const std::int64_t left = lookAgainNs_ - monotonicNs();
  return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
}

unsigned InotifyWatch::lookForMissing() {
  if (missing_.empty() || monotonicNs() < lookAgainNs_) return 0;
  lookAgainNs_ = monotonicNs() + kLookAgainMs * 1000000LL;
  unsigned tags = 0;
  for (auto it = missing_.begin(); it != missing_.end();) {
    struct stat st {};
    if (::stat(it->first.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      ++it;
      continue;
    }
    tags |= it->second;
    it = missing_.erase(it);
  }
  // What was written there before it could be watched is told now; the next watchFiles watches it.
  if (tags != 0) asked_.clear();
  return tags;
}

int InotifyWatch::msOfRest() const {
  if (restUntilNs_ == 0) return 0;
  const std::int64_t left = restUntilNs_ - monotonicNs();
  return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
}

InotifyWatch::~InotifyWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool InotifyWatch::watchFiles(const std::vector<WatchedFile>& files) {
  if (sameFiles(files, asked_)) return !watching_.empty();
  asked_ = files;
  if (fd_ < 0 && !unavailable_) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    unavailable_ = fd_ < 0;
    if (unavailable_) whyUnwatched_ = failureText(errno);
  }
  if (fd_ < 0) return false;

  struct Wanted {
    std::vector<Name> names;
    std::vector<std::string> present;  // the host's names of those watched themselves
  };
  std::map<std::string, Wanted> wanted;  // by host directory
  for (const WatchedFile& f : files) {
    std::string path = files::hostPath(f.dosPath);
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    Wanted& w = wanted[dir];
    w.names.push_back({files::upperCased(name), f.changes, f.tag});
    if (f.changes & kOnTheFile) w.present.push_back(std::move(name));
  }
  // The files are watched afresh: what is under their names now is what counts.
  for (const auto& [wd, names] : files_) ::inotify_rm_watch(fd_, wd);
  files_.clear();
  // A directory asked for again keeps its watch descriptor: inotify gives the same one back.
  std::map<int, Directory> watching;
  std::vector<std::pair<int, std::string>> present;
  missing_.clear();
  for (auto& [dir, w] : wanted) {
    unsigned changes = 0;
    for (const Name& n : w.names) changes |= n.changes;
    int wd = ::inotify_add_watch(fd_, dir.c_str(), eventsFor(changes));
    if (wd < 0) {  // not there, not allowed, or the limit on watches: the looks still come
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        // Not there (yet, or for the moment): looked for again.
        if (missing_.empty()) lookAgainNs_ = monotonicNs() + kLookAgainMs * 1000000LL;
        for (const Name& n : w.names) missing_[dir] |= n.tag;
      }
      whyUnwatched_ = failureText(error, dir);
      continue;
    }
    Directory& d = watching[wd];
    d.hostPath = dir;
    d.names.insert(d.names.end(), w.names.begin(), w.names.end());
    for (std::string& name : w.present) present.emplace_back(wd, std::move(name));
  }
  for (const auto& [wd, dir] : watching_)
    if (!watching.count(wd)) ::inotify_rm_watch(fd_, wd);
  watching_ = std::move(watching);
  for (const auto& [wd, name] : present) watchFileOf(wd, watching_.at(wd), name);
  allTags_ = 0;
  for (const auto& [wd, dir] : watching_)
    for (const Name& n : dir.names) allTags_ |= n.tag;
  return !watching_.empty();
}

void InotifyWatch::watchFileOf(int directoryWd, const Directory& dir, const std::string& hostName, bool untilOnlyName) {
  const std::string upperName = files::upperCased(hostName);
  unwatchFileOf(directoryWd, upperName);
  // Not through a link: a link planted under the name is the name's file, and it is refused
  // when read. A name that is not there (yet, or any more) is told of by its directory.
  int wd = ::inotify_add_watch(fd_, (dir.hostPath + "/" + hostName).c_str(), kFileEvents | IN_DONT_FOLLOW);
  if (wd < 0 || watching_.count(wd)) return;
  files_[wd].push_back({directoryWd, upperName, hostName, untilOnlyName});
}

void InotifyWatch::unwatchFileOf(int directoryWd, const std::string& upperName) {
  for (auto it = files_.begin(); it != files_.end();) {
    std::erase_if(it->second, [&](const FileName& f) { return f.directoryWd == directoryWd && f.upper == upperName; });
    if (!it->second.empty()) {
      ++it;
      continue;
    }
    ::inotify_rm_watch(fd_, it->first);
    it = files_.erase(it);
  }
}

unsigned InotifyWatch::tagsFor(const Directory& dir, const std::string& upperName, unsigned changes) {
  unsigned tags = 0;
  for (const Name& n : dir.names)
    if ((n.changes & changes) && n.upper == upperName) tags |= n.tag;
  return tags;
}

unsigned InotifyWatch::directoryEvent(int wd, Directory& dir, const std::string& name, std::uint32_t mask) {
  const std::string upperName = files::upperCased(name);
  unsigned changes = changesOf(mask);
  if ((mask & IN_CREATE) && tagsFor(dir, upperName, change::kAny) != 0) {
    switch (newFileAt(dir.hostPath + "/" + name)) {
      case NewFile::Empty:
        break;
      case NewFile::Whole:
        changes |= change::kClosed;
        break;
      case NewFile::BesideAnotherName:
        // Told, as a file created whole, once the writer's own name has gone: the file itself
        // tells when its count of names changes.
        watchFileOf(wd, dir, name, true);
        return 0;
    }
  }
  if (mask & kAppearing)
    for (const Name& n : dir.names)
      if ((n.changes & kOnTheFile) && n.upper == upperName) {
        // Watched before anything reads it: a write from now on is told by the file itself.
        watchFileOf(wd, dir, name);
        break;
      }
  return tagsFor(dir, upperName, changes);
}

unsigned InotifyWatch::fileEvent(int wd, std::uint32_t mask) {
  auto file = files_.find(wd);
  if (file == files_.end()) return 0;  // watched before, no longer
  unsigned changes = 0;
  if (mask & IN_MODIFY) changes |= change::kWritten;
  // A file's last link removed is told as a change of its attributes (the count of links).
  if (mask & (IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF)) changes |= change::kRemoved;
  unsigned tags = 0;
  for (FileName& f : file->second) {
    auto dir = watching_.find(f.directoryWd);
    if (dir == watching_.end()) continue;
    unsigned these = changes;
    if (f.untilOnlyName && !(mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
      // Nothing of a file that still has another name, until the count of its names says one.
      these = 0;
      if ((mask & IN_ATTRIB) && newFileAt(dir->second.hostPath + "/" + f.hostName) == NewFile::Whole) {
        f.untilOnlyName = false;
        these = change::kCreated | change::kWritten | change::kClosed;
      }
    }
    tags |= tagsFor(dir->second, f.upper, these);
  }
  // Moved away, the file is watched on under its new name; gone, its watch is gone too.
  if (mask & IN_MOVE_SELF) ::inotify_rm_watch(fd_, wd);
  if (mask & (IN_MOVE_SELF | IN_IGNORED)) files_.erase(file);
  return tags;
}

void InotifyWatch::forget(int wd) {
  if (auto dir = watching_.find(wd); dir != watching_.end())
    for (const Name& n : dir->second.names) unwatchFileOf(wd, n.upper);
  watching_.erase(wd);
  // The list asked for no longer stands: asking for it again watches afresh.
  asked_.clear();
}

unsigned InotifyWatch::takeChanges() {
  unsigned tags = lookForMissing();
  if (fd_ < 0 || watching_.empty()) return tags;
  bool read = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    read = true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        tags |= allTags_;  // what was lost is not known: all of it may have changed
        asked_.clear();    // nor which files are under the names now: asking again watches afresh
        continue;
      }
      auto dir = watching_.find(event.wd);
      if (dir == watching_.end()) {
        tags |= fileEvent(event.wd, event.mask);
        continue;
      }
      // The directory went away, and its watch with it; or it was renamed, and the one under its
      // name (if any) is another.
      if (event.mask & (IN_IGNORED | IN_MOVE_SELF)) {
        for (const Name& nm : dir->second.names) tags |= nm.tag;
        if (event.mask & IN_MOVE_SELF) ::inotify_rm_watch(fd_, event.wd);
        forget(event.wd);
        continue;
      }
      if (event.len == 0) continue;
      tags |= directoryEvent(event.wd, dir->second, std::string(name, ::strnlen(name, event.len)), event.mask);
    }
  }
  restUntilNs_ = read && tags == 0 ? monotonicNs() + kRestMs * 1000000LL : 0;
  return tags;
}

}  // namespace kivot
