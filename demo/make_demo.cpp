// make_demo <sources> <bbs>: builds the sample BBS of `make demo` from the readable sources in
// demo/ (nodes.txt, kivot-cfg.txt, header.txt, labels/, message.txt, DOOR.SYS) into <bbs>:
// USERON.BBS, USERDOES.<n>, OTHER.<n>, KIVOT.CFG, HEADER.ANS, DOOR.SYS and SEM/NODE<n>.RA.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/message_file.h"
#include "editor/config_text.h"
#include "editor/header_text.h"
#include "files/record_file.h"
#include "files/text_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"

namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& s) {
  auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The lines of a source file without comments (#) and, unless keepBlank, without empty lines.
std::vector<std::string> sourceLines(const fs::path& path, bool keepBlank = false) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("#") || (!keepBlank && trimmed(line).empty())) continue;
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> splitBars(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream ss(line);
  for (std::string part; std::getline(ss, part, '|');) parts.push_back(trimmed(part));
  return parts;
}

// "key = value" lines of message.txt.
std::map<std::string, std::string> settings(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> out;
  for (const std::string& line : lines) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[trimmed(line.substr(0, eq))] = trimmed(line.substr(eq + 1));
  }
  return out;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void makeNodes(const fs::path& src, const fs::path& bbs) {
  for (const std::string& line : sourceLines(src / "nodes.txt")) {
    auto f = splitBars(line);
    f.resize(7);
    int node = std::stoi(f[0]);
    kivot::NodeStatus record;
    record.userName = f[1];
    record.nodeNumber = node;
    record.baud = f[2].empty() ? 0 : static_cast<unsigned>(std::stoul(f[2]));
    record.location = f[3];
    record.statusCode = f[4].empty() ? 0 : std::stoi(f[4]);
    record.activityText = f[5];
    auto bytes = record.encode();
    kivot::files::RecordFile(bbs.string() + "/USERON.BBS", kivot::NodeStatus::kSize).write(node, bytes);
    if (!f[6].empty()) kivot::files::writeLineFile(bbs.string() + "/USERDOES." + std::to_string(node), f[6]);
  }
}

// kivot-cfg.txt over the editor's defaults, as kivotcfg --import reads it. The semaphore directory
// is the sample BBS's SEM/, as a full path: a door started from any directory finds it.
void makeConfig(const fs::path& src, const fs::path& bbs) {
  std::string text = kivot::files::TextReader((src / "kivot-cfg.txt").string()).bytes();
  kivot::ConfigRecord config = kivot::editor::importConfigText(text, kivot::ConfigRecord::defaults());
  std::string semaphore = fs::absolute(bbs / "SEM").lexically_normal().string() + "/";
  if (semaphore.size() > kivot::ConfigRecord::kSemaphorePathWidth)
    throw std::runtime_error("the semaphore directory " + semaphore + " is longer than the " +
                             std::to_string(kivot::ConfigRecord::kSemaphorePathWidth) +
                             " characters KIVOT.CFG holds: build the demo in a shorter path (make demo BUILD=...)");
  config.setSemaphorePath(semaphore);
  kivot::storeConfig(bbs.string() + "/KIVOT.CFG", config);
}

// header.txt is UTF-8 with {a;b;c} for the ANSI colour sequence ESC [a;b;c m, as kivotcfg --header
// reads it.
void makeHeader(const fs::path& src, const fs::path& bbs) {
  std::string text = kivot::files::TextReader((src / "header.txt").string()).bytes();
  writeBytes(bbs / "HEADER.ANS", kivot::editor::headerFromText(text).bytes);
}

void makeMessage(const fs::path& src, const fs::path& bbs) {
  std::vector<std::string> lines = sourceLines(src / "message.txt", true);
  std::vector<std::string> head, body;
  bool inBody = false;
  for (const std::string& line : lines) {
    if (!inBody && trimmed(line) == "---") {
      inBody = true;
    } else {
      (inBody ? body : head).push_back(line);
    }
  }
  auto s = settings(head);
  fs::create_directories(bbs / "SEM");
  std::string file = (bbs / "SEM").string() + "/NODE" + s["to"] + ".RA";
  kivot::files::appendToFile(file, kivot::door::encodeMessage(s["from"], std::stoi(s["node"]), body));
}

void copyFile(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_demo <demo sources> <bbs directory>\n");
    return 2;
  }
  try {
    fs::path src = argv[1], bbs = argv[2];
    fs::remove_all(bbs);
    fs::create_directories(bbs / "SEM");
    makeNodes(src, bbs);
    makeConfig(src, bbs);
    makeHeader(src, bbs);
    makeMessage(src, bbs);
    for (const auto& label : fs::directory_iterator(src / "labels"))
      copyFile(label.path(), bbs / label.path().filename());
    copyFile(src / "DOOR.SYS", bbs / "DOOR.SYS");
    std::printf("sample BBS in %s\n", bbs.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo: %s\n", e.what());
    return 1;
  }
}
