#pragma once
// Text files as the programs read and write them: small files opened, used in one step and
// closed. Lines end at CR (an LF right after it is skipped) or at a lone LF; Ctrl-Z ends the file;
// reading past the end is error 62.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/dos_path.h"
#include "files/shared_open.h"

namespace kivot::files {

class TextReader {
 public:
  // Reads the whole file and closes it. Throws DosError (53, 76, 70, ...) when the file cannot be
  // opened or read, and 75 when the name is not a regular file (shared_open.h); `links` Follow
  // only for a file the user named on a command line.
  explicit TextReader(std::string_view dosPath, Links links = Links::Refuse);
  // Empty when the file does not exist (error 53) and when the name is not a regular file (a
  // link, a pipe, a directory or a device planted there reads as no file); other failures throw.
  static std::optional<TextReader> openIfPresent(std::string_view dosPath);
  static std::optional<TextReader> openIfPresent(const ResolvedPath& path);
  static std::optional<TextReader> openIfPresent(const FileAt& file);
  // A reader over bytes already in memory; `name` stands in for the path in messages.
  static TextReader fromBytes(std::string bytes, std::string name = {});

  // True when no text is left (at the end of the file or at its first Ctrl-Z).
  bool atEnd() const;
  std::string readLine();  // throws 62 at the end
  // One value of a comma-separated line file: blanks and line ends in front are skipped; a value
  // that starts with a double quote runs to the next double quote (what follows it up to the next
  // comma or line end is dropped), any other to the next comma or line end. Throws 62 when no
  // value is left.
  std::string readField();
  // The next `count` bytes as they are in the file (a Ctrl-Z among them included), from the
  // start when nothing was read yet; throws 62 when fewer are left.
  std::string readBytes(std::size_t count);

  // The whole file as read, a Ctrl-Z and what follows it included.
  const std::string& bytes() const { return data_; }
  const std::string& path() const { return hostPath_; }

 private:
  TextReader() = default;
  static std::optional<TextReader> load(const FileAt& file, bool absentIsEmpty, Links links);
  bool atLineEnd() const;
  void skipLineEnd();
  [[noreturn]] void throwPastEnd() const;

  std::string data_;         // the whole file
  std::size_t textEnd_ = 0;  // the first Ctrl-Z, or the size
  std::size_t pos_ = 0;
  std::string hostPath_;
};

// Whether anything is under the name, a regular file or not (a link, a pipe, a directory): for a
// file whose absence has a fallback but whose unfit name must be refused, not passed over. A
// missing directory throws 76.
bool namePresent(std::string_view dosPath);

// The beginning of a small file that a stranger may have put there, read through the rule of
// shared_open.h: at most `limit` bytes, so that memory and time stay the same whatever its size
// (a sparse file of gigabytes costs its planter nothing), and who owns it, for the reader that
// believes only some users. Empty when it is absent or no regular file of its own, as
// TextReader::openIfPresent; other failures throw.
struct FileStart {
  std::string bytes;   // the first `limit` bytes, or the whole file
  bool whole = false;  // the file ends within them
  uid_t owner = 0;
};
std::optional<FileStart> readStartIfPresent(const FileAt& file, std::size_t limit);

// The first line of a file; empty optional when it does not exist; throws 62 for an empty file.
std::optional<std::string> readFirstLineIfPresent(std::string_view dosPath);
std::optional<std::string> readFirstLineIfPresent(const ResolvedPath& path);
std::optional<std::string> readFirstLineIfPresent(const FileAt& file);

// Replaces the file (or creates it) with `line` followed by CR LF, atomically (replace_file.h).
// A line file says how things stand this moment (a node's activity, its owner): it is not
// synced to the disk (Durability::OfTheMoment).
void writeLineFile(std::string_view dosPath, std::string_view line);
void writeLineFile(const ResolvedPath& path, std::string_view line);
// Replaces the file (or creates it) with the bytes as they are, atomically (replace_file.h).
void writeWholeFile(std::string_view dosPath, std::string_view bytes);
// Appends the bytes with one write (O_APPEND), creating the file; a write the disk cannot take is
// error 61. The name must be a regular file of its own or absent (shared_open.h): anything else
// is refused (error 75) and nothing is written. The way for any file that several programs add
// to, one event at a time (online messages, a log).
void appendToFile(std::string_view dosPath, std::string_view bytes);
void deleteFile(std::string_view dosPath);
void deleteFile(const ResolvedPath& path);
// As deleteFile, but a file that is not there is no error: false then.
bool deleteIfPresent(std::string_view dosPath);

}  // namespace kivot::files
