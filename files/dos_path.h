#pragma once
// DOS-style path strings on Linux. The programs build paths as DOS would ("C:\RA\USERON.BBS"), show
// them that way, and resolve them here just before the host is asked:
//  - "\" and "/" both separate components;
//  - a leading drive "X:" maps to the directory in KIVOT_DRIVE_X; when that is unset the drive is
//    dropped (the path then starts at the root);
//  - a component that does not exist as written is matched case-insensitively in its directory;
//  - a name that matches nothing (a file about to be created) keeps the spelling as written.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "files/host_io.h"
#include "files/shared_open.h"

namespace kivot::files {

std::string hostPath(std::string_view dosPath);

// A path resolved for the host once, for a file used several times in a row: the functions that
// take one ask nothing more about its name, so a file that is not there (about to be created, just
// removed) costs no search of its directory each time.
struct ResolvedPath {
  std::string host;
};
inline ResolvedPath resolvePath(std::string_view dosPath) { return {hostPath(dosPath)}; }

// The names in one directory, listed once, for many look-ups by the rule of hostPath: a name as
// written, else the entry that equals it ignoring case (of several, the first in byte order). A
// program that reads a file of every node (kivotnode's list) so asks the host once, not once a
// name; a name that is not there costs nothing. The directory stays open while this lives, and
// its files are opened from it (fileAt), so that no open walks the path to it again.
class DirectoryNames {
 public:
  // dosDirectory: a DOS-style path of the directory. One that cannot be listed holds no names.
  explicit DirectoryNames(std::string_view dosDirectory);
  // The host path of the entry that `name` names, or empty when there is none.
  std::optional<std::string> hostPathOf(std::string_view name) const;
  // As hostPathOf, but a name that is not listed keeps the spelling as written, for a file to be
  // created there.
  ResolvedPath resolve(std::string_view name) const;
  // The entry that `name` names, to be opened from the directory held open (it borrows the
  // descriptor: used while this lives), or none when there is none.
  std::optional<FileAt> fileAt(std::string_view name) const;
  // As fileAt, but a name that is not listed is opened as written, for a file to be created there
  // (by its host path when the directory could not be opened, which then says why).
  FileAt fileAtOrNew(std::string_view name) const;

 private:
  // The entry listed under `name` (as written, else ignoring case), or none.
  const std::string* entryNamed(std::string_view name) const;
  FileAt entryAt(std::string_view entry) const;

  // With its "/", or empty for the working directory.
  std::string hostDirectory_;
  // Open for reading; closed when it could not be listed.
  ScopedFd directory_;
  // Each name's upper case to the first name of it in byte order.
  std::unordered_map<std::string, std::string> byUpperCase_;
  // Every name that shares its upper case with another (rare), so that each of them is found as
  // written.
  std::unordered_set<std::string> caseTwins_;
};

// The directory rule shared by the three programs: the variable's value with a separator appended
// unless it already ends with "\" or "/"; "/" when the value holds "/" and no "\", otherwise "\";
// an unset or empty value gives "\".
std::string directoryFromValue(const char* value);
std::string directoryFromEnv(const char* variable);
// A directory written without its final separator gets one by the rule above, so that names put
// behind it land inside it; empty and a bare drive ("C:") stay as they are.
std::string directoryWithSeparator(std::string_view directory);

// False for a path that names the same place from every working directory: one starting at a root
// ("/srv", "\RA") or at a drive's root ("C:\RA"). Empty, "SEM/" and "C:SEM" are relative: a
// door would look for them from the directory it was started in.
bool isRelativePath(std::string_view dosPath);

// True for an existing file that is not a directory; "*" and "?" in the last component match as
// in DOS, case-insensitively. Every failure (empty name, missing directory, no access) is false.
bool fileExists(std::string_view dosPath);
// True for an existing directory (a DOS-style path, its trailing separator or none); every failure
// is false.
bool directoryExists(std::string_view dosPath);
// Why fileExists is false for a name without "*" or "?", for the SysOp: "there is no such file",
// "its directory does not exist", "it is a directory", "it is no regular file", or what the host
// said ("Permission denied").
std::string whyNoFile(std::string_view dosPath);

// The DOS match of one name against a pattern with "*" and "?", ignoring case: name and pattern
// split at their last dot into base and extension, each part matched on its own; "*" matches the
// rest of its part (what follows it there is ignored), "?" one character or nothing at the end of
// its part. "*.*" matches every name, "*" only names without an extension, as DOS had it.
bool matchesDosWildcard(std::string_view pattern, std::string_view name);

}  // namespace kivot::files
