#include "platform/remote/console_place.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/remote/console_socket.h"

namespace zarn {
namespace {

// A socket file with a listener behind it, or none (closed without removing the file).
int listen_at(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  EXPECT_EQ(::listen(fd, 1), 0);
  return fd;
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode;
}

// Where the console's socket is made, and who may change it: through the console's opening.
class ConsolePlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarn-place-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    path = dir + "/run/node7.sock";
  }
  void TearDown() override {
    console_socket_close(0);
    std::filesystem::remove_all(dir);
  }

  ConsoleOpening open(const std::string& where) {
    std::string why;
    return console_socket_open(where.c_str(), 7, "Dana Lee", why);
  }

  std::string dir;
  std::string path;
};

TEST_F(ConsolePlaceTest, IsPrivateAndGoneAfterTheCall) {
  ASSERT_EQ(open(path), ConsoleOpening::Opened);
  EXPECT_TRUE(console_socket_active());
  EXPECT_TRUE(S_ISSOCK(mode_of(path)));
  EXPECT_EQ(mode_of(path) & 07777, 0600u);
  EXPECT_EQ(mode_of(dir + "/run") & 07777, 0700u);  // made by the program: nobody else's to write in
  console_socket_close(0);
  EXPECT_FALSE(console_socket_active());
  EXPECT_EQ(mode_of(path), 0u);
  EXPECT_TRUE(S_ISDIR(mode_of(dir + "/run")));
}

// A folder that another user owns, or may write in without the sticky bit, could have its socket
// swapped or read: the console is not offered there, and the sysop is told why.
TEST_F(ConsolePlaceTest, IsOfferedOnlyInAFolderNobodyElseMayChange) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: the test's own user
    bool opened;
    const char* why;
  } cases[] = {
      {"the user's own", 0700, 0, true, ""},
      {"readable by others", 0755, 0, true, ""},
      {"shared and sticky, as /tmp", 01777, 0, true, ""},
      {"written by the group", 0770, 0, false, "may be written by others and has no sticky bit"},
      {"written by everyone", 0777, 0, false, "may be written by others and has no sticky bit"},
      {"another user's", 0700, 54321, false, "belongs to user id 54321"},
      {"another user's, sticky", 01777, 54321, false, "belongs to user id 54321"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = dir + "/run";
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    if (c.owner != 0) {
      if (::geteuid() != 0) {
        std::printf("skipped %s: only root can give the folder to another user\n", c.name);
        continue;
      }
      ASSERT_EQ(::chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    std::string why;
    EXPECT_EQ(console_socket_open(path.c_str(), 7, "", why) == ConsoleOpening::Opened, c.opened) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    if (!c.opened) {
      EXPECT_EQ(why.rfind(folder + " ", 0), 0u) << "the folder is named: " << why;
      EXPECT_EQ(mode_of(path), 0u) << "a socket was made";
    }
    console_socket_close(0);
  }
}

// Someone who can write in the folder swaps a link to another file in for the socket, as fast
// as they can, while copies open and close the console: nothing after the bind may act on the
// path by name, so the other file never changes.
TEST_F(ConsolePlaceTest, ALinkSwappedInAfterTheBindIsNeverFollowed) {
  ASSERT_EQ(::mkdir((dir + "/run").c_str(), 0700), 0);
  std::string target = dir + "/target";
  std::ofstream(target) << "precious";
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  std::atomic<bool> stop{false};
  // The moment the socket file appears, a link takes its name.
  std::thread swapper([&] {
    std::string link = dir + "/run/swap";
    while (!stop) {
      ::symlink(target.c_str(), link.c_str());
      while (!stop && !S_ISSOCK(mode_of(path))) {
      }
      ::rename(link.c_str(), path.c_str());
    }
  });
  int opened = 0;
  for (int attempt = 0; attempt < 2000 && (mode_of(target) & 07777) == 0644; ++attempt) {
    ::unlink(path.c_str());
    if (open(path) == ConsoleOpening::Opened) ++opened;
    console_socket_close(0);
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(mode_of(target) & 07777, 0644u) << "after " << opened << " openings";
}

// Two copies started at once on the same path, a socket left by a killed copy there: each must
// not take the other's fresh socket for the stale one. One console, and it answers.
TEST_F(ConsolePlaceTest, TwoCopiesAtOnceOnAStaleSocketLeaveOneThatAnswers) {
  ASSERT_EQ(::mkdir((dir + "/run").c_str(), 0700), 0);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    ::unlink(path.c_str());
    ::close(listen_at(path));
    int go[2], report[2], hold[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(hold), 0);
    pid_t copies[2];
    for (pid_t& copy : copies) {
      copy = ::fork();
      if (copy == 0) {
        ::close(go[1]);
        ::close(report[0]);
        ::close(hold[1]);
        char byte;
        ssize_t got = ::read(go[0], &byte, 1);
        char result = got == 1 ? static_cast<char>('0' + static_cast<int>(open(path))) : '?';
        if (::write(report[1], &result, 1) != 1) ::_exit(1);
        got = ::read(hold[0], &byte, 1);  // until the test has looked
        console_socket_close(0);
        ::_exit(0);
      }
    }
    ::close(go[0]);
    ::close(report[1]);
    ::close(hold[0]);
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    char results[2] = {};
    EXPECT_EQ(::read(report[0], &results[0], 1), 1);
    EXPECT_EQ(::read(report[0], &results[1], 1), 1);
    int opened = (results[0] == '0') + (results[1] == '0');
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    for (int fd_left : {go[1], report[0], hold[1]}) ::close(fd_left);
    for (pid_t copy : copies) ::waitpid(copy, nullptr, 0);
    ASSERT_EQ(opened, 1) << "results " << results[0] << results[1];
    ASSERT_TRUE(answers);
  }
}

}  // namespace
}  // namespace zarn
