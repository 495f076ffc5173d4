// A watcher of the sysop's console, as `zarn-lab attach` is one: the console offered on a socket
// in a scratch folder, and a connection to it that comes and goes at virtual times. While it is
// there the status line's clock is seen, and the program wakes for it.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/remote/console_socket.h"
#include "virtual_clock.h"

namespace zarn::testing {

class ConsoleWatcher {
 public:
  // attach_ms: when the watcher connects (0: before the first wait); leave_ms: when it goes.
  explicit ConsoleWatcher(VirtualClock& clock, int64_t attach_ms = 0, int64_t leave_ms = INT64_MAX)
      : state_(std::make_shared<State>()) {
    char pattern[] = "/tmp/zarn-watcher-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    state_->path = folder_ + "/console.sock";
    std::string why;
    opened_ = console_socket_open(state_->path.c_str(), -1, "Guest", why) == ConsoleOpening::Opened;
    std::shared_ptr<State> state = state_;
    // The connection makes the console's socket ready, its end the watcher's: each ends the wait
    // it falls in, and the pass behind takes it. The screens sent meanwhile are read and dropped.
    if (attach_ms == 0) {
      state->connect();
      console_socket_serve();
    } else {
      clock.at_us(attach_ms * 1000, [state] { state->connect(); });
    }
    if (leave_ms != INT64_MAX) clock.at_us(leave_ms * 1000, [state] { state->leave(); });
    clock.add_event_source([state] {
      state->drain();
      return INT64_MAX;
    });
  }
  ~ConsoleWatcher() {
    state_->leave();
    console_socket_close(0);
    std::filesystem::remove_all(folder_);
  }

  bool opened() const { return opened_; }

 private:
  struct State {
    std::string path;
    int fd = -1;
    bool gone = false;
    void connect() {
      if (gone) return;
      fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    void leave() {
      if (fd >= 0) ::close(fd);
      fd = -1;
      gone = true;
    }
    void drain() {
      char message[8192];
      while (fd >= 0 && ::recv(fd, message, sizeof message, MSG_DONTWAIT) > 0) {
      }
    }
  };
  std::shared_ptr<State> state_;
  std::string folder_;
  bool opened_ = false;
};

}  // namespace zarn::testing
