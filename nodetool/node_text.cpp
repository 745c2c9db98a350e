#include "nodetool/node_text.h"

#include "formats/cp437.h"
#include "formats/utf8.h"
#include "online/text_rules.h"

namespace kivot::nodetool {

std::string fieldText(std::string_view argument, std::size_t width) {
  std::string cp437 = isValidUtf8(argument) ? utf8ToCp437(argument) : std::string(argument);
  std::string text = online::blankControls(cp437);
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace kivot::nodetool
