#pragma once
// Text from kivotnode's command line as the files hold it. A BBS hands on what it has: UTF-8 from
// the Linux BBSes, CP437 bytes from one that still keeps its users in the PC's character set.

#include <cstddef>
#include <string>
#include <string_view>

namespace kivot::nodetool {

// The text as a field stores it: valid UTF-8 turned into CP437 ('?' for a character the code page
// lacks), any other text taken as CP437 bytes as they are; control characters blanked; cut to
// `width` characters.
std::string fieldText(std::string_view argument, std::size_t width);

}  // namespace kivot::nodetool
