#include "platform/watch/inotify_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "files/dos_path.h"

namespace kivot {

namespace {

// The kernel's events that make each change, both ways.
struct ChangeEvents {
  unsigned change;
  std::uint32_t events;
};
constexpr ChangeEvents kChangeEvents[] = {
    {change::kCreated, IN_CREATE},
    {change::kWritten, IN_MODIFY},
    {change::kClosed, IN_CLOSE_WRITE},
    {change::kMovedIn, IN_MOVED_TO},
    {change::kRemoved, IN_DELETE | IN_MOVED_FROM},
};

// A directory is watched for the changes its files are asked for, no more: every door on a BBS
// watches the same directories, and each event the kernel reports wakes every door that asked
// for it.
std::uint32_t eventsFor(unsigned changes) {
  std::uint32_t events = IN_ONLYDIR;
  for (const ChangeEvents& c : kChangeEvents)
    if (changes & c.change) events |= c.events;
  return events;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

unsigned changesOf(std::uint32_t mask) {
  unsigned c = 0;
  for (const ChangeEvents& e : kChangeEvents)
    if (mask & e.events) c |= e.change;
  return c;
}

bool sameFiles(const std::vector<WatchedFile>& a, const std::vector<WatchedFile>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].dosPath != b[i].dosPath || a[i].changes != b[i].changes || a[i].tag != b[i].tag) return false;
  return true;
}

std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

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
  }
  if (fd_ < 0) return false;

  std::map<std::string, std::vector<Name>> wanted;  // by host directory
  for (const WatchedFile& f : files) {
    std::string path = files::hostPath(f.dosPath);
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    wanted[dir].push_back({upper(path.substr(slash == std::string::npos ? 0 : slash + 1)), f.changes, f.tag});
  }
  // A directory asked for again keeps its watch descriptor: inotify gives the same one back.
  std::map<int, Directory> watching;
  for (auto& [dir, names] : wanted) {
    unsigned changes = 0;
    for (const Name& n : names) changes |= n.changes;
    int wd = ::inotify_add_watch(fd_, dir.c_str(), eventsFor(changes));
    if (wd < 0) continue;  // not there, not allowed, or the limit on watches: the looks still come
    Directory& d = watching[wd];
    d.hostPath = dir;
    d.names.insert(d.names.end(), names.begin(), names.end());
  }
  for (const auto& [wd, dir] : watching_)
    if (!watching.count(wd)) ::inotify_rm_watch(fd_, wd);
  watching_ = std::move(watching);
  allTags_ = 0;
  for (const auto& [wd, dir] : watching_)
    for (const Name& n : dir.names) allTags_ |= n.tag;
  return !watching_.empty();
}

unsigned InotifyWatch::tagsFor(const Directory& dir, const std::string& upperName, unsigned mask) {
  unsigned changes = changesOf(mask), tags = 0;
  for (const Name& n : dir.names)
    if ((n.changes & changes) && n.upper == upperName) tags |= n.tag;
  return tags;
}

void InotifyWatch::forget(int wd) {
  watching_.erase(wd);
  // The list asked for no longer stands: asking for it again watches afresh.
  asked_.clear();
}

unsigned InotifyWatch::takeChanges() {
  if (fd_ < 0 || watching_.empty()) return 0;
  unsigned tags = 0;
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
        continue;
      }
      auto dir = watching_.find(event.wd);
      if (dir == watching_.end()) continue;
      if (event.mask & IN_IGNORED) {  // the directory went away, and its watch with it
        for (const Name& nm : dir->second.names) tags |= nm.tag;
        forget(event.wd);
        continue;
      }
      if (event.len == 0) continue;
      tags |= tagsFor(dir->second, upper(std::string_view(name, ::strnlen(name, event.len))), event.mask);
    }
  }
  restUntilNs_ = read && tags == 0 ? monotonicNs() + kRestMs * 1000000LL : 0;
  return tags;
}

}  // namespace kivot
