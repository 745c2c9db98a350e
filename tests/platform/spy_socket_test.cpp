// What a door and kivotspy exchange on a node's socket, who may talk there, and which run
// directory is trusted.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/spy/run_dir.h"
#include "platform/spy/spy_messages.h"
#include "tests/support/temp_dir.h"

namespace kivot::spy {
namespace {

TEST(SpyMessages, EveryKindGoesThroughAndBackWithItsFields) {
  const Message messages[] = {
      {MessageKind::Query, {}},
      {MessageKind::Info, {"3", "John Doe", "telnet", "cp437", "1767222000", ""}},
      {MessageKind::Attach, {"xterm-256color"}},
      {MessageKind::Welcome, {}},
      {MessageKind::Busy, {"sysop"}},
      {MessageKind::Refused, {"you may not watch node 3"}},
      {MessageKind::Resized, {}},
      {MessageKind::Detach, {}},
      {MessageKind::Detached, {}},
      {MessageKind::Ended, {}},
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
      "",                  // nothing
      "Z",                 // no such kind
      "A\xff\xfe no end",  // a field without its end
      "A",                 // its field missing
      "Q\n",               // a field too many
      "B\n\n",             // two where one goes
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
  EXPECT_TRUE(prepareRunDirectory(made, geteuid(), std::nullopt).directory);
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(prepareRunDirectory(made, geteuid(), std::nullopt).directory);  // there already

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
    for (bool door : {true, false}) {
      if (!door && why == "cannot create") continue;
      OpenedRunDirectory opened =
          door ? prepareRunDirectory(path, geteuid(), std::nullopt) : openRunDirectory(path, std::nullopt);
      EXPECT_FALSE(opened.directory) << path;
      EXPECT_NE(opened.problem.find(why), std::string::npos) << opened.problem;
    }
  }
  OpenedRunDirectory other = prepareRunDirectory(made, geteuid() + 1, std::nullopt);
  EXPECT_FALSE(other.directory);
  EXPECT_NE(other.problem.find("belongs to another user"), std::string::npos);
  EXPECT_NE(openRunDirectory(made, geteuid() + 1).problem.find("belongs to another user"), std::string::npos);
  EXPECT_TRUE(openRunDirectory(made, std::nullopt).directory);  // KIVOT_RUN: any owner's
  EXPECT_TRUE(openRunDirectory(tmp.file("none"), std::nullopt).missing);
}

// /tmp/kivot-<uid> must be kivotspy's own user's; the others may be the BBS's user's.
TEST(RunDirectory, OnlyTheDirectoryInTmpMustBeTheUsersOwn) {
  EXPECT_EQ(runDirectoryOwner("", "", 1000), 1000u);
  EXPECT_EQ(runDirectoryOwner("", "/run/user/1000", 1000), std::nullopt);
  EXPECT_EQ(runDirectoryOwner("", "", 0), std::nullopt);  // /run/kivot, made for the BBS's user
  EXPECT_EQ(runDirectoryOwner("/srv/bbs/run", "", 1000), std::nullopt);
}

// A socket is bound, reached and removed through the directory as opened: the name swapped
// afterwards for a link to another directory (as a user who may write the directory above could)
// reaches nothing there.
TEST(RunDirectory, ASwappedNameReachesNothing) {
  testing::TempDir tmp;
  const std::string run = tmp.file("run");
  OpenedRunDirectory opened = prepareRunDirectory(run, geteuid(), std::nullopt);
  ASSERT_TRUE(opened.directory) << opened.problem;
  const RunDirectory& directory = *opened.directory;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string through = directory.socketPath(5);
  ASSERT_LT(through.size(), sizeof a.sun_path);
  std::memcpy(a.sun_path, through.data(), through.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(fd);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(run + "/node5.sock")));
  EXPECT_EQ(directory.socketNames(), std::vector<std::string>{"node5.sock"});

  // Swapped: the real directory moved away, a link to a directory of the victim's in its place.
  std::filesystem::rename(run, tmp.file("moved"));
  std::filesystem::create_directory(tmp.file("victim"));
  tmp.write("victim/node5.sock", "the victim's file");
  ASSERT_EQ(symlink(tmp.file("victim").c_str(), run.c_str()), 0);
  directory.removeSocket(5);
  EXPECT_EQ(tmp.read("victim/node5.sock"), "the victim's file");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp.file("moved/node5.sock"))));
}

// kivotspy believes the door at the other end only when the kernel says it runs as the
// directory's owner or as root.
TEST(RunDirectory, APeerIsBelievedWhenItIsTheDirectorysOwnerOrRoot) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  RunDirectory ours("/run/ours", -1, geteuid());
  RunDirectory anothers("/run/another", -1, geteuid() + 1);
  EXPECT_EQ(peerProblem(pair[0], ours, 3), std::nullopt);
  auto refused = peerProblem(pair[0], anothers, 3);
  if (geteuid() == 0) {
    EXPECT_EQ(refused, std::nullopt) << "root runs every door it may";
  } else {
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("the door on node 3 runs as "), std::string::npos) << *refused;
    EXPECT_NE(refused->find("neither /run/another's owner"), std::string::npos) << *refused;
  }
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace kivot::spy
