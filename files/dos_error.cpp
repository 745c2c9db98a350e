#include "files/dos_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace kivot::files {

namespace {

struct CodeText {
  int code;
  const char* text;
};

constexpr CodeText kCodeTexts[] = {
    {err::kInvalidArgument, "Illegal function call"},
    {err::kOverflow, "Overflow"},
    {err::kOutOfMemory, "Out of memory"},
    {err::kBadFileNumber, "Bad file name or number"},
    {err::kFileNotFound, "File not found"},
    {err::kBadFileMode, "Bad file mode"},
    {err::kDeviceIo, "Device I/O error"},
    {err::kDiskFull, "Disk full"},
    {err::kPastEnd, "Input past end of file"},
    {err::kBadRecordNumber, "Bad record number"},
    {err::kBadFileName, "Bad file name"},
    {err::kTooManyFiles, "Too many files"},
    {err::kPermissionDenied, "Permission denied"},
    {err::kPathFileAccess, "Path/File access error"},
    {err::kPathNotFound, "Path not found"},
};

// The directory part of a host path, as open() would look it up.
std::string parentOf(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

bool isDirectory(const std::string& hostPath) {
  struct stat st {};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int errorCodeFromErrno(int errnum, bool directoryExists) {
  switch (errnum) {
    case ENOENT:
    case ENOTDIR:
      return directoryExists ? err::kFileNotFound : err::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return err::kDiskFull;
    case EIO:
      return err::kDeviceIo;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    case ENAMETOOLONG:
      return err::kBadFileName;
    default:
      return err::kPathFileAccess;
  }
}

std::string errorText(int code) {
  for (const CodeText& entry : kCodeTexts)
    if (entry.code == code) return entry.text;
  return "Error " + std::to_string(code);
}

int errorCodeForPath(int errnum, const std::string& hostPath) {
  bool directoryExists = (errnum == ENOENT || errnum == ENOTDIR) && isDirectory(parentOf(hostPath));
  return errorCodeFromErrno(errnum, directoryExists);
}

void throwFileError(int errnum, const std::string& hostPath, const char* action) {
  int code = errorCodeForPath(errnum, hostPath);
  throw DosError(code, errorText(code) + ": " + action + " " + hostPath + ": " + std::strerror(errnum));
}

void throwDosError(int code, const std::string& hostPath, const char* action) {
  throw DosError(code, errorText(code) + ": " + action + " " + hostPath);
}

TrappedError trappedError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DosError& e) {
    return {e.code(), e.what()};
  } catch (const std::bad_alloc&) {
    return {err::kOutOfMemory, "out of memory"};
  } catch (const std::exception& e) {
    return {err::kInvalidArgument, e.what()};
  }
}

}  // namespace kivot::files
