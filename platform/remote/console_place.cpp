#include "platform/remote/console_place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarn {

namespace {

constexpr int Backlog = 5;
// Another copy holds the lock only while it binds: a lock held far longer is no copy's.
constexpr int64_t LockWaitMs = 2000;
constexpr int64_t LockPollMs = 5;

// The socket's name in its folder, reached through the folder's descriptor: once the folder is
// open, nobody can swap the path under the program on the way to it.
bool address_in(int folder_fd, const char* name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::string through = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + name;
  if (through.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, through.data(), through.size());
  return true;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Someone listens on the socket file: a connection is taken, or would be once the queue moves.
// server becomes the user who listens, when the connection tells.
bool answers(const sockaddr_un& address, uid_t& server) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  bool live = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (result == 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) server = peer.uid;
  ::close(fd);
  return live;
}

bool trusted(uid_t user) { return user == ::geteuid() || user == 0; }

// The folder, made (mode 0700) when it is missing. Only one that nobody else may change: owned
// by this user or root, and written by no one else, or only under the sticky bit (as /tmp), which
// keeps others' hands off this user's files.
int open_folder(const std::string& folder, std::string& why) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && ::mkdir(folder.c_str(), 0700) == 0)
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    why = folder + (errno == ENOTDIR ? " is not a directory" : std::string(": ") + std::strerror(errno));
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    why = folder + ": " + std::strerror(errno);
  } else if (!trusted(info.st_uid)) {
    why = folder + " belongs to user id " + std::to_string(info.st_uid);
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
    why = folder + " may be written by others and has no sticky bit";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// The lock file beside the socket: whoever holds it may look for a stale socket, remove it and
// bind, so that two copies starting at once cannot each take the other's fresh socket for a stale
// one. A lock file whose name was taken away while it was waited for is no lock: tried again.
int take_lock(int folder_fd, const std::string& name, std::string& why) {
  std::string lock = name + ".lock";
  int64_t waited_ms = 0;
  for (;;) {
    int fd = ::openat(folder_fd, lock.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat held {
    }, named{};
    if (fd < 0 || ::fstat(fd, &held) != 0) {
      why = lock + ": " + std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return -1;
    }
    if (!S_ISREG(held.st_mode) || !trusted(held.st_uid)) {
      why = lock + " belongs to user id " + std::to_string(held.st_uid);
      ::close(fd);
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (::fstatat(folder_fd, lock.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        return fd;
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      why = lock + ": " + std::strerror(errno);
      ::close(fd);
      return -1;
    } else if (waited_ms >= LockWaitMs) {
      why = lock + " is held by another copy";
      ::close(fd);
      return -1;
    }
    ::close(fd);
    ::usleep(LockPollMs * 1000);
    waited_ms += LockPollMs;
  }
}

void drop_lock(int folder_fd, const std::string& name, int lock_fd) {
  if (lock_fd < 0) return;
  ::unlinkat(folder_fd, (name + ".lock").c_str(), 0);
  ::close(lock_fd);
}

ConsoleOpening fail(int& folder_fd, ConsoleOpening opening, const std::string& name = "", int lock_fd = -1) {
  drop_lock(folder_fd, name, lock_fd);
  if (folder_fd >= 0) ::close(folder_fd);
  folder_fd = -1;
  return opening;
}

}  // namespace

ConsoleOpening console_place_claim(const std::string& path, int& listen_fd, ConsolePlace& place,
                                   std::string& why) {
  listen_fd = -1;
  place = ConsolePlace{};
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  sockaddr_un address;
  if (path.empty() || name.empty() || path.size() >= sizeof address.sun_path) {
    why = "the path is too long for a socket";
    return ConsoleOpening::Failed;
  }
  int folder_fd = open_folder(folder_of(path), why);
  if (folder_fd < 0) return ConsoleOpening::Failed;
  if (!address_in(folder_fd, name.c_str(), address)) {
    why = "the path is too long for a socket";
    return fail(folder_fd, ConsoleOpening::Failed);
  }
  int lock_fd = take_lock(folder_fd, name, why);
  if (lock_fd < 0) return fail(folder_fd, ConsoleOpening::Failed);
  struct stat info {};
  if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      why = "a file that is not a socket has the name";
      return fail(folder_fd, ConsoleOpening::Failed, name, lock_fd);
    }
    uid_t server = info.st_uid;
    bool live = answers(address, server);
    // Another user's socket is no copy of this program: a fake console in a shared folder.
    if (!trusted(server)) {
      why = "user id " + std::to_string(server) + (live ? " listens on it" : " owns the socket file there");
      return fail(folder_fd, ConsoleOpening::Failed, name, lock_fd);
    }
    if (live) {
      why = "another copy answers on it";
      return fail(folder_fd, ConsoleOpening::InUse, name, lock_fd);
    }
    ::unlinkat(folder_fd, name.c_str(), 0);  // left behind by a copy that did not end
  }

  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::strerror(errno);
    return fail(folder_fd, ConsoleOpening::Failed, name, lock_fd);
  }
  // The file is made 0600 by the mask: no moment in which someone else could connect, and no
  // change of its mode afterwards, which would act on whatever the name stands for by then.
  mode_t previous_mask = ::umask(0177);
  int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int bind_error = errno;
  ::umask(previous_mask);
  if (bound != 0 || ::listen(fd, Backlog) != 0 ||
      ::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(info.st_mode)) {
    if (bound != 0 && bind_error == EADDRINUSE) {
      why = "another copy answers on it";
      ::close(fd);
      return fail(folder_fd, ConsoleOpening::InUse, name, lock_fd);
    }
    why = bound != 0 ? std::strerror(bind_error) : "the socket file went";
    ::close(fd);
    return fail(folder_fd, ConsoleOpening::Failed, name, lock_fd);
  }
  drop_lock(folder_fd, name, lock_fd);
  listen_fd = fd;
  place.folder_fd = folder_fd;
  place.name = name;
  place.device = info.st_dev;
  place.inode = info.st_ino;
  return ConsoleOpening::Opened;
}

void console_place_release(ConsolePlace& place) {
  console_place_release_in_crash(place);
  if (place.folder_fd >= 0) ::close(place.folder_fd);
  place = ConsolePlace{};
}

void console_place_release_in_crash(const ConsolePlace& place) {
  // Only our own file: another copy may have replaced it meanwhile.
  struct stat info {};
  if (place.folder_fd >= 0 &&
      ::fstatat(place.folder_fd, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      info.st_dev == place.device && info.st_ino == place.inode)
    ::unlinkat(place.folder_fd, place.name.c_str(), 0);
}

}  // namespace zarn
