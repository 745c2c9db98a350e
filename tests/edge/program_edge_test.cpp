// The programs' edge: the answers, the checked output, and what an exception at the edge becomes.
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "edge/program_edge.h"
#include "files/dos_error.h"
#include "platform/platform.h"

namespace kivot::edge {
namespace {

constexpr Program kTool{"tool", "usage: tool\n"};

// A stream whose every write fails, as standard output on a full disk.
struct FullStream : std::ostream {
  FullStream() : std::ostream(nullptr) {}
};

struct Answered {
  std::optional<int> status;
  std::string out, err;
};

Answered answerTo(std::vector<const char*> arguments) {
  std::ostringstream out, err;
  std::optional<int> status = answerInformation(kTool, arguments, out, err);
  return {status, out.str(), err.str()};
}

TEST(ProgramEdge, HelpAndVersionOnlyAsTheFirstArgument) {
  struct Case {
    std::vector<const char*> arguments;
    std::optional<int> status;
    std::string out;
  } cases[] = {
      {{"--help"}, kExitDone, "usage: tool\n"},
      {{"--version", "x"}, kExitDone, std::string("tool ") + KIVOT_VERSION + "\n"},
      {{}, std::nullopt, ""},
      {{"2", "--help"}, std::nullopt, ""},
      {{"--helps"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    Answered a = answerTo(c.arguments);
    EXPECT_EQ(a.status, c.status) << (c.arguments.empty() ? "" : c.arguments[0]);
    EXPECT_EQ(a.out, c.out);
    EXPECT_EQ(a.err, "");
  }
}

TEST(ProgramEdge, AnAnswerThatCannotBeWrittenFailsWithTheReason) {
  for (Information asked : {Information::Help, Information::Version}) {
    FullStream out;
    std::ostringstream err;
    EXPECT_EQ(answer(kTool, asked, out, err), kExitFailure);
    EXPECT_EQ(err.str(), "tool: cannot write the standard output\n");
  }
}

TEST(ProgramEdge, WriteOutputThrowsOnceTheStreamHasFailed) {
  std::ostringstream good;
  writeOutput(good, "bytes");
  EXPECT_EQ(good.str(), "bytes");
  FullStream full;
  EXPECT_THROW(writeOutput(full, "bytes"), OutputError);
  EXPECT_THROW(writeOutput(full, ""), OutputError);  // an earlier failure counts too
}

TEST(ProgramEdge, EveryExceptionBecomesAnExitStatusAndOneReport) {
  struct Case {
    const char* what;
    std::exception_ptr error;
    int status;
    std::string report;
  } cases[] = {
      {"program end", std::make_exception_ptr(ProgramEnd{130}), 130, ""},
      {"file error", std::make_exception_ptr(files::DosError(53, "File not found: open /x")), kExitFailure,
       "tool: File not found: open /x (error 53)\n"},
      {"output", std::make_exception_ptr(OutputError()), kExitFailure, "tool: cannot write the standard output\n"},
      {"memory", std::make_exception_ptr(std::bad_alloc()), kExitFailure, "tool: std::bad_alloc\n"},
      {"other", std::make_exception_ptr(std::out_of_range("stoi")), kExitFailure, "tool: stoi\n"},
      {"not an exception", std::make_exception_ptr(42), kExitFailure, "tool: an unknown failure\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(reportFailure("tool", c.error, err), c.status) << c.what;
    EXPECT_EQ(err.str(), c.report) << c.what;
  }
  std::ostringstream err;
  EXPECT_EQ(guarded("tool", err, [] { return 7; }), 7);
  EXPECT_EQ(guarded("tool", err, []() -> int { throw ProgramEnd{3}; }), 3);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace kivot::edge
