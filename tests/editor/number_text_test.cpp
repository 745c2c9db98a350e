#include "editor/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kivot::editor {
namespace {

struct NumberCase {
  std::string text;
  double leading;
  bool unsignedNumber;
  int recordByte;
};

TEST(NumberText, ReadCheckAndRound) {
  const NumberCase cases[] = {
      {"2", 2, true, 2},          {"255", 255, true, 255},   {"2.6", 2.6, true, 3},
      {"2.5", 2.5, true, 2},      {"3.5", 3.5, true, 4},     {".5", 0.5, true, 0},
      {"1.", 1, true, 1},         {" 12 ", 12, true, 12},    {"007", 7, true, 7},
      {"", 0, false, 0},          {"abc", 0, false, 0},      {".", 0, false, 0},
      {"-1", -1, false, 0},       {"-0", 0, false, 0},       {"+4", 4, true, 4},
      {"12a", 12, false, 12},     {"1 2", 1, false, 1},      {"999", 999, true, 255},
      {"1e2", 1, false, 1},
  };
  for (const NumberCase& c : cases) {
    EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.leading) << '"' << c.text << '"';
    EXPECT_EQ(isUnsignedNumber(c.text), c.unsignedNumber) << '"' << c.text << '"';
    EXPECT_EQ(recordByteFromText(c.text), c.recordByte) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kivot::editor
