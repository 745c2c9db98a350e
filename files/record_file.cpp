#include "files/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <stdexcept>

#include "files/dos_error.h"
#include "files/dos_path.h"
#include "files/host_io.h"
#include "files/shared_open.h"

namespace kivot::files {

namespace {

// Where record `record` (1 or more) starts; empty when that lies beyond any file the host can hold.
std::optional<off_t> offsetOf(long record, std::size_t length) {
  auto index = static_cast<unsigned long long>(record - 1);
  if (index > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()) / length - 1) return std::nullopt;
  return static_cast<off_t>(index * length);
}

}  // namespace

RecordFile::RecordFile(std::string_view dosPath, std::size_t recordLength, Open open)
    : RecordFile(FileAt(hostPath(dosPath)), recordLength, open) {}

RecordFile::RecordFile(const FileAt& file, std::size_t recordLength, Open open)
    : length_(recordLength), hostPath_(file.hostPath()) {
  if (recordLength == 0) throw std::invalid_argument("record length 0");
  if (hostPath_.empty()) throwDosError(err::kBadFileName, hostPath_, "open");
  try {
    fd_ = openRegular(file, O_RDWR | (open == Open::Create ? O_CREAT : 0), "open").release();
  } catch (const DosError& refused) {
    if (refused.code() != err::kPermissionDenied) throw;
    std::optional<OpenedName> reading;
    try {
      reading = openName(file, O_RDONLY);
    } catch (const DosError&) {
    }
    // The first failure tells the real story: a missing file in a directory we may not write to
    // is "permission denied", not "file not found".
    if (!reading || reading->kind != NameKind::Regular) throw;
    fd_ = reading->fd.release();
    readOnly_ = true;
  }
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::uint8_t> RecordFile::read(long record) { return read(record, 1); }

std::vector<std::uint8_t> RecordFile::read(long first, long count) {
  if (first < 1) throwDosError(err::kBadRecordNumber, hostPath_, "read");
  if (fd_ < 0) throwDosError(err::kBadFileNumber, hostPath_, "read");
  if (count < 0 || static_cast<unsigned long>(count) > std::numeric_limits<std::size_t>::max() / length_)
    throw std::invalid_argument("record count out of range");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * length_, 0);
  std::optional<off_t> offset = offsetOf(first, length_);
  if (!offset) return bytes;
  // What lies past the largest offset the host can hold is past the end of any file: zeros.
  const auto room = static_cast<unsigned long long>(std::numeric_limits<off_t>::max() - *offset);
  readAt(fd_, bytes.data(), static_cast<std::size_t>(std::min<unsigned long long>(bytes.size(), room)), *offset,
         hostPath_);
  return bytes;
}

void RecordFile::write(long record, std::span<const std::uint8_t> bytes) {
  if (bytes.size() != length_) throw std::invalid_argument("record of the wrong length");
  if (record < 1) throwDosError(err::kBadRecordNumber, hostPath_, "write");
  if (fd_ < 0) throwDosError(err::kBadFileNumber, hostPath_, "write");
  if (readOnly_) throwDosError(err::kPermissionDenied, hostPath_, "write");
  std::optional<off_t> offset = offsetOf(record, length_);
  if (!offset) throwDosError(err::kBadRecordNumber, hostPath_, "write");
  writeAt(fd_, bytes.data(), length_, *offset, hostPath_);
}

long RecordFile::recordCount() {
  if (fd_ < 0) throwDosError(err::kBadFileNumber, hostPath_, "size");
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throwFileError(errno, hostPath_, "size");
  auto size = static_cast<unsigned long long>(st.st_size);
  unsigned long long count = size / length_ + (size % length_ != 0 ? 1 : 0);
  return count > static_cast<unsigned long long>(std::numeric_limits<long>::max()) ? std::numeric_limits<long>::max()
                                                                                   : static_cast<long>(count);
}

void RecordFile::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  closeChecked(fd, hostPath_);
}

}  // namespace kivot::files
