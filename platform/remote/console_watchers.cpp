#include "platform/remote/console_watchers.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/remote/console_socket.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"
#include "platform/system/clock.h"

namespace zarn {

namespace {

using namespace console_wire;

constexpr int MaxWatchers = InputSlots - ConsoleSlot - 1;
constexpr int64_t FrameUs = 16667;       // about 60 screens a second at most
constexpr int64_t StalledUs = 2000000;   // a watcher whose socket stays full this long is dropped
constexpr int64_t LastWordsUs = 500000;  // what the watchers get of the end, all of them together
constexpr int SendBuffer = 65536;        // a dozen screens: a watcher that lags skips to the latest
constexpr std::size_t FrameBytes = 3 + VideoBytes;
constexpr std::size_t MaxKeys = 1024;  // keys typed ahead beyond this are dropped
constexpr int MessagesPerPass = 64;    // a watcher's messages taken in one pass at most

struct Watcher {
  int fd = -1;
  bool keys = false;
  bool current = false;  // has been sent the latest screen
  int64_t stalled_since = -1;
  uint64_t joined = 0;
};

struct Watchers {
  bool open = false;
  int listen_fd = -1;
  int node = -1;
  std::string caller;
  Watcher watchers[MaxWatchers];
  uint64_t joins = 0;
  std::deque<uint8_t> keys;  // whole keys only: an extended key's 0 always has its scan code behind it
  uint8_t frame[FrameBytes] = {};
  int64_t last_sent_us = 0;
  Keyboard* local = nullptr;
  bool waited = false;  // a wait came since the watchers were last read
};

Watchers server;

void take_input();
bool keys_taken();

// The local keyboard and the watcher's keys as one: an extended key's scan code is taken from
// where its 0 came from. Asked after a wait, it takes in what the watchers sent, so that they are
// served also where the program waits for nothing but keys (a tcp: port's wait for its caller).
class ConsoleKeyboard final : public Keyboard {
 public:
  bool key_waiting() override {
    if (server.waited) {
      server.waited = false;
      take_input();
    }
    return !server.keys.empty() || server.local->key_waiting();
  }

  bool can_type() override { return keys_taken() || server.local->can_type(); }

  unsigned char read_code() override {
    bool remote = scan_next_ ? scan_remote_ : !server.keys.empty();
    unsigned char code = 0;
    if (!remote) {
      code = server.local->read_code();
    } else if (!server.keys.empty()) {
      code = server.keys.front();
      server.keys.pop_front();
    }
    if (scan_next_) {
      scan_next_ = false;
    } else if (code == 0) {
      scan_next_ = true;
      scan_remote_ = remote;
    }
    return code;
  }

