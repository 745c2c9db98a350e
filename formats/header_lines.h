#pragma once
// HEADER.ANS in the door's directory (KIVOT): the lines the listing sends above its entries, each
// as a line of its own (CR LF behind it), at most kMaxHeaderLines of them. The door sends them to
// the caller, kivotweb draws them on the web page, kivotcfg --header writes the file.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kivot {

inline constexpr std::string_view kHeaderFile = "HEADER.ANS";
inline constexpr std::size_t kMaxHeaderLines = 100;  // the lines past it are never sent

// The file's lines (CP437, without their line ends), at most kMaxHeaderLines. At least one line
// is read, so an empty file is error 62 as a missing one is 53 (files::DosError).
std::vector<std::string> readHeaderLines(std::string_view dosPath);

}  // namespace kivot
