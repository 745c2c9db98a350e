// Text from the command line into CP437 fields: UTF-8 or CP437 bytes, control characters, widths.
#include <gtest/gtest.h>

#include "nodetool/node_text.h"

namespace kivot::nodetool {
namespace {

TEST(KivotnodeText, FieldsAreCp437BlankedAndCut) {
  struct Case {
    std::string_view argument;
    std::size_t width;
    std::string_view field;
  } cases[] = {
      {"Ann Smith", 35, "Ann Smith"},
      {"J\xC3\xB6rg M\xC3\xBCller", 35, "J\x94rg M\x81ller"},  // UTF-8 becomes CP437
      {"J\x94rg M\x81ller", 35, "J\x94rg M\x81ller"},          // CP437 bytes stay
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", 10, "\xC9\xCD\xBB"},
      {"Smile \xF0\x9F\x98\x80", 10, "Smile ?"},    // no CP437 form
      {"a\tb\x1b[2Jc\x7f", 20, "a b [2Jc "},        // control characters blanked
      {"\xE2\x98\xBA", 5, " "},                     // ☺ is CP437's code 1: a control code in a file
      {"\xC3\x84\xC3\x84\xC3\x84", 2, "\x8E\x8E"},  // cut in characters, not in UTF-8 bytes
      {"0123456789ABC", 10, "0123456789"},
      {"", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fieldText(c.argument, c.width), c.field) << c.argument;
}

}  // namespace
}  // namespace kivot::nodetool
