// Shared directories that go and come back while the call goes on, and names another user planted
// where the door writes: neither ends the call. The listing shows no caller from a RemoteAccess
// directory that is gone, no message arrives from a semaphore directory that is gone and one sent
// meanwhile is not delivered, and the log says each once; a name the shared-directory rule refuses
// is a message not sent, or an activity left as it is. A directory that was never there stays the
// error it always was.
#include <sys/stat.h>

#include <filesystem>

#include "door/message_file.h"
#include "tests/door/door_fixture.h"

namespace kivot::door::test {
namespace {

class SharedDirectoriesTest : public DoorTest {
 protected:
  SharedDirectoriesTest() {
    logSink = [this] { return fileLogSink(dir.file("kivot.log"), [] { return std::time_t{0}; }); };
  }
  // The log's events, without the time and the process in front.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    std::string log = dir.exists("kivot.log") ? dir.read("kivot.log") : "";
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = log.substr(at, end - at);
      out.push_back(line.substr(line.find("\": ") + 3));
    }
    return out;
  }
  int count(const std::string& text) {
    int n = 0;
    for (const std::string& e : events()) n += e.find(text) != std::string::npos;
    return n;
  }
  std::string screen() {
    std::string all;
    for (const std::string& r : rows(1, 23)) all += r + "\n";
    return all;
  }
};

TEST_F(SharedDirectoriesTest, ARemoteAccessDirectoryThatGoesIsAnEmptyOneUntilItIsBack) {
  dir.mkdir("RA");
  kivot::testing::ScopedEnv raHere{"RA", dir.file("RA").c_str()};
  files::RecordFile(dir.file("RA/USERON.BBS"), NodeStatus::kSize).write(5, user("Alice Walker").encode());
  std::string before, gone, back;
  at(1000, [&] { before = screen(); });
  at(2000, [&] { std::filesystem::rename(dir.file("RA"), dir.file("RA.OLD")); });
  at(6000, [&] { gone = screen(); });
  at(7000, [&] { std::filesystem::rename(dir.file("RA.OLD"), dir.file("RA")); });
  at(11000, [&] { back = screen(); });
  callerTypesAt(12000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(before.find("Alice Walker"), std::string::npos) << before;
  EXPECT_EQ(gone.find("Alice Walker"), std::string::npos) << gone;
  EXPECT_NE(gone.find("Waiting For A Call"), std::string::npos) << gone;
  EXPECT_NE(back.find("Alice Walker"), std::string::npos) << back;
  const std::string raPath = dir.file("RA") + "/";
  EXPECT_EQ(count("gone dir=" + raPath + ": taken as empty until it is back"), 1);
  EXPECT_EQ(count("back dir=" + raPath), 1);
  EXPECT_EQ(events().back(), "end how=returned status=0");
}

TEST_F(SharedDirectoriesTest, ASemaphoreDirectoryThatGoesLosesNoCallAndAMessageAfterItsReturnArrives) {
  setNode(5, user("Alice Walker"));
  at(2000, [&] { std::filesystem::rename(dir.file("SEM"), dir.file("SEM.OLD")); });
  // Meanwhile the caller sends to node 5: not delivered, and back in the listing.
  callerTypesAt(6000, "S5\rWhile it was gone\r\rY\r");
  at(8000, [&] {
    dir.mkdir("SEM");
    dir.write("SEM/NODE3.RA", encodeMessage("Bob", 7, {"After its return", ""}));
  });
  // Shown at the next look, a refresh after the send; then the stop, and Enter leaves.
  callerTypesAt(16000, "\r");
  callerTypesAt(17000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(fake.comm.sent.find("Message Could Not Be Delivered."), std::string::npos);
  EXPECT_EQ(fake.comm.sent.find("Message Sent."), std::string::npos);
  EXPECT_NE(fake.comm.sent.find("After its return"), std::string::npos);

  EXPECT_FALSE(dir.exists("SEM/NODE5.RA"));
  const std::string sem = dir.path() + "/SEM/";
  EXPECT_EQ(count("gone dir=" + sem), 1);
  EXPECT_EQ(count("back dir=" + sem), 1);
  EXPECT_EQ(count("received from Bob on node 7 lines=1"), 1);
  EXPECT_EQ(count("sent to="), 0);
}

// A semaphore directory or RemoteAccess directory that the call never saw is a setting that names
// none: the error report, as ever.
TEST_F(SharedDirectoriesTest, ADirectoryNeverThereIsTheErrorItWas) {
  kivot::testing::ScopedEnv raNowhere{"RA", dir.file("NOWHERE").c_str()};
  at(1000, [this] { fake.comm.lost = true; });
  EXPECT_EQ(run(), kExitFailure);
  EXPECT_EQ(count("error code=76 checkpoint=30"), 1);
  EXPECT_EQ(count("gone dir="), 0);
}

TEST_F(SharedDirectoriesTest, APlantedMessageFileIsAMessageNotSent) {
  setNode(5, user("Alice Walker"));
  dir.write("victim", "someone's file\n");
  std::filesystem::create_symlink(dir.file("victim"), dir.file("SEM/NODE5.RA"));
  callerTypesAt(1000, "S5\rHello\r\rY\r");  // and Enter past "Press (Enter) To Continue:"
  callerTypesAt(3000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dir.read("victim"), "someone's file\n");
  const std::string& sent = fake.comm.sent;
  const std::size_t told = sent.find("Message Could Not Be Delivered.");
  ASSERT_NE(told, std::string::npos) << sent;
  EXPECT_NE(sent.find(") To Continue: ", told), std::string::npos) << "back in the listing";
  EXPECT_EQ(count("refused file=" + dir.file("SEM/NODE5.RA") + ": a symbolic link; message to node 5 not sent"), 1)
      << events()[1];
  EXPECT_EQ(count("error code="), 0);
}

TEST_F(SharedDirectoriesTest, APlantedActivityFileIsLeftAsItIs) {
  setNode(5, user("Alice Walker"));
  ASSERT_EQ(::mkfifo(dir.file("USERDOES.3").c_str(), 0666), 0);
  callerTypesAt(1000, "S5\rHello\r\rY\r");
  callerTypesAt(3000, "\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(dir.read("SEM/NODE5.RA"), encodeMessage("John Doe", 3, {"Hello", ""}));
  EXPECT_EQ(std::filesystem::status(dir.file("USERDOES.3")).type(), std::filesystem::file_type::fifo);
  EXPECT_EQ(count("refused file=" + dir.file("USERDOES.3") + ": a named pipe; the node's activity left as it is"), 1);
  EXPECT_EQ(count("sent to=5 lines=1"), 1);
}

}  // namespace
}  // namespace kivot::door::test
