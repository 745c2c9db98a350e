#include "editor/command_line.h"

#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "edge/program_edge.h"
#include "editor/config_text.h"
#include "editor/editor_state.h"
#include "editor/header_text.h"
#include "files/dos_path.h"
#include "files/text_file.h"

namespace kivot::editor {

namespace {

constexpr std::string_view kUsage =
    "usage: kivotcfg                    edit KIVOT.CFG full-screen\n"
    "       kivotcfg --export FILE      write KIVOT.CFG as text (FILE - for standard output)\n"
    "       kivotcfg --import FILE      read such a text into KIVOT.CFG (FILE - for standard input)\n"
    "       kivotcfg --header IN OUT    make HEADER.ANS OUT from UTF-8 text or ANSI art IN\n"
    "       kivotcfg --help | --version\n"
    "KIVOT.CFG is in the directory named by FLAXU; RA names RemoteAccess's, whose CONFIG.RA gives\n"
    "the names of a new KIVOT.CFG. See kivotcfg(1).\n";

constexpr edge::Program kProgram{"kivotcfg", kUsage};
constexpr std::string_view kStandardStream = "-";

struct Tool {
  std::string_view option;
  std::size_t operands;
  int (*run)(const CommandLineRun&, std::span<const char* const> operands);
};

std::string configPath(const CommandLineRun& run) {
  return files::directoryFromValue(run.environment("FLAXU")) + "KIVOT.CFG";
}

std::string readInput(const CommandLineRun& run, std::string_view path) {
  if (path == kStandardStream) return {std::istreambuf_iterator<char>(run.in), std::istreambuf_iterator<char>()};
  return files::TextReader(path, files::Links::Follow).bytes();
}

void writeOutput(const CommandLineRun& run, std::string_view path, std::string_view bytes) {
  if (path == kStandardStream)
    edge::writeOutput(run.out, bytes);
  else
    files::writeWholeFile(path, bytes);
}

void warn(const CommandLineRun& run, std::string_view note) {
  if (!note.empty()) run.err << "kivotcfg: note: " << note << "\n";
}

int exportConfig(const CommandLineRun& run, std::span<const char* const> operands) {
  writeOutput(run, operands[0], exportConfigText(loadConfig(configPath(run))));
  return 0;
}

int importConfig(const CommandLineRun& run, std::span<const char* const> operands) {
  std::string text = readInput(run, operands[0]);
  std::string path = configPath(run);
  // Over the record there is, so that what the text leaves out (and the unused bytes) stays; over
  // the editor's first-run record when there is none, or only the part of one that a full disk
  // left behind.
  auto existing = files::TextReader::openIfPresent(path);
  ConfigRecord base = existing && existing->bytes().size() >= ConfigRecord::kSize
                          ? loadConfig(path)
                          : defaultRecord(readConfigRa(files::directoryFromValue(run.environment("RA"))));
  ConfigRecord record;
  try {
    record = importConfigText(text, base);
  } catch (const TextLineError& e) {
    run.err << "kivotcfg: " << operands[0] << ", " << e.what() << "; " << path << " was not written\n";
    return kExitFailure;
  }
  const std::string written = record.semaphorePath();
  record.setSemaphorePath(storedSemaphorePath(written));
  storeConfig(path, record);
  warn(run, addedSeparatorNote(written, record.semaphorePath()));
  warn(run, relativeSemaphoreNote(record.semaphorePath()));
  return 0;
}

int makeHeader(const CommandLineRun& run, std::span<const char* const> operands) {
  HeaderText header;
  try {
    header = headerFromText(readInput(run, operands[0]));
  } catch (const TextLineError& e) {
    run.err << "kivotcfg: " << operands[0] << ", " << e.what() << "; " << operands[1] << " was not written\n";
    return kExitFailure;
  }
  writeOutput(run, operands[1], header.bytes);
  for (const std::string& note : header.notes) warn(run, note);
  return 0;
}

constexpr Tool kTools[] = {
    {"--export", 1, exportConfig},
    {"--import", 1, importConfig},
    {"--header", 2, makeHeader},
};

int usageError(const CommandLineRun& run, std::string_view problem) {
  run.err << "kivotcfg: " << problem << "\n" << kUsage;
  return kExitUsage;
}

}  // namespace

std::optional<int> runCommandLine(const CommandLineRun& run) {
  if (run.arguments.empty()) return std::nullopt;
  if (auto status = edge::answerInformation(kProgram, run.arguments, run.out, run.err)) return status;
  std::string_view option = run.arguments[0];
  for (const Tool& tool : kTools) {
    if (option != tool.option) continue;
    if (run.arguments.size() != tool.operands + 1)
      return usageError(run, std::string(option) + " takes " + (tool.operands == 1 ? "one file" : "two files"));
    return edge::guarded(kProgram.name, run.err, [&] { return tool.run(run, run.arguments.subspan(1)); });
  }
  return usageError(run, "unknown argument \"" + std::string(option) + "\"");
}

}  // namespace kivot::editor
