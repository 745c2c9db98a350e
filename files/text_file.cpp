#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/host_io.h"
#include "files/replace_file.h"

namespace kivot::files {

namespace {

constexpr char kCtrlZ = 0x1A;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string resolved(std::string_view dosPath, const char* action) {
  std::string host = hostPath(dosPath);
  if (host.empty()) throwDosError(err::kBadFileName, host, action);
  return host;
}

const std::string& resolved(const ResolvedPath& path, const char* action) {
  if (path.host.empty()) throwDosError(err::kBadFileName, path.host, action);
  return path.host;
}

std::string lineBytes(std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  return bytes;
}

}  // namespace

std::optional<TextReader> TextReader::load(const FileAt& file, bool absentIsEmpty, Links links) {
  const std::string& host = file.hostPath();
  OpenedName opened = openName(file, O_RDONLY, links);
  switch (opened.kind) {
    case NameKind::Absent:
      if (absentIsEmpty && errorCodeForPath(opened.errnum, host) == err::kFileNotFound) return std::nullopt;
      throwFileError(opened.errnum, host, "open");
    case NameKind::NotRegular:
      // Another user's name in a shared directory costs only what that file would have said.
      if (absentIsEmpty) return std::nullopt;
      throwRefusedName(host, "open", opened.what);
    case NameKind::Regular:
      break;
  }
  std::string data = readToEnd(opened.fd.get(), host, opened.status.st_size);
  opened.fd.close(host);
  return fromBytes(std::move(data), host);
}

TextReader::TextReader(std::string_view dosPath, Links links)
    : TextReader(std::move(*load(FileAt(resolved(dosPath, "open")), false, links))) {}

std::optional<TextReader> TextReader::openIfPresent(std::string_view dosPath) {
  return openIfPresent(FileAt(resolved(dosPath, "open")));
}

std::optional<TextReader> TextReader::openIfPresent(const ResolvedPath& path) {
  return openIfPresent(FileAt(resolved(path, "open")));
}

std::optional<TextReader> TextReader::openIfPresent(const FileAt& file) { return load(file, true, Links::Refuse); }

TextReader TextReader::fromBytes(std::string bytes, std::string name) {
  TextReader reader;
  reader.data_ = std::move(bytes);
  reader.textEnd_ = std::min(reader.data_.find(kCtrlZ), reader.data_.size());
  reader.hostPath_ = std::move(name);
  return reader;
}

bool TextReader::atEnd() const { return pos_ >= textEnd_; }

bool TextReader::atLineEnd() const { return !atEnd() && isLineEnd(data_[pos_]); }

void TextReader::skipLineEnd() {
  if (atEnd()) return;
  bool cr = data_[pos_] == '\r';
  ++pos_;
  if (cr && !atEnd() && data_[pos_] == '\n') ++pos_;
}

void TextReader::throwPastEnd() const { throwDosError(err::kPastEnd, hostPath_, "read"); }

std::string TextReader::readLine() {
  if (atEnd()) throwPastEnd();
  std::size_t start = pos_;
  while (!atEnd() && !atLineEnd()) ++pos_;
  std::string line = data_.substr(start, pos_ - start);
  skipLineEnd();
  return line;
}

std::string TextReader::readField() {
  while (!atEnd() && (isBlank(data_[pos_]) || isLineEnd(data_[pos_]))) ++pos_;
  if (atEnd()) throwPastEnd();
  std::string value;
  if (data_[pos_] == '"') {
    std::size_t start = ++pos_;
    while (!atEnd() && data_[pos_] != '"') ++pos_;
    value = data_.substr(start, pos_ - start);
    if (!atEnd()) ++pos_;
    while (!atEnd() && data_[pos_] != ',' && !atLineEnd()) ++pos_;
  } else {
    std::size_t start = pos_;
    while (!atEnd() && data_[pos_] != ',' && !atLineEnd()) ++pos_;
    value = data_.substr(start, pos_ - start);
  }
  if (!atEnd() && data_[pos_] == ',') {
    ++pos_;
  } else {
    skipLineEnd();
  }
  return value;
}

std::string TextReader::readBytes(std::size_t count) {
  if (data_.size() - pos_ < count) throwPastEnd();
  std::string bytes = data_.substr(pos_, count);
  pos_ += count;
  return bytes;
}

bool namePresent(std::string_view dosPath) {
  std::string host = resolved(dosPath, "look for");
  struct stat st {};
  if (::lstat(host.c_str(), &st) == 0) return true;
  int errnum = errno;
  if (errorCodeForPath(errnum, host) == err::kFileNotFound) return false;
  throwFileError(errnum, host, "look for");
}

std::optional<FileStart> readStartIfPresent(const FileAt& file, std::size_t limit) {
  const std::string& host = file.hostPath();
  OpenedName opened = openName(file, O_RDONLY);
  switch (opened.kind) {
    case NameKind::Absent:
      if (errorCodeForPath(opened.errnum, host) == err::kFileNotFound) return std::nullopt;
      throwFileError(opened.errnum, host, "open");
    case NameKind::NotRegular:
      return std::nullopt;
    case NameKind::Regular:
      break;
  }
  FileStart start;
  start.owner = opened.status.st_uid;
  // One byte past the limit tells whether the file ends within it.
  start.bytes.resize(limit + 1);
  start.bytes.resize(readAt(opened.fd.get(), reinterpret_cast<std::uint8_t*>(start.bytes.data()), limit + 1, 0, host,
                            opened.status.st_size));
  start.whole = start.bytes.size() <= limit;
  if (!start.whole) start.bytes.resize(limit);
  opened.fd.close(host);
  return start;
}

namespace {

std::optional<std::string> firstLineOf(std::optional<TextReader> reader) {
  if (!reader) return std::nullopt;
  return reader->readLine();
}

}  // namespace

std::optional<std::string> readFirstLineIfPresent(std::string_view dosPath) {
  return firstLineOf(TextReader::openIfPresent(dosPath));
}

std::optional<std::string> readFirstLineIfPresent(const ResolvedPath& path) {
  return firstLineOf(TextReader::openIfPresent(path));
}

std::optional<std::string> readFirstLineIfPresent(const FileAt& file) {
  return firstLineOf(TextReader::openIfPresent(file));
}

void writeLineFile(std::string_view dosPath, std::string_view line) {
  replaceFile(resolved(dosPath, "open"), lineBytes(line), Durability::OfTheMoment);
}

void writeLineFile(const ResolvedPath& path, std::string_view line) {
  replaceFile(resolved(path, "open"), lineBytes(line), Durability::OfTheMoment);
}

void writeWholeFile(std::string_view dosPath, std::string_view bytes) { replaceFile(resolved(dosPath, "open"), bytes); }

void appendToFile(std::string_view dosPath, std::string_view bytes) {
  std::string host = resolved(dosPath, "open");
  ScopedFd fd = openRegular(host, O_WRONLY | O_CREAT | O_APPEND, "open");
  writeAt(fd.get(), bytes.data(), bytes.size(), kAtPosition, host);
  fd.close(host);
}

void deleteFile(std::string_view dosPath) { deleteFile(ResolvedPath{resolved(dosPath, "delete")}); }

void deleteFile(const ResolvedPath& path) {
  const std::string& host = resolved(path, "delete");
  if (::unlink(host.c_str()) != 0) throwFileError(errno, host, "delete");
}

bool deleteIfPresent(std::string_view dosPath) {
  std::string host = resolved(dosPath, "delete");
  if (::unlink(host.c_str()) == 0) return true;
  int errnum = errno;
  if (errorCodeForPath(errnum, host) == err::kFileNotFound) return false;
  throwFileError(errnum, host, "delete");
}

}  // namespace kivot::files
