// The error trap's table and the error report's print zones.
#include <gtest/gtest.h>

#include "door/checkpoints.h"
#include "door/error_trap.h"
#include "door/sysop_console.h"

namespace kivot::door {
namespace {

TEST(ErrorTrap, MissingConfigAndHeaderEndTheCallEverythingElseIsReported) {
  struct Case {
    int code;
    int checkpoint;
    TrapAction action;
  } cases[] = {
      {53, 10, TrapAction::MissingConfig}, {53, 30, TrapAction::MissingHeader}, {76, 10, TrapAction::Report},
      {62, 30, TrapAction::Report},        {53, 26, TrapAction::Report},        {53, 0, TrapAction::Report},
      {70, 60, TrapAction::Report},        {61, 56, TrapAction::Report},
  };
  for (const Case& c : cases) EXPECT_EQ(trapAction(c.code, c.checkpoint), c.action) << c.code << " " << c.checkpoint;
}

TEST(ErrorReport, CodeThenCheckpointAtTheNextPrintZone) {
  auto blanks = [](std::size_t n) { return std::string(n, ' '); };
  EXPECT_EQ(errorReportText(62, 30, 1), " 62 " + blanks(10) + " 30 \r\n");  // the checkpoint at column 15
  EXPECT_EQ(errorReportText(5, 0, 1), " 5 " + blanks(11) + " 0 \r\n");
  EXPECT_EQ(errorReportText(76, 10, 20), " 76 " + blanks(5) + " 10 \r\n");  // from column 20 to the zone at 29
  EXPECT_EQ(errorReportText(76, 10, 75), " 76 \r\n 10 \r\n");               // no zone left on the row
  EXPECT_EQ(errorReportText(75, 40, 77), " 75 \r\n 40 \r\n");               // the code just fits
  // A code that would cross the right edge starts the next row.
  EXPECT_EQ(errorReportText(75, 40, 79), "\r\n 75 " + blanks(10) + " 40 \r\n");
}

}  // namespace
}  // namespace kivot::door
