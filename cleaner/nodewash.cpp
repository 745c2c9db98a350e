#include "cleaner/nodewash.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cleaner/banner.h"
#include "cleaner/stdout_screen.h"
#include "files/dos_path.h"
#include "formats/node_status.h"
#include "formats/number_text.h"

namespace kivot::cleaner {

namespace {

constexpr int kWhite = 15, kLightCyan = 11, kCyan = 3, kLightBlue = 9;
// Far above any BBS (a record names its node in one byte), and a file of 14 MiB: a mistyped count
// must not grow USERON.BBS until the disk is full.
constexpr int kMostNodes = 65535;

constexpr std::string_view kHelp =
    "usage: nodewash N\n"
    "       nodewash --help | --version\n"
    "Empties node records 1 to N of USERON.BBS in the directory named by RA (created when\n"
    "missing), so that the who's-online listing shows those nodes free. Only the leading\n"
    "number counts: nodewash 2.5 empties records 1 and 2. See nodewash(1).\n";

bool isBlankText(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

void showBanner(StdoutScreen& screen) {
  for (const BannerLine& line : bannerLines()) {
    screen.setColour(line.colour);
    screen.write(line.block);
    screen.line(line.text);
  }
  screen.line("");
  screen.setColour(kWhite);
}

void showUsage(StdoutScreen& screen) {
  screen.setColour(kLightCyan);
  screen.line("You Must Specify The Number Of Nodes On The Command Line.");
  screen.setColour(kCyan);
  screen.line("");
  screen.line("  Example:  NODEWASH.EXE 3");
  screen.setColour(kLightBlue);
  screen.line("    Cleans USERON.BBS File For A 3-Node System.");
}

void wipeNodes(StdoutScreen& screen, std::string_view commandLine, const char* raValue) {
  int count = nodeCountOf(commandLine);
  std::string directory = files::directoryFromValue(raValue);
  screen.write("Opening ");
  screen.writeHost(directory);
  screen.line("USERON.BBS File.");
  writeEmptyNodeRecords(directory + "USERON.BBS", count,
                        [&](int node) { screen.line("Wiping Node " + std::to_string(node) + "."); });
  screen.line("Finished Successfully.");
}

}  // namespace

const edge::Program kNodewash{"nodewash", kHelp};

std::string commandLineOf(std::span<const char* const> arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  return line;
}

int nodeCountOf(std::string_view commandLine) {
  double n = leadingNumber(commandLine);
  if (!(n >= 1)) return 0;
  if (n >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(std::floor(n));
}

int runNodewash(const NodewashRun& run) {
  StdoutScreen screen(run.out, run.terminal);
  screen.clear();
  showBanner(screen);
  if (isBlankText(run.commandLine)) {
    showUsage(screen);
    screen.finish();
    return edge::kExitDone;
  }
  if (nodeCountOf(run.commandLine) > kMostNodes) {
    screen.finish();
    std::string_view given = run.commandLine;
    given.remove_prefix(std::min(given.find_first_not_of(" \t"), given.size()));
    run.err << kNodewash.name << ": " << given << " nodes: at most " << kMostNodes << " nodes can be emptied\n";
    run.err.flush();
    return edge::kExitFailure;
  }
  try {
    wipeNodes(screen, run.commandLine, run.raValue);
  } catch (...) {
    screen.finish();  // the terminal's colours back before the report
    return edge::reportFailure(kNodewash.name, std::current_exception(), run.err);
  }
  screen.finish();
  return edge::kExitDone;
}

}  // namespace kivot::cleaner
