#pragma once
// A BBS in a temporary directory for the door's end-to-end tests: USERON.BBS, KIVOT.CFG,
// HEADER.ANS and a semaphore directory, and the door started on it as a caller on a socket with
// its console on a pseudo-terminal.

#include <optional>
#include <string>
#include <string_view>

#include "files/record_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"
#include "tests/e2e/harness/program.h"
#include "tests/support/door_sys.h"

namespace kivot::e2e {

class DoorBbs {
 public:
  DoorBbs() {
    config = ConfigRecord::defaults();
    config.setNodeCount(7);
    config.setTopLine(7);
    config.setSemaphorePath(dir.path() + "/SEM/");
    dir.mkdir("SEM");
    dir.write("HEADER.ANS", "\x1b[1;36mThe Test Board\r\n\x1b[0;36mWho is on line\r\n");
  }

  void storeConfig() { kivot::storeConfig(dir.file("KIVOT.CFG"), config); }
  void setNode(int n, const std::string& name, unsigned baud, const std::string& location, int status,
               const std::string& activity = "") {
    NodeStatus s;
    s.userName = name;
    s.nodeNumber = n;
    s.baud = baud;
    s.location = location;
    s.statusCode = status;
    s.activityText = activity;
    files::RecordFile(dir.file("USERON.BBS"), NodeStatus::kSize).write(n, s.encode());
  }

  // The door for node `node`; the drop file NODE<node>/DOOR.SYS is written for it.
  RunOptions door(int node, const std::string& name = "JOHN DOE") {
    std::string drop = "NODE" + std::to_string(node) + "/DOOR.SYS";
    dir.mkdir("NODE" + std::to_string(node));
    dir.write(drop, door::test::doorSys("1", std::to_string(node), name));
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOT, dir.file(drop)};
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}, {"KIVOT", dir.path()}};
    o.caller = CallerLine::Socket;
    return o;
  }

  TempDir dir;
  ConfigRecord config;
};

// The listing's prompt, on row 21 when the listing waits.
inline constexpr std::string_view kListingPrompt = "(S)end Message To Node, (Enter) To Continue:";

// An online message is on its way to the caller's screen: the caller passes its stop and the
// one behind the messages, then leaves the listing with Enter. The door's exit status, or
// nothing when a screen did not come.
inline std::optional<int> passMessageAndLeave(Program& p) {
  constexpr std::string_view kStop = "Press (Enter) To Continue:";
  auto stops = [&] {
    int n = 0;
    const std::string text = p.caller().text();
    for (auto at = text.find(kStop); at != std::string::npos; at = text.find(kStop, at + 1)) ++n;
    return n;
  };
  if (!p.waitUntil([&] { return stops() == 1; })) return std::nullopt;
  p.sendCaller("\r");
  if (!p.waitUntil([&] { return stops() == 2; })) return std::nullopt;
  p.sendCaller("\r");
  if (!p.waitUntil([&] { return p.caller().rowText(21) == kListingPrompt; })) return std::nullopt;
  p.sendCaller("\r");
  return p.waitExit();
}

// The caller presses S and names the destination node; true once the message editor waits for
// the first line.
inline bool startMessageTo(Program& p, int node) {
  p.sendCaller("S");
  if (!p.waitCaller("Destination Node:")) return false;
  p.sendCaller(std::to_string(node) + "\r");
  return p.waitCaller("Enter A Blank Line When Done.");
}

}  // namespace kivot::e2e
