#include "platform/watch/stat_look.h"

#include <sys/stat.h>

#include "files/dos_path.h"

namespace kivot {

namespace {

bool sameFiles(const std::vector<WatchedFile>& a, const std::vector<WatchedFile>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].dosPath != b[i].dosPath || a[i].tag != b[i].tag) return false;
  return true;
}

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

bool StatLook::watchFiles(const std::vector<WatchedFile>& files) {
  if (sameFiles(files, asked_)) return !files_.empty();
  asked_ = files;
  std::vector<Looked> looked;
  for (const WatchedFile& f : files) {
    Looked entry;
    entry.hostPath = files::hostPath(f.dosPath);
    entry.tag = f.tag;
    // A file looked at before under the same name keeps what the last look saw.
    for (const Looked& old : files_)
      if (old.hostPath == entry.hostPath && old.looked) {
        entry.looked = true;
        entry.last = old.last;
      }
    looked.push_back(std::move(entry));
  }
  files_ = std::move(looked);
  return !files_.empty();
}

unsigned StatLook::takeChanges() {
  unsigned tags = 0;
  for (Looked& f : files_) {
    std::optional<Stamp> now = stampOf(f.hostPath);
    if (f.looked ? now != f.last : now.has_value()) tags |= f.tag;
    f.looked = true;
    f.last = now;
  }
  return tags;
}

std::optional<StatLook::Stamp> StatLook::stampOf(const std::string& hostPath) {
  struct stat st {};
  if (::lstat(hostPath.c_str(), &st) != 0) return std::nullopt;
  return Stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
               static_cast<std::int64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

}  // namespace kivot
