#include "files/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "files/dos_error.h"
#include "files/environment.h"
#include "files/letter_case.h"

namespace kivot::files {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool entryExists(const std::string& hostPath) {
  struct stat st {};
  return ::lstat(hostPath.c_str(), &st) == 0;
}

// Closes a directory stream on every way out.
class DirectoryStream {
 public:
  explicit DirectoryStream(const std::string& hostPath) : dir_(::opendir(hostPath.empty() ? "." : hostPath.c_str())) {}
  // Lists the directory open as `fd` through a descriptor of its own, leaving `fd` open.
  explicit DirectoryStream(int fd) : dir_(adopt(::fcntl(fd, F_DUPFD_CLOEXEC, 0))) {}
  ~DirectoryStream() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  // The next name, or empty at the end (and when the directory could not be opened).
  std::optional<std::string> next() {
    if (dir_ == nullptr) return std::nullopt;
    for (const dirent* entry = ::readdir(dir_); entry != nullptr; entry = ::readdir(dir_)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") return std::string(name);
    }
    return std::nullopt;
  }

 private:
  static DIR* adopt(int fd) {
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) ::close(fd);
    return dir;
  }

  DIR* dir_;
};

// The entry of `directory` that equals `name` ignoring case; of several, the first in byte order,
// so that the choice does not depend on the order of the directory.
std::optional<std::string> findIgnoringCase(const std::string& directory, std::string_view name) {
  std::optional<std::string> found;
  DirectoryStream dir(directory);
  while (std::optional<std::string> entry = dir.next())
    if (sameIgnoringCase(*entry, name) && (!found || *entry < *found)) found = std::move(entry);
  return found;
}

// Where the drive letter of a DOS path leads: the mapped directory, or "" when the path has no
// drive or its drive is not mapped. Removes the drive from `path`.
std::string takeDrive(std::string_view& path) {
  if (path.size() < 2 || path[1] != ':' || !isAsciiLetter(path[0])) return {};
  std::string variable = "KIVOT_DRIVE_";
  variable += asciiUpper(path[0]);
  path.remove_prefix(2);
  const char* root = environmentValue(variable.c_str());
  if (root == nullptr || *root == '\0') return {};
  std::string result = root;
  if (result.back() != '/') result += '/';
  return result;
}

// DOS turns "*" into "?" up to the end of its part, so whatever follows it there is ignored.
bool partMatches(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    char p = pattern.front();
    pattern.remove_prefix(1);
    if (p == '*') return true;
    if (name.empty()) {
      if (p == '?') continue;  // "?" may stand for nothing at the end of a part
      return false;
    }
    if (p != '?' && asciiUpper(p) != asciiUpper(name.front())) return false;
    name.remove_prefix(1);
  }
  return name.empty();
}

struct NameParts {
  std::string_view base, extension;
};

