#pragma once
// Which file system a shared directory is on, asked once of the kernel (fstatfs): a BBS whose
// nodes run on several machines shares its directories over NFS, SMB or a FUSE file system such
// as sshfs, and there the rules that hold on one machine do not: a lease is granted while a
// writer on another machine holds the file, inotify hears only this machine's changes, and the
// kernel may keep a name or its attributes after another machine changed them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivot::files {

enum class FileSystemKind {
  Local,    // a disk of this machine (ext4, xfs, btrfs, tmpfs, overlay, ...)
  Nfs,      // NFS, any version
  Smb,      // SMB or CIFS (Samba, Windows shares)
  Fuse,     // a FUSE file system: sshfs, or one whose files may live elsewhere
  Network,  // another file system shared between machines (9p, AFS, Ceph, GFS2, Lustre, ...)
};

struct FileSystem {
  FileSystemKind kind = FileSystemKind::Local;
  std::string name;  // "ext4", "nfs", "smb", "fuse", "9p", ... as the log shows it
  bool shared() const { return kind != FileSystemKind::Local; }
};

// The file system of the magic number fstatfs gives (f_type).
FileSystem fileSystemOfMagic(std::int64_t magic);

// The file system of a directory given as a DOS-style path; nothing when it cannot be opened.
std::optional<FileSystem> fileSystemOf(std::string_view dosDirectory);

}  // namespace kivot::files
