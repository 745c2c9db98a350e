#pragma once
// Moving a name that is no regular file (a link, a pipe, a directory another user put there) out
// of the way of the names a protocol needs, without ever running out of names and without letting
// them pile up: the name is renamed to <prefix><k>, k the lowest number free there, and of the
// names <prefix><k> only the `keep` newest stay. Older ones are removed where that loses nothing:
// links, pipes, sockets, devices and empty directories go; a regular file (a message somebody put
// there by hand) or a directory with something in it stays. So no count of names planted under
// the prefix stops the protocol.

#include <optional>
#include <string>
#include <string_view>

namespace kivot::files {

// The new name, or empty when `dosPath` was no longer there. Other failures throw DosError.
std::optional<std::string> setAside(std::string_view dosPath, std::string_view dosPrefix, int keep);

}  // namespace kivot::files
