// Standard input and output as the link, the way most boards on Linux run their doors: a terminal
// there is put in raw mode, so that its line discipline neither echoes, edits nor translates.
#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/link/link_endpoint.h"

namespace zarn {

std::unique_ptr<LinkEndpoint> open_standard_io(std::string& error) {
  signal(SIGPIPE, SIG_IGN);
  auto link = std::make_unique<LinkEndpoint>();
  link->in_fd = STDIN_FILENO;
  link->out_fd = STDOUT_FILENO;
  link->owns_fds = false;
  if (isatty(STDIN_FILENO)) {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
      error = std::string("cannot read the terminal settings of standard input: ") + std::strerror(errno);
      return nullptr;
    }
    termios raw = saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
      error = std::string("cannot put standard input in raw mode: ") + std::strerror(errno);
      return nullptr;
    }
    link->restore_termios = true;
    link->termios_fd = STDIN_FILENO;
    link->saved_termios = saved;
  }
  endpoint_open_writer(*link);
  return link;
}

}  // namespace zarn
