#pragma once
// File and text operations fail by throwing a DosError that carries the numeric error code the
// programs test and report (53 file not found, 62 input past end of file, ...).

#include <exception>
#include <stdexcept>
#include <string>

namespace kivot::files {

namespace err {
inline constexpr int kInvalidArgument = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

class DosError : public std::runtime_error {
 public:
  // what: a short description naming the file, for messages to the SysOp.
  DosError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Maps an errno to an error code. ENOENT and ENOTDIR become 53 when the directory that should hold
// the file exists and 76 when it does not (directoryExists tells which).
int errorCodeFromErrno(int errnum, bool directoryExists);
// The same for a failed operation on hostPath, looking up whether its directory exists.
int errorCodeForPath(int errnum, const std::string& hostPath);

// The message for a code as the SysOp reads it ("File not found", "Path not found", ...).
std::string errorText(int code);

// What a program's one error trap reports for the exception that reached it.
struct TrappedError {
  int code = 0;
  std::string detail;  // what failed, naming the file, for the note to the SysOp
};

// The error code of the exception in flight, the same in every program: a file error's own code;
// 7 for memory; 5 (an invalid argument to a text or number operation) for any other exception,
// which is a text or number operation refusing its argument (std::out_of_range,
// std::invalid_argument, std::length_error).
TrappedError trappedError(const std::exception_ptr& error);

// Throws the DosError for errno after an operation on hostPath failed; `action` goes into the text
// ("open", "read", ...). The text reads like "Path not found: open /bbs/ra/USERON.BBS: No such
// file or directory".
[[noreturn]] void throwFileError(int errnum, const std::string& hostPath, const char* action);
// Throws a DosError that no errno stands for (62 past the end, 63 bad record number, ...).
[[noreturn]] void throwDosError(int code, const std::string& hostPath, const char* action);

}  // namespace kivot::files
