#pragma once
// The whole door on a fake platform with the real driver: a BBS in a temporary directory (RA,
// FLAXU and KIVOT point at it), a drop file, and a timeline of what the caller and the SysOp do.
// The door runs until it ends; events scheduled on the fake waiter happen while it waits.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/door.h"
#include "files/letter_case.h"
#include "files/record_file.h"
#include "formats/config_record.h"
#include "formats/node_status.h"
#include "tests/fakes/fakes.h"
#include "tests/files/files_test_support.h"
#include "tests/support/door_sys.h"

namespace kivot::door::test {

inline NodeStatus user(std::string name, unsigned baud = 2400, std::string location = "Helsinki", int status = 1,
                       std::string activity = "") {
  NodeStatus n;
  n.userName = std::move(name);
  n.baud = baud;
  n.location = std::move(location);
  n.statusCode = status;
  n.activityText = std::move(activity);
  return n;
}

class DoorTest : public ::testing::Test {
 protected:
  DoorTest() {
    config = ConfigRecord::defaults();
    config.setNodeCount(7);
    config.setTopLine(7);
    config.setSemaphorePath(dir.path() + "/SEM/");
    dir.mkdir("SEM");
    dir.write("HEADER.ANS", "Who is on\r\nline two\r\n");
    dir.write("DOOR.SYS", doorSys("1", "3"));
  }

  void writeConfig() { storeConfig(dir.file("KIVOT.CFG"), config); }
  void setNode(int n, NodeStatus record) {
    record.nodeNumber = record.nodeNumber ? record.nodeNumber : n;
    files::RecordFile(dir.file("USERON.BBS"), NodeStatus::kSize).write(n, record.encode());
  }

  // The BBS's own node messages the door is started with; none unless a test sets them.
  std::shared_ptr<online::BbsNodeMessages> nodeMessages;

  // Runs the door on the drop file until it ends; its exit code.
  int run(const std::string& dropFile = "DOOR.SYS") {
    if (writeConfigOnRun) writeConfig();
    DoorStart start = doorStartFromPath(dropFile.empty() ? std::string() : upper(dir.file(dropFile)));
    start.settings.watchFiles = watchFiles;
    if (nodeMessages) start.nodeMessages = nodeMessages;
    if (start.dropFile.status == DropFileResult::Status::Read && start.dropFile.values.comPortText != "0")
      fake.comm.fossilAnswers = true;
    start.settings.share = share;
    DoorOptions options;
    options.inbox.useLeases = useLeases;
    options.delivery = delivery;
    options.logSink = logSink;
    options.spy = spy;
    try {
      runDoor(fake.platform, start, options);
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
    ADD_FAILURE() << "the door returned";
    return -1;
  }

  // Schedules on the fake timeline, in ms from now.
  void at(std::int64_t ms, std::function<void()> action) { fake.waiter.after(ms, std::move(action)); }
  void callerTypesAt(std::int64_t ms, std::string keys) {
    at(ms, [this, keys = std::move(keys)] { fake.comm.callerTypes(keys); });
  }
  // The screen as the caller sees it is the local screen's text window (the emulator shows what
  // the caller's terminal shows); rows as text, trailing blanks dropped.
  std::string row(int r) {
    std::string text = fake.console.screen().rowText(r);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::vector<std::string> rows(int from, int to) {
    std::vector<std::string> out;
    for (int r = from; r <= to; ++r) out.push_back(row(r));
    return out;
  }
  // Snapshot of rows at a moment of the timeline.
  void snapshotAt(std::int64_t ms, std::vector<std::string>& into, int from = 1, int to = 23) {
    at(ms, [this, &into, from, to] { into = rows(from, to); });
  }

  static std::string upper(std::string_view s) { return files::upperCased(s); }

  kivot::testing::TempDir dir;
  kivot::testing::ScopedEnv ra{"RA", dir.path().c_str()};
  kivot::testing::ScopedEnv flaxu{"FLAXU", dir.path().c_str()};
  kivot::testing::ScopedEnv kivotDir{"KIVOT", dir.path().c_str()};
  fake::FakePlatform fake;
  ConfigRecord config;
  bool useLeases = true;
  bool watchFiles = true;                   // KIVOT_WATCH
  ShareSetting share = ShareSetting::Auto;  // as KIVOT_FS would set it
  files::DeliveryPatience delivery;
  bool writeConfigOnRun = true;
  std::function<std::unique_ptr<LogSink>()> logSink;  // unset: KIVOT_LOG (unset in the tests)
  SpyFeed* spy = nullptr;                             // those who watch the node; none
};

}  // namespace kivot::door::test
