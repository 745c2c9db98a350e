#pragma once
// Replacing a file whole so that nobody ever sees a part of it and a failure costs nothing: the
// bytes go to a new temporary name in the same directory (created exclusively, never through a
// link), are synced to the disk, and the temporary file is then renamed over the old name; a name
// that is not there yet gets a file written with no name and then linked in whole, where the file
// system allows. Readers
// see the old file or the new one; a full disk, a failing write or sync leaves the old file exactly
// as it was and removes the temporary name. The rename replaces the name itself, so no link in it
// is ever written through; an old name that is not a regular file of its own (a link, a pipe, a
// directory, a hard link) is refused all the same (error 75, naming it) and left as it is.

#include <string>
#include <string_view>

namespace kivot::files {

// Whether the new bytes are synced to the disk before they take the name. A file that says how
// things stand this moment (what a caller is doing, who owns a node) need not be: a crash ends
// what it said, a reader takes an empty one for one that says nothing, and a sync would keep every
// caller who waits for the change waiting for the disk. Anything kept (a configuration) is synced.
enum class Durability { Synced, OfTheMoment };

// The new file keeps the old one's permission bits; a new name gets 0666 less the umask. A file
// this user may not write is error 70 as ever, though the directory would let it be renamed over.
void replaceFile(const std::string& hostPath, std::string_view bytes, Durability durability = Durability::Synced);

}  // namespace kivot::files
