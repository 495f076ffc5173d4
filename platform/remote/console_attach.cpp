/*
 * Connects to a console socket as a watcher and turns what arrives into screen updates and events.
 * console_attach checks who serves the socket before it reads the greeting, and stores the
 * descriptor only on success. Receiving, sending and closing all go by that descriptor, with -1
 * for not attached. console_find makes the same connection to the sockets in a directory, keeps
 * what the greetings said and leaves again.
 */
#include "platform/remote/console_attach.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/remote/console_socket.h"
#include "platform/screen/video.h"
#include "platform/system/clock.h"

namespace zarn {

namespace {

using namespace console_wire;

constexpr int GreetingMs = 2000;

// MSG_NOSIGNAL makes a vanished peer an error instead of a SIGPIPE, which by default ends the
// process. Only an interruption is tried again; on other errors the message is dropped.
void send_message(int fd, const uint8_t* bytes, std::size_t length) {
  while (::send(fd, bytes, length, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

bool take_greeting(AttachedConsole& console, const uint8_t* message, std::size_t length) {
  if (length < 4 || message[0] != Hello) return false;
  console.keys = message[1] == HasKeys;
  // Low byte first: 02h 01h gives 258. FFh FFh becomes -1 through the cast, the value for no node
  // number.
  console.node = static_cast<int16_t>(message[2] | (message[3] << 8));
  console.caller.assign(reinterpret_cast<const char*>(message + 4), length - 4);
  return true;
}

}  // namespace

bool console_attach(const char* path, AttachedConsole& console, std::string& error) {
  console = AttachedConsole{};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::size_t length = std::strlen(path);
  // The length stays below the size of sun_path, so the zeroed array keeps a NUL after the copied
  // path.
  if (length == 0 || length >= sizeof address.sun_path) {
    error = "the path is too long for a socket";
    return false;
  }
  std::memcpy(address.sun_path, path, length);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = errno == ECONNREFUSED ? "no copy of zarn answers there" : std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      (peer.uid != ::geteuid() && peer.uid != 0)) {
    // Kept after the failure: console_find tells by it a refused console, which it lists, from one
    // that did not answer.
    console.refused_user = static_cast<long>(peer.uid);
    error = "the console is served by user id " + std::to_string(peer.uid) + ", neither you nor root";
    ::close(fd);
    return false;
  }
  pollfd p{fd, POLLIN, 0};
  uint8_t message[MaxMessage];
  ssize_t n = -1;
  // n stays -1 when the wait runs out, which keeps silence apart from a close (0) in the error
  // text.
  if (::poll(&p, 1, GreetingMs) > 0) n = ::recv(fd, message, sizeof message, 0);
  if (n <= 0 || !take_greeting(console, message, static_cast<std::size_t>(n))) {
    // A copy with every watcher's place taken closes at once.
    error = n == 0 ? "the console has no room for another watcher" : "no greeting from the console";
    ::close(fd);
    return false;
  }
  console.fd = fd;
  return true;
}

AttachEvent console_attach_receive(AttachedConsole& console) {
  if (console.fd < 0) return AttachEvent::Lost;
  uint8_t message[MaxMessage];
  // A SEQPACKET socket keeps message bounds, so one recv takes one message. A continue inside the
  // switch drops the message and takes the next, until a known one gives an event or the queue is
  // empty.
  for (;;) {
    ssize_t n = ::recv(console.fd, message, sizeof message, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return AttachEvent::Nothing;
    if (n <= 0) {
      ::close(console.fd);
      console.fd = -1;
      return AttachEvent::Lost;
    }
    std::size_t length = static_cast<std::size_t>(n);
    switch (message[0]) {
      case Screen:
        // The kind, two cursor bytes and one whole screen: another size is dropped before the
        // copy, which would otherwise read bytes that never arrived.
        if (length != 3 + VideoBytes) continue;
        std::memcpy(video_memory(), message + 3, VideoBytes);
        video_memory_written();
        video_set_cursor(message[1], message[2]);
        return AttachEvent::Screen;
      case Role:
        if (length < 2 || message[1] != HasKeys) continue;
        console.keys = true;
        return AttachEvent::Keys;
      case End:
        if (length < 2) continue;
        console.exit_code = message[1];
        console.how.assign(reinterpret_cast<const char*>(message + 2), length - 2);
        ::close(console.fd);
        console.fd = -1;
        return AttachEvent::Ended;
      default: continue;  // a kind this watcher does not know
    }
  }
}

void console_attach_send_keys(AttachedConsole& console, const uint8_t* codes, std::size_t count) {
  if (console.fd < 0 || count == 0) return;
  uint8_t message[MaxMessage];
  count = std::min(count, sizeof message - 1);
  message[0] = Keys;
  std::memcpy(message + 1, codes, count);
  send_message(console.fd, message, count + 1);
}

void console_attach_send_interrupt(AttachedConsole& console) {
  if (console.fd < 0) return;
  uint8_t message[1] = {Interrupt};
  send_message(console.fd, message, 1);
}

void console_attach_close(AttachedConsole& console) {
  if (console.fd >= 0) ::close(console.fd);
  console.fd = -1;
}

std::vector<FoundConsole> console_find(const char* directory) {
  std::vector<FoundConsole> found;
  DIR* dir = ::opendir(directory);
  if (dir == nullptr) return found;
  std::vector<std::string> paths;
  while (dirent* entry = ::readdir(dir)) {
    std::string path = std::string(directory) + "/" + entry->d_name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) paths.push_back(path);
  }
  ::closedir(dir);
  std::sort(paths.begin(), paths.end());
  // Each socket is tried in turn, and one that accepts but stays silent costs the full GreetingMs:
  // three of them hold this up for about six seconds.
  for (const std::string& path : paths) {
    AttachedConsole console;
    std::string error;
    if (!console_attach(path.c_str(), console, error)) {
      if (console.refused_user >= 0) found.push_back(FoundConsole{path, -1, "", false, console.refused_user});
      continue;
    }
    found.push_back(FoundConsole{path, console.node, console.caller, console.keys});
    console_attach_close(console);
  }
  return found;
}

}  // namespace zarn
