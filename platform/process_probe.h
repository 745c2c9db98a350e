#pragma once
// Whether a process that a node record names as its owner still runs. A number alone is not
// enough: Linux hands a freed process number out again, so the owner is also known by the moment
// it started (field 22 of /proc/<pid>/stat, clock ticks since boot).

#include <cstdint>
#include <optional>
#include <string>

namespace kivot {

// When process `pid` started, in clock ticks since boot; nothing when it is not there (or /proc
// cannot tell).
std::optional<std::uint64_t> processStartTicks(long pid);

// True when the process has ended: kill(pid, 0) finds no such process, it is a zombie, or the
// process of that number started at another moment than `startTicks` (0: not compared). A process
// of another user still runs (kill answers EPERM).
bool processGone(long pid, std::uint64_t startTicks);

// This machine's host name, which names the machine a process number belongs to where the nodes
// of a BBS run on several machines; empty when it has none.
std::string machineName();

}  // namespace kivot
