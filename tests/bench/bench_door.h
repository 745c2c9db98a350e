#pragma once
// The sample BBS and the real door for the benchmarks that run it. The door gets the caller's
// line on handle 3 (fd:3), the three directories all `dir`, DOOR.SYS in it, and standard input,
// output and error on /dev/null, so that it runs without a local screen.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/record_file.h"
#include "files/text_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"
#include "tests/support/door_sys.h"

namespace kivot::bench {

// KIVOT.CFG for `nodeCount` nodes with `dir` as the semaphore directory, the header, a caller on
// every odd node up to `lastCaller`, and DOOR.SYS for a caller on `ownNode`.
inline void writeBenchBbs(const std::string& dir, std::uint8_t nodeCount, const std::string& header, int lastCaller,
                          int ownNode) {
  ConfigRecord config = ConfigRecord::defaults();
  config.setNodeCount(nodeCount);
  config.setSemaphorePath(dir + "/");
  storeConfig(dir + "/KIVOT.CFG", config);
  files::writeLineFile(dir + "/HEADER.ANS", header);
  files::RecordFile useron(dir + "/USERON.BBS", NodeStatus::kSize);
  for (int n = 1; n <= lastCaller; n += 2) {
    NodeStatus s;
    s.userName = "Caller " + std::to_string(n);
    s.nodeNumber = n;
    s.baud = 38400;
    s.location = "Somewhere, Earth";
    s.statusCode = 1;
    useron.write(n, s.encode());
  }
  useron.close();
  files::appendToFile(dir + "/DOOR.SYS", door::test::doorSys("1", std::to_string(ownNode), "BENCH CALLER"));
}

// A caller's record on the node, as a BBS writes it at a logon.
inline void writeCallerRecord(const std::string& dir, int node, const std::string& name) {
  NodeStatus s;
  s.userName = name;
  s.nodeNumber = node;
  s.baud = 38400;
  s.location = "Somewhere";
  s.statusCode = 1;
  files::RecordFile(dir + "/USERON.BBS", NodeStatus::kSize).write(node, s.encode());
}

// The door's process; `line` is closed here. dropFile: DOOR.SYS in `dir` when empty.
inline pid_t startDoor(const std::string& kivot, const std::string& dir, int line,
                       const std::vector<std::pair<const char*, const char*>>& moreEnvironment = {},
                       const std::string& dropFile = "") {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(line, 3);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    for (const char* v : {"RA", "FLAXU", "KIVOT"}) ::setenv(v, dir.c_str(), 1);
    ::setenv("KIVOT_COM1", "fd:3", 1);
    for (const auto& [name, value] : moreEnvironment) ::setenv(name, value, 1);
    const std::string drop = dropFile.empty() ? dir + "/DOOR.SYS" : dropFile;
    ::execl(kivot.c_str(), kivot.c_str(), drop.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(line);
  return pid;
}

}  // namespace kivot::bench
