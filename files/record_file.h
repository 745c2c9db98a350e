#pragma once
// Random-access files of fixed-length records, as DOS opened them shared (deny-none): records count
// from 1, the part of a record past the end of the file reads as zero bytes, record 0 or below is
// error 63. Opening creates a missing file. No locks are taken; the file is closed by the
// destructor, and callers keep it open only for one step.
//
// A file this user may read but not write (a read-only file, a file of another user) is opened
// for reading: its records read as usual and a write is error 70. The name is opened by the rule
// of shared_open.h: a link, a pipe, a directory or a hard link there is refused (error 75).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/shared_open.h"

namespace kivot::files {

class RecordFile {
 public:
  enum class Open {
    Create,    // a missing file is created, empty
    Existing,  // a missing file is error 53 (76 without its directory); nothing is created
  };

  RecordFile(std::string_view dosPath, std::size_t recordLength, Open open = Open::Create);
  // The file where `file` says (a name in a directory held open: shared_open.h).
  RecordFile(const FileAt& file, std::size_t recordLength, Open open = Open::Create);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  std::vector<std::uint8_t> read(long record);
  // Records first to first + count - 1 in one read, one after another (count * recordLength bytes).
  std::vector<std::uint8_t> read(long first, long count);
  void write(long record, std::span<const std::uint8_t> bytes);  // bytes.size() == recordLength
  void close();
  // How many records the file holds now, a last partial record counted.
  long recordCount();

  std::size_t recordLength() const { return length_; }
  const std::string& path() const { return hostPath_; }

 private:
  int fd_ = -1;
  bool readOnly_ = false;
  std::size_t length_;
  std::string hostPath_;
};

}  // namespace kivot::files
