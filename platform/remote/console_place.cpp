#include "platform/remote/console_place.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarn {

namespace {

constexpr int Backlog = 5;

bool address_of(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Someone listens on the socket file: a connection is taken, or would be once the queue moves.
bool answers(const sockaddr_un& address) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  bool live = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
  ::close(fd);
  return live;
}

}  // namespace

ConsoleOpening console_place_claim(const std::string& path, int& listen_fd, ConsolePlace& place,
                                   std::string& why) {
  listen_fd = -1;
  sockaddr_un address;
  if (!address_of(path, address)) {
    why = "the path is too long for a socket";
    return ConsoleOpening::Failed;
  }
  std::string folder = folder_of(path);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT || ::mkdir(folder.c_str(), 0700) != 0) {
      why = folder + ": " + std::strerror(errno);
      return ConsoleOpening::Failed;
    }
  } else if (!S_ISDIR(info.st_mode)) {
    why = folder + " is not a directory";
    return ConsoleOpening::Failed;
  }
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      why = "a file that is not a socket has the name";
      return ConsoleOpening::Failed;
    }
    if (answers(address)) {
      why = "another copy answers on it";
      return ConsoleOpening::InUse;
    }
    ::unlink(path.c_str());  // left behind by a copy that did not end
  }

  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::strerror(errno);
    return ConsoleOpening::Failed;
  }
  // The file is made 0600 from the start: no moment in which someone else could connect.
  mode_t previous_mask = ::umask(0177);
  int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int bind_error = errno;
  ::umask(previous_mask);
  if (bound != 0 || ::listen(fd, Backlog) != 0 || ::stat(path.c_str(), &info) != 0) {
    if (bound != 0 && bind_error == EADDRINUSE) {
      why = "another copy answers on it";
      ::close(fd);
      return ConsoleOpening::InUse;
    }
    why = std::strerror(bound != 0 ? bind_error : errno);
    if (bound == 0) ::unlink(path.c_str());
    ::close(fd);
    return ConsoleOpening::Failed;
  }
  ::chmod(path.c_str(), 0600);
  listen_fd = fd;
  place.path = path;
  place.device = info.st_dev;
  place.inode = info.st_ino;
  return ConsoleOpening::Opened;
}

void console_place_release(const ConsolePlace& place) { console_place_release_in_crash(place); }

void console_place_release_in_crash(const ConsolePlace& place) {
  // Only our own file: another copy may have replaced it meanwhile.
  struct stat info {};
  if (::lstat(place.path.c_str(), &info) == 0 && info.st_dev == place.device && info.st_ino == place.inode)
    ::unlink(place.path.c_str());
}

}  // namespace zarn
