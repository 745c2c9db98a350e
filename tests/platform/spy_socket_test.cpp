// What a door and kivotspy exchange on a node's socket, who may talk there, and which run
// directory is trusted.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/spy/run_dir.h"
#include "platform/spy/spy_messages.h"
#include "tests/support/temp_dir.h"

namespace kivot::spy {
namespace {

TEST(SpyMessages, EveryKindGoesThroughAndBackWithItsFields) {
  const Message messages[] = {
      {MessageKind::Query, {}},
      {MessageKind::Info, {"3", "John Doe", "telnet", "cp437", "1767222000", "", "1767225600", "0"}},
      {MessageKind::Subscribe, {}},
      {MessageKind::Attach, {"xterm-256color"}},
      {MessageKind::Welcome, {"John Doe"}},
      {MessageKind::Busy, {"sysop"}},
      {MessageKind::Refused, {"you may not watch node 3"}},
      {MessageKind::Resized, {}},
      {MessageKind::Detach, {}},
      {MessageKind::Detached, {}},
      {MessageKind::Ended, {"hung-up"}},
      {MessageKind::Ended, {""}},
      {MessageKind::Ask, {"time+"}},
  };
  for (const Message& m : messages) {
    SCOPED_TRACE(static_cast<char>(m.kind));
    auto back = decodeMessage(encodeMessage(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, m.kind);
    EXPECT_EQ(back->fields, m.fields);
  }
  // A line feed inside a field cannot end it early.
  auto back = decodeMessage(encodeMessage({MessageKind::Busy, {"two\nlines"}}));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fields[0], "two lines");
}

TEST(SpyMessages, BytesThatAreNoMessageAreRefused) {
  const std::string_view cases[] = {
      "",                         // nothing
      "Z",                        // no such kind
      "A\xff\xfe no end",         // a field without its end
      "A",                        // its field missing
      "Q\n",                      // a field too many
      "B\n\n",                    // two where one goes
      "E",                        // the end without how
      "I3\nJo\nx\ncp437\n0\n\n",  // an Info short of its times
  };
  for (std::string_view c : cases) EXPECT_FALSE(decodeMessage(c)) << c;
  EXPECT_FALSE(decodeMessage("B" + std::string(kMaxMessage, 'x') + "\n"));
}

TEST(SpyMessages, ADescriptorTravelsWithItsMessageAndNothingIsWaitedFor) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  EXPECT_EQ(receiveMessage(pair[1]).status, Received::Status::Nothing);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_TRUE(sendMessage(pair[0], {MessageKind::Attach, {"xterm"}}, pipeFds[1]));
  Received got = receiveMessage(pair[1]);
  ASSERT_EQ(got.status, Received::Status::Message);
  ASSERT_GE(got.fd, 0);
  ASSERT_EQ(write(got.fd, "x", 1), 1);
  char c = 0;
  EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
  close(got.fd);

  // Garbage, then the peer gone.
  ASSERT_EQ(send(pair[0], "nonsense", 8, 0), 8);
  EXPECT_EQ(receiveMessage(pair[1]).status, Received::Status::Garbage);
  close(pair[0]);
  EXPECT_EQ(receiveMessage(pair[1]).status, Received::Status::Closed);
  close(pair[1]);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(SpyMessages, WhoMayWatch) {
  struct Case {
    PeerIdentity peer;
    std::optional<gid_t> group;
    bool allowed;
  } cases[] = {
      {{1000, 1000, {}}, std::nullopt, true},   // the door's own user
      {{0, 0, {}}, std::nullopt, true},         // root
      {{1001, 1001, {}}, std::nullopt, false},  // anyone else
      {{1001, 50, {}}, 50, true},               // the spy group as the primary group
      {{1001, 1001, {20, 50}}, 50, true},       // or a supplementary one
      {{1001, 1001, {20}}, 50, false},
  };
  for (const Case& c : cases) EXPECT_EQ(peerAllowed(c.peer, 1000, c.group), c.allowed) << c.peer.uid;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  auto me = peerOf(pair[0]);
  ASSERT_TRUE(me);
  EXPECT_EQ(me->uid, geteuid());
  close(pair[0]);
  close(pair[1]);
}

TEST(RunDirectory, TheDefaultFollowsTheUser) {
  EXPECT_EQ(runDirectory("/srv/bbs/run", "/run/user/1000", 1000), "/srv/bbs/run");
  EXPECT_EQ(runDirectory("", "/run/user/1000", 0), "/run/kivot");
  EXPECT_EQ(runDirectory("", "/run/user/1000", 1000), "/run/user/1000/kivot");
  EXPECT_EQ(runDirectory("", "", 1000), "/tmp/kivot-1000");
  EXPECT_EQ(nodeSocketPath("/run/kivot", 12), "/run/kivot/node12.sock");
}

TEST(RunDirectory, OnlyNodeSocketsAreTakenForNodes) {
  const std::pair<std::string_view, std::optional<int>> cases[] = {
      {"node1.sock", 1},
      {"node255.sock", 255},
      {"node0.sock", std::nullopt},
      {"node256.sock", std::nullopt},
      {"node01.sock", std::nullopt},
      {"node.sock", std::nullopt},
      {"node1.sockx", std::nullopt},
      {"node1x.sock", std::nullopt},
      {"other", std::nullopt},
      {"node1234.sock", std::nullopt},
  };
  for (const auto& [name, node] : cases) EXPECT_EQ(nodeOfSocketName(name), node) << name;
}

TEST(RunDirectory, IsMadeOursAndRefusedWhenOthersCouldPutASocketThere) {
  testing::TempDir tmp;
  const std::string made = tmp.file("run");
  EXPECT_EQ(prepareRunDirectory(made, geteuid(), std::nullopt), std::nullopt);
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(prepareRunDirectory(made, geteuid(), std::nullopt), std::nullopt);  // there already

  const std::string link = tmp.file("link");
  ASSERT_EQ(symlink(made.c_str(), link.c_str()), 0);
  tmp.write("file", "");
  const std::string open = tmp.file("open");
  std::filesystem::create_directory(open);
  chmod(open.c_str(), 0770);
  const std::pair<std::string, std::string> refused[] = {
      {link, "is a symbolic link"},
      {tmp.file("file"), "is not a directory"},
      {open, "may be written by other users"},
      {tmp.file("no/such/parent"), "cannot create"},
  };
  for (const auto& [path, why] : refused) {
    auto problem = prepareRunDirectory(path, geteuid(), std::nullopt);
    ASSERT_TRUE(problem) << path;
    EXPECT_NE(problem->find(why), std::string::npos) << *problem;
  }
  auto other = prepareRunDirectory(made, geteuid() + 1, std::nullopt);
  ASSERT_TRUE(other);
  EXPECT_NE(other->find("belongs to another user"), std::string::npos);
  EXPECT_EQ(runDirectoryProblem(made, std::nullopt), std::nullopt);  // kivotspy looks at any owner's
}

}  // namespace
}  // namespace kivot::spy
