#include "files/set_aside.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <set>
#include <vector>

#include "files/claim_file.h"
#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/letter_case.h"

namespace kivot::files {

namespace {

constexpr int kRenameTries = 8;
constexpr std::size_t kMostDigits = 9;

struct AsideName {
  long number;
  std::string hostPath;
  struct stat st;
};

// The number k of a name <prefix><k>, matched without regard to case as the DOS names are.
std::optional<long> numberOf(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !startsWithIgnoringCase(name, prefix)) return std::nullopt;
  std::string_view digits = name.substr(prefix.size());
  if (digits.size() > kMostDigits || digits[0] == '0') return std::nullopt;
  long k = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return k;
}

std::vector<AsideName> asideNames(const std::string& directory, std::string_view prefix) {
  std::vector<AsideName> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) throwFileError(errno, directory + "/", "list");
  while (const dirent* entry = ::readdir(dir.get())) {
    std::optional<long> k = numberOf(entry->d_name, prefix);
    if (!k) continue;
    AsideName name{*k, directory + "/" + entry->d_name, {}};
    if (::lstat(name.hostPath.c_str(), &name.st) == 0) names.push_back(std::move(name));
  }
  return names;
}

long lowestFree(const std::vector<AsideName>& names) {
  std::set<long> taken;
  for (const AsideName& name : names) taken.insert(name.number);
  long k = 1;
  while (taken.count(k) != 0) ++k;
  return k;
}

bool newer(const AsideName& a, const AsideName& b) {
  if (a.st.st_ctim.tv_sec != b.st.st_ctim.tv_sec) return a.st.st_ctim.tv_sec > b.st.st_ctim.tv_sec;
  if (a.st.st_ctim.tv_nsec != b.st.st_ctim.tv_nsec) return a.st.st_ctim.tv_nsec > b.st.st_ctim.tv_nsec;
  return a.number > b.number;
}

// Removes a name that holds nothing anyone could read as a file; what cannot go stays.
void removeIfEmpty(const AsideName& name) {
  if (S_ISREG(name.st.st_mode)) return;
  if (S_ISDIR(name.st.st_mode))
    ::rmdir(name.hostPath.c_str());
  else
    ::unlink(name.hostPath.c_str());
}

}  // namespace

std::optional<std::string> setAside(std::string_view dosPath, std::string_view dosPrefix, int keep) {
  std::string hostPrefix = hostPath(dosPrefix);
  std::size_t slash = hostPrefix.find_last_of('/');
  std::string directory = slash == std::string::npos ? "." : hostPrefix.substr(0, std::max<std::size_t>(slash, 1));
  std::string prefix = slash == std::string::npos ? hostPrefix : hostPrefix.substr(slash + 1);

  std::vector<AsideName> names = asideNames(directory, prefix);
  std::optional<std::string> moved;
  for (int tries = 0; !moved && tries < kRenameTries; ++tries) {
    std::string aside = std::string(dosPrefix) + std::to_string(lowestFree(names));
    switch (renameNoReplace(dosPath, aside)) {
      case RenameResult::Renamed:
        moved = aside;
        break;
      case RenameResult::SourceMissing:
        return std::nullopt;
      case RenameResult::TargetExists:
        names = asideNames(directory, prefix);  // another name turned up meanwhile
        break;
    }
  }
  if (!moved) throwFileError(EEXIST, hostPath(dosPath), "set aside");

  names = asideNames(directory, prefix);
  std::sort(names.begin(), names.end(), newer);
  for (std::size_t i = static_cast<std::size_t>(std::max(keep, 0)); i < names.size(); ++i) removeIfEmpty(names[i]);
  return moved;
}

}  // namespace kivot::files
