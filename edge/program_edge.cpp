#include "edge/program_edge.h"

#include "files/dos_error.h"
#include "platform/platform.h"

namespace kivot::edge {

int answer(const Program& program, Information asked, std::ostream& out, std::ostream& err) {
  return guarded(program.name, err, [&] {
    if (asked == Information::Help)
      out << program.help;
    else
      out << program.name << " " << KIVOT_VERSION << "\n";
    finishOutput(out);
    return kExitDone;
  });
}

std::optional<int> answerInformation(const Program& program, std::span<const char* const> arguments, std::ostream& out,
                                     std::ostream& err) {
  const std::string_view first = arguments.empty() ? "" : arguments[0];
  if (first == "--help") return answer(program, Information::Help, out, err);
  if (first == "--version") return answer(program, Information::Version, out, err);
  return std::nullopt;
}

void finishOutput(std::ostream& out) {
  out.flush();
  if (!out) throw OutputError();
}

void writeOutput(std::ostream& out, std::string_view bytes) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  finishOutput(out);
}

int reportFailure(std::string_view program, const std::exception_ptr& error, std::ostream& err) {
  try {
    std::rethrow_exception(error);
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  } catch (const files::DosError& e) {
    err << program << ": " << e.what() << " (error " << e.code() << ")\n";
  } catch (const std::exception& e) {
    err << program << ": " << e.what() << "\n";
  } catch (...) {
    err << program << ": an unknown failure\n";
  }
  err.flush();
  return kExitFailure;
}

}  // namespace kivot::edge