NameParts splitAtLastDot(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Only a regular file counts: a FIFO or a device under a file's name would hang or never end the
// program that reads it.
bool isFile(const std::string& hostPath) {
  struct stat st {};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string hostPath(std::string_view dosPath) {
  std::string_view rest = dosPath;
  std::string result = takeDrive(rest);
  if (result.empty() && !rest.empty() && isSeparator(rest.front())) result = "/";
  bool matching = true;  // false once a component is missing: nothing below it can exist
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(0, end);
    rest.remove_prefix(end);
    while (!rest.empty() && isSeparator(rest.front())) rest.remove_prefix(1);
    if (component.empty()) continue;
    if (!result.empty() && result.back() != '/') result += '/';
    std::string written = result + std::string(component);
    if (matching && !entryExists(written)) {
      if (std::optional<std::string> found = findIgnoringCase(result, component)) {
        written = result + *found;
      } else {
        matching = false;
      }
    }
    result = std::move(written);
  }
  if (!dosPath.empty() && isSeparator(dosPath.back()) && !result.empty() && result.back() != '/') result += '/';
  return result;
}

DirectoryNames::DirectoryNames(std::string_view dosDirectory) : hostDirectory_(hostPath(dosDirectory)) {
  if (!hostDirectory_.empty() && hostDirectory_.back() != '/') hostDirectory_ += '/';
  directory_ = ScopedFd(openRetrying(hostDirectory_.empty() ? "." : hostDirectory_, O_RDONLY | O_DIRECTORY));
  if (directory_.get() < 0) return;
  DirectoryStream dir(directory_.get());
  while (std::optional<std::string> entry = dir.next()) {
    auto [at, added] = byUpperCase_.try_emplace(upperCased(*entry), *entry);
    if (added) continue;
    caseTwins_.insert(at->second);
    caseTwins_.insert(*entry);
    if (*entry < at->second) at->second = std::move(*entry);
  }
}

const std::string* DirectoryNames::entryNamed(std::string_view name) const {
  auto found = byUpperCase_.find(upperCased(name));
  if (found == byUpperCase_.end()) return nullptr;
  if (found->second == name || caseTwins_.empty()) return &found->second;
  auto exact = caseTwins_.find(std::string(name));
  return exact != caseTwins_.end() ? &*exact : &found->second;
}

std::optional<std::string> DirectoryNames::hostPathOf(std::string_view name) const {
  const std::string* entry = entryNamed(name);
  if (entry == nullptr) return std::nullopt;
  return hostDirectory_ + *entry;
}

ResolvedPath DirectoryNames::resolve(std::string_view name) const {
  return {hostPathOf(name).value_or(hostDirectory_ + std::string(name))};
}

FileAt DirectoryNames::entryAt(std::string_view name) const {
  std::string host = hostDirectory_ + std::string(name);
  if (directory_.get() < 0) return FileAt(std::move(host));
  return FileAt(directory_.get(), std::move(host), hostDirectory_.size());
}

std::optional<FileAt> DirectoryNames::fileAt(std::string_view name) const {
  const std::string* entry = entryNamed(name);
  if (entry == nullptr) return std::nullopt;
  return entryAt(*entry);
}

FileAt DirectoryNames::fileAtOrNew(std::string_view name) const {
  const std::string* entry = entryNamed(name);
  return entryAt(entry != nullptr ? std::string_view(*entry) : name);
}

std::string directoryFromValue(const char* value) {
  if (value == nullptr || *value == '\0') return "\\";
  std::string directory = value;
  if (isSeparator(directory.back())) return directory;
  bool linuxStyle = directory.find('/') != std::string::npos && directory.find('\\') == std::string::npos;
  directory += linuxStyle ? '/' : '\\';
  return directory;
}

std::string directoryWithSeparator(std::string_view directory) {
  if (directory.empty() || isSeparator(directory.back()) || directory.back() == ':') return std::string(directory);
  return directoryFromValue(std::string(directory).c_str());
}

std::string directoryFromEnv(const char* variable) { return directoryFromValue(environmentValue(variable)); }

bool matchesDosWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  NameParts p = splitAtLastDot(pattern);
  NameParts n = splitAtLastDot(name);
  return partMatches(p.base, n.base) && partMatches(p.extension, n.extension);
}

bool fileExists(std::string_view dosPath) {
  std::size_t split = dosPath.find_last_of("\\/");
  if (split == std::string_view::npos && dosPath.size() >= 2 && dosPath[1] == ':') split = 1;
  std::string_view name = split == std::string_view::npos ? dosPath : dosPath.substr(split + 1);
  if (name.empty()) return false;
  if (name.find_first_of("*?") == std::string_view::npos) return isFile(hostPath(dosPath));

  std::string directory = split == std::string_view::npos ? std::string() : hostPath(dosPath.substr(0, split + 1));
  if (!directory.empty() && directory.back() != '/') directory += '/';
  DirectoryStream dir(directory);
  while (std::optional<std::string> entry = dir.next())
    if (matchesDosWildcard(name, *entry) && isFile(directory + *entry)) return true;
  return false;
}

bool directoryExists(std::string_view dosPath) {
  struct stat st {};
  const std::string host = hostPath(dosPath);
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string whyNoFile(std::string_view dosPath) {
  const std::string host = hostPath(dosPath);
  struct stat st {};
  if (::stat(host.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "it is a directory" : "it is no regular file";
  const int e = errno;
  if (errorCodeForPath(e, host) == err::kPathNotFound) return "its directory does not exist";
  if (e == ENOENT) return "there is no such file";
  return std::strerror(e);
}

bool isRelativePath(std::string_view dosPath) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  return dosPath.empty() || !separator(dosPath[0]);
}

}  // namespace kivot::files
