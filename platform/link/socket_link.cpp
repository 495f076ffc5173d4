// Sockets as the link: a descriptor that the board hands over, or a port on which the program
// waits for one caller. Both speak telnet unless told the bytes are raw.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/link/link_endpoint.h"
#include "platform/screen/keyboard.h"
#include "platform/system/clock.h"
#include "platform/system/signals.h"

namespace zarn {

namespace {

bool is_stream_socket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

// Echoes are single bytes and must leave at once; a caller who vanishes without a word is found
// out by the keepalive in the end.
void tune_socket(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

std::unique_ptr<LinkEndpoint> socket_endpoint(int fd, bool owned, bool telnet, bool negotiate) {
  signal(SIGPIPE, SIG_IGN);
  auto link = std::make_unique<LinkEndpoint>();
  link->in_fd = link->out_fd = fd;
  link->owns_fds = owned;
  link->is_socket = is_stream_socket(fd);
  if (link->is_socket) tune_socket(fd);
  endpoint_open_writer(*link);
  link->telnet_on = telnet;
  link->codec.answer_limit = LinkOutputSize + 4096;
  if (telnet) {
    telnet_start(link->codec, negotiate);
    endpoint_flush(*link);
  }
  return link;
}

// "HOST:PORT", with the host in brackets for IPv6; an empty host or "*" listens everywhere.
bool split_address(const char* address, std::string& host, std::string& port) {
  std::string text = address;
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "*") host.clear();
  return true;
}

}  // namespace

std::string descriptor_fault(int fd) {
  std::string name = "descriptor " + std::to_string(fd);
  static const char* const sysops[] = {"standard input", "standard output", "standard error"};
  if (fd >= 0 && fd <= 2) return name + " is " + sysops[fd] + ", which stays the sysop's";
  struct stat info {};
  if (fd < 0 || fcntl(fd, F_GETFD) == -1 || fstat(fd, &info) != 0) return name + " is not open";
  if (S_ISSOCK(info.st_mode) || S_ISFIFO(info.st_mode) || (S_ISCHR(info.st_mode) && isatty(fd))) return "";
  const char* kind = S_ISREG(info.st_mode)   ? "a regular file"
                     : S_ISDIR(info.st_mode) ? "a directory"
                     : S_ISCHR(info.st_mode) ? "a device that is no terminal"
                                             : "a device";
  return name + " is " + kind + ", not a socket, terminal or pipe";
}

std::unique_ptr<LinkEndpoint> open_descriptor(int fd, bool telnet, bool negotiate, std::string& error) {
  error = descriptor_fault(fd);
  if (!error.empty()) return nullptr;
  // Mostly the board has negotiated already, and the program only decodes.
  return socket_endpoint(fd, true, telnet, negotiate);
}

std::unique_ptr<LinkEndpoint> open_tcp_listener(const char* address, bool telnet, std::string& error) {
  std::string host, port;
  if (!split_address(address, host, port)) {
    error = std::string("\"") + address + "\" is not HOST:PORT";
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  int status = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    error = std::string("cannot listen on ") + address + ": " + gai_strerror(status);
    return nullptr;
  }
  int listener = -1;
  int last_error = 0;
  for (addrinfo* a = found; a && listener < 0; a = a->ai_next) {
    listener = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (listener < 0) {
      last_error = errno;
      continue;
    }
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(listener, a->ai_addr, a->ai_addrlen) != 0 || listen(listener, 1) != 0) {
      last_error = errno;
      ::close(listener);
      listener = -1;
    }
  }
  freeaddrinfo(found);
  if (listener < 0) {
    error = std::string("cannot listen on ") + address + ": " + std::strerror(last_error);
    return nullptr;
  }

  // Waits for the one caller; a request to end the program ends the wait too.
  announce_listening(address, ListenStage::Waiting);
  int caller = -1;
  // The wait watches the listener in the link's place, and the sysop's keyboard.
  fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
  set_input_descriptor(LinkSlot, listener);
  while (caller < 0) {
    clock().wait_until_us(clock().next_second_us(), WatchKeyboard | WatchLinkInput);
    // Esc ends the wait as Ctrl-C does; no other key means anything before the caller is there.
    while (keyboard_ready())
      if (keyboard_read() == 27) note_interrupt();
    if (termination_signalled() || interrupt_signalled()) {
      last_error = EINTR;
      break;
    }
    caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller < 0 && errno != EINTR && errno != ECONNABORTED && errno != EAGAIN && errno != EWOULDBLOCK) {
      last_error = errno;
      break;
    }
  }
  set_input_descriptor(LinkSlot, -1);
  ::close(listener);
  announce_listening(address, caller < 0 ? ListenStage::Failed : ListenStage::Connected);
  if (caller < 0) {
    error = std::string("no caller on ") + address + ": " +
            (last_error == EINTR ? "the wait was interrupted" : std::strerror(last_error));
    return nullptr;
  }
  return socket_endpoint(caller, true, telnet, true);
}

}  // namespace zarn