 private:
  bool scan_next_ = false;
  bool scan_remote_ = false;
};

ConsoleKeyboard console_keyboard;

bool send_message(int fd, const uint8_t* bytes, std::size_t length) {
  for (;;) {
    ssize_t n = ::send(fd, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool send_text_message(int fd, uint8_t kind, uint8_t value, const std::string& text) {
  uint8_t message[MaxMessage];
  std::size_t length = std::min(text.size(), sizeof message - 2);
  message[0] = kind;
  message[1] = value;
  std::memcpy(message + 2, text.data(), length);
  return send_message(fd, message, length + 2);
}

void drop(int index) {
  Watcher& w = server.watchers[index];
  bool had_keys = w.keys;
  ::close(w.fd);
  set_input_descriptor(ConsoleSlot + 1 + index, -1);
  w = Watcher{};
  if (!had_keys) return;
  // The keys go to whoever has watched longest.
  int next = -1;
  for (int i = 0; i < MaxWatchers; ++i)
    if (server.watchers[i].fd >= 0 && (next < 0 || server.watchers[i].joined < server.watchers[next].joined))
      next = i;
  if (next < 0) return;
  server.watchers[next].keys = true;
  uint8_t role[2] = {Role, HasKeys};
  send_message(server.watchers[next].fd, role, sizeof role);
}

bool keys_taken() {
  for (const Watcher& w : server.watchers)
    if (w.fd >= 0 && w.keys) return true;
  return false;
}

// Only the account the console runs under, and the superuser, may watch it.
bool peer_allowed(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid() || peer.uid == 0;
}

void accept_watchers() {
  for (;;) {
    int fd = ::accept4(server.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    int index = -1;
    for (int i = 0; i < MaxWatchers && index < 0; ++i)
      if (server.watchers[i].fd < 0) index = i;
    if (index < 0 || !peer_allowed(fd)) {
      ::close(fd);
      continue;
    }
    int buffer = SendBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    Watcher& w = server.watchers[index];
    w.fd = fd;
    w.keys = !keys_taken();
    w.joined = ++server.joins;
    std::string hello;
    hello += static_cast<char>(server.node & 0xFF);
    hello += static_cast<char>((server.node >> 8) & 0xFF);
    hello += server.caller;
    if (!send_text_message(fd, Hello, w.keys ? HasKeys : Watching, hello)) {
      drop(index);
      continue;
    }
    set_input_descriptor(ConsoleSlot + 1 + index, fd);
  }
}

void interrupt_from_watcher() {
  // Only when the program has its own handler: it turns the interrupt into the sysop's Esc.
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN))
    ::raise(SIGINT);
}

void take_message(const Watcher& w, const uint8_t* message, std::size_t length) {
  if (length == 0 || !w.keys) return;
  if (message[0] == Interrupt) {
    interrupt_from_watcher();
    return;
  }
  if (message[0] != Keys) return;
  for (std::size_t i = 1; i < length && server.keys.size() + 2 <= MaxKeys; ++i) {
    if (message[i] != 0) {
      server.keys.push_back(message[i]);
    } else if (i + 1 < length) {
      server.keys.push_back(0);
      server.keys.push_back(message[++i]);
    }
  }
}

void read_watcher(int index) {
  uint8_t message[MaxMessage];
  for (int taken = 0; taken < MessagesPerPass;) {
    Watcher& w = server.watchers[index];
    if (w.fd < 0) return;
    ssize_t n = ::recv(w.fd, message, sizeof message, MSG_DONTWAIT);
    if (n > 0) {
      take_message(w, message, static_cast<std::size_t>(n));
      ++taken;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    drop(index);
    return;
  }
}

void take_input() {
  pollfd fds[1 + MaxWatchers];
  int owner[1 + MaxWatchers];
  nfds_t count = 0;
  fds[count] = pollfd{server.listen_fd, POLLIN, 0};
  owner[count++] = -1;
  for (int i = 0; i < MaxWatchers; ++i)
    if (server.watchers[i].fd >= 0) {
      fds[count] = pollfd{server.watchers[i].fd, POLLIN, 0};
      owner[count++] = i;
    }
  if (::poll(fds, count, 0) <= 0) return;
  for (nfds_t i = 1; i < count; ++i)
    if (fds[i].revents != 0) read_watcher(owner[i]);
  if (fds[0].revents & POLLIN) accept_watchers();
}

bool any_watcher() {
  for (const Watcher& w : server.watchers)
    if (w.fd >= 0) return true;
  return false;
}

// The screen as it stands now; watchers that were sent another are due a new one.
void take_screen() {
  uint8_t frame[FrameBytes];
  frame[0] = Screen;
  frame[1] = static_cast<uint8_t>(video.cursor_row);
  frame[2] = static_cast<uint8_t>(video.cursor_column);
  std::memcpy(frame + 3, video_memory(), VideoBytes);
  if (std::memcmp(frame, server.frame, FrameBytes) == 0) return;
  std::memcpy(server.frame, frame, FrameBytes);
  for (Watcher& w : server.watchers) w.current = false;
}

void send_screens(bool now_or_never) {
  if (!any_watcher()) return;
  take_screen();
  int64_t now = clock().now_us();
  if (!now_or_never && now - server.last_sent_us < FrameUs) return;
  bool sent = false;
  for (int i = 0; i < MaxWatchers; ++i) {
    Watcher& w = server.watchers[i];
    if (w.fd < 0 || w.current) continue;
    sent = true;
    ssize_t n = -1;
    do {
      n = ::send(w.fd, server.frame, FrameBytes, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
      w.current = true;
      w.stalled_since = -1;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
      // Never waited for: it gets the screen of the moment once it reads again, or is dropped.
      if (w.stalled_since < 0) w.stalled_since = now;
      else if (now - w.stalled_since >= StalledUs) drop(i);
    } else {
      drop(i);
    }
  }
  if (sent) server.last_sent_us = now;
}

// A wait that outlasts the next screen's turn sends what is waiting first.
void before_wait(int64_t deadline_us) {
  if (!server.open) return;
  server.waited = true;
  send_screens(deadline_us >= server.last_sent_us + FrameUs);
}

// The last screen and the end, each watcher given what is left of one short bound.
void last_words(int exit_code, const std::string& how) {
  take_screen();
  int64_t deadline = clock().now_us() + LastWordsUs;
  for (Watcher& w : server.watchers) {
    if (w.fd < 0) continue;
    bool screen_sent = w.current;
    for (;;) {
      if (!screen_sent) screen_sent = send_message(w.fd, server.frame, FrameBytes);
      if (screen_sent && send_text_message(w.fd, End, static_cast<uint8_t>(exit_code & 0xFF), how)) break;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) break;
      int64_t left = deadline - clock().now_us();
      if (left <= 0) break;
      pollfd p{w.fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(left / 1000) + 1) <= 0) break;
    }
  }
}

}  // namespace

void console_watchers_open(int listen_fd, int node, const std::string& caller) {
  server.open = true;
  server.listen_fd = listen_fd;
  server.node = node;
  server.caller = caller;
  server.keys.clear();
  std::memset(server.frame, 0, sizeof server.frame);
  server.last_sent_us = clock().now_us() - FrameUs;
  server.local = &keyboard();
  set_keyboard(&console_keyboard);
  set_input_descriptor(ConsoleSlot, listen_fd);
  add_wait_hook(before_wait);
}

bool console_watchers_present() { return any_watcher(); }

void console_watchers_serve() {
  if (!server.open) return;
  server.waited = false;
  take_input();
  send_screens(false);
}

void console_watchers_close(int exit_code, const std::string& how) {
  if (!server.open) return;
  if (&keyboard() == &console_keyboard) set_keyboard(server.local);
  last_words(exit_code, how);
  for (int i = 0; i < MaxWatchers; ++i) {
    Watcher& w = server.watchers[i];
    if (w.fd >= 0) ::close(w.fd);
    w = Watcher{};
    set_input_descriptor(ConsoleSlot + 1 + i, -1);
  }
  set_input_descriptor(ConsoleSlot, -1);
  server.listen_fd = -1;
  server.keys.clear();
  server.open = false;
}

}  // namespace zarn
