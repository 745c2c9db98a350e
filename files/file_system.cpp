#include "files/file_system.h"

#include <fcntl.h>
#include <sys/vfs.h>

#include "files/dos_path.h"
#include "files/host_io.h"

namespace kivot::files {

namespace {

struct KnownFileSystem {
  std::int64_t magic;
  FileSystemKind kind;
  std::string_view name;
};

// The magic numbers of <linux/magic.h> and of the file systems' own sources.
constexpr KnownFileSystem kKnown[] = {
    {0xEF53, FileSystemKind::Local, "ext4"},        {0x58465342, FileSystemKind::Local, "xfs"},
    {0x9123683E, FileSystemKind::Local, "btrfs"},   {0x01021994, FileSystemKind::Local, "tmpfs"},
    {0x794C7630, FileSystemKind::Local, "overlay"}, {0x2FC12FC1, FileSystemKind::Local, "zfs"},
    {0xF2F52010, FileSystemKind::Local, "f2fs"},    {0x4D44, FileSystemKind::Local, "vfat"},
    {0x2011BAB0, FileSystemKind::Local, "exfat"},   {0x6969, FileSystemKind::Nfs, "nfs"},
    {0x517B, FileSystemKind::Smb, "smb"},           {0xFF534D42, FileSystemKind::Smb, "cifs"},
    {0xFE534D42, FileSystemKind::Smb, "smb2"},      {0x65735546, FileSystemKind::Fuse, "fuse"},
    {0x01021997, FileSystemKind::Network, "9p"},    {0x5346414F, FileSystemKind::Network, "afs"},
    {0x6B414653, FileSystemKind::Network, "afs"},   {0x73757245, FileSystemKind::Network, "coda"},
    {0x00C36400, FileSystemKind::Network, "ceph"},  {0x01161970, FileSystemKind::Network, "gfs2"},
    {0x7461636F, FileSystemKind::Network, "ocfs2"}, {0x0BD00BD0, FileSystemKind::Network, "lustre"},
    {0x47504653, FileSystemKind::Network, "gpfs"},  {0x564C, FileSystemKind::Network, "ncp"},
};

std::string hexName(std::int64_t magic) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  auto value = static_cast<std::uint64_t>(magic) & 0xFFFFFFFFu;
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + digits;
}

}  // namespace

FileSystem fileSystemOfMagic(std::int64_t magic) {
  // f_type is a signed long on some machines: the magic is its low 32 bits.
  const std::int64_t low = magic & 0xFFFFFFFF;
  for (const KnownFileSystem& known : kKnown)
    if (known.magic == low) return {known.kind, std::string(known.name)};
  // Every file system that shares files between machines is named above; what is not is a disk
  // of this machine, where the rules of one machine hold.
  return {FileSystemKind::Local, hexName(low)};
}

std::optional<FileSystem> fileSystemOf(std::string_view dosDirectory) {
  std::string host = hostPath(dosDirectory);
  ScopedFd fd(openRetrying(host.empty() ? "." : host, O_PATH | O_DIRECTORY));
  if (fd.get() < 0) return std::nullopt;
  struct statfs facts {};
  if (::fstatfs(fd.get(), &facts) != 0) return std::nullopt;
  return fileSystemOfMagic(static_cast<std::int64_t>(facts.f_type));
}

}  // namespace kivot::files
