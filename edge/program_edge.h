#pragma once
// What every program does at its edge, done once: the --help and --version answers, standard
// output written and checked (a full disk under `kivotcfg --export - > backup.txt` is a failure,
// never a silent exit 0), the exit codes, and the report of an exception that reached the edge.
// The environment is read through files/environment.h, which the file layer uses as well.

#include <exception>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string_view>

namespace kivot::edge {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailure = 1;  // it could not be done: a file, a refused text, the output
inline constexpr int kExitUsage = 2;    // a wrong command line; nothing was opened

struct Program {
  std::string_view name;  // the --version answer's first word and every message's
  std::string_view help;  // the --help answer
};

// Standard output failed (a full disk, a closed descriptor).
class OutputError : public std::runtime_error {
 public:
  OutputError() : std::runtime_error("cannot write the standard output") {}
};

enum class Information { Help, Version };

// The answer on `out` and its exit status: kExitDone, or kExitFailure with the reason on `err` when
// it could not be written.
int answer(const Program& program, Information asked, std::ostream& out, std::ostream& err);
// answer's, when the first argument is --help or --version; empty for every other command line.
std::optional<int> answerInformation(const Program& program, std::span<const char* const> arguments, std::ostream& out,
                                     std::ostream& err);

// Flushes `out`; OutputError when this or any earlier write to it failed.
void finishOutput(std::ostream& out);
// Writes the bytes, then finishOutput.
void writeOutput(std::ostream& out, std::string_view bytes);

// The exit status for an exception that reached the edge, reported on `err` as "<name>: <what>":
// ProgramEnd's own code (unreported: whoever threw it has said why); a file error's text with its
// code; anything else its text, kExitFailure.
int reportFailure(std::string_view program, const std::exception_ptr& error, std::ostream& err);

// body's exit status, or reportFailure's for whatever it throws.
template <class Body>
int guarded(std::string_view program, std::ostream& err, Body&& body) {
  try {
    return body();
  } catch (...) {
    return reportFailure(program, std::current_exception(), err);
  }
}

}  // namespace kivot::edge
