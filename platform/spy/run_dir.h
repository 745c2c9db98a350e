#pragma once
// The run directory where every running door listens for kivotspy: one Unix-domain socket per
// node, node<N>.sock. KIVOT_RUN names it; otherwise /run/kivot for root, $XDG_RUNTIME_DIR/kivot
// for everyone else, and /tmp/kivot-<uid> where XDG_RUNTIME_DIR is unset. A door creates it
// (mode 0700, 0710 with the spy group) and refuses it, to run unwatchable, when it is a link, not
// a directory, not owned by the door's user, or writable by anyone else: whoever could write there
// could put a socket of their own in a door's place.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace kivot::spy {

// The directory from the values of KIVOT_RUN and XDG_RUNTIME_DIR (empty: unset).
std::string runDirectory(std::string_view kivotRun, std::string_view xdgRuntimeDir, uid_t uid);

// node<N>.sock in the directory.
std::string nodeSocketPath(const std::string& directory, int node);
// The node of a socket's file name, or nothing when the name is not a node socket's.
std::optional<int> nodeOfSocketName(std::string_view name);

// Creates the directory when missing (the last component only) and checks it; why it may not be
// used, or nothing. group: the spy group, which may pass through the directory.
std::optional<std::string> prepareRunDirectory(const std::string& directory, uid_t uid, std::optional<gid_t> group);

// Why an existing directory may not be trusted, or nothing. owner: the user it must belong to
// (kivotspy, which may watch the doors of another user, passes none: it only refuses a link, a
// file, and a directory that others may write to).
std::optional<std::string> runDirectoryProblem(const std::string& directory, std::optional<uid_t> owner);

}  // namespace kivot::spy
