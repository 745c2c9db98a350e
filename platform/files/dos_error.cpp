#include "platform/files/dos_error.h"

#include <cerrno>
#include <cstring>

namespace kivot::files {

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

}  // namespace kivot::files
