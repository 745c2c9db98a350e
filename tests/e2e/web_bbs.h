#pragma once
// A BBS in a temporary directory for kivotweb's end-to-end tests (KIVOT.CFG of seven nodes,
// HEADER.ANS), kivotweb started on it on a port of its own choice, and kivotnode to change it.

#include <string>
#include <vector>

#include "formats/config_record.h"
#include "tests/e2e/harness/program.h"
#include "tests/e2e/harness/web_client.h"

namespace kivot::e2e {

class WebBbs {
 public:
  WebBbs() {
    config = ConfigRecord::defaults();
    config.setNodeCount(7);
    config.setBbsName("The Test Board");
    storeConfig();
    dir.write("HEADER.ANS", "\x1b[1;36mThe Test Board\r\n\x1b[0;36mWho is on line\r\n");
  }

  void storeConfig() { kivot::storeConfig(dir.file("KIVOT.CFG"), config); }

  RunOptions kivotweb(std::vector<std::string> arguments = {}) const {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTWEB, "--listen", "127.0.0.1:0"};
    o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}, {"KIVOT", dir.path()}};
    o.console = false;
    return o;
  }

  // The port kivotweb says it listens on (its first), once it says so; 0 when it does not.
  static int portOf(Program& web, std::string_view address = "127.0.0.1") {
    const std::string said = "listening on " + std::string(address) + ":";
    int port = 0;
    web.waitUntil([&] {
      const std::string& err = web.stderrBytes();
      const auto at = err.find(said);
      if (at == std::string::npos || err.find('\n', at) == std::string::npos) return false;
      port = std::stoi(err.substr(at + said.size()));
      return true;
    });
    return port;
  }

  // kivotnode run to its end on this BBS: its exit status and what it printed.
  struct Run {
    std::optional<int> status;
    std::string out;
  };
  Run kivotnode(std::vector<std::string> arguments) const {
    RunOptions o;
    o.argv = {KIVOT_BIN_KIVOTNODE};
    o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
    o.env = {{"RA", dir.path()}, {"FLAXU", dir.path()}};
    o.console = false;
    Program p(o);
    auto status = p.waitExit();
    return {status, p.stdoutBytes()};
  }

  TempDir dir;
  ConfigRecord config;
};

// Reads an event stream until it holds `count` events; those it holds.
inline std::vector<StreamEvent> eventsUntil(WebConnection& stream, std::size_t count,
                                            std::chrono::milliseconds timeout = kWebWait) {
  stream.readUntil([&](const std::string& bytes) { return streamEvents(bytes).size() >= count; }, timeout);
  return streamEvents(stream.received());
}

}  // namespace kivot::e2e
