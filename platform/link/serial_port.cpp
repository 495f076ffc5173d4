// A serial device as the link: raw, 8 data bits, no parity, 1 stop bit, the speed left as the
// device has it until the program forces one. The carrier is the DCD line; a device without
// modem lines (a pty) loses it when the other side hangs up.
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/link/link_endpoint.h"

namespace zarn {

namespace {

// The speeds of the parameter byte, by their place in the table.
const speed_t speeds[8] = {B300, B600, B1200, B2400, B4800, B9600, B19200, B38400};

void make_raw(termios& t) {
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL: the line is watched by the program, not by the kernel, so that reading and writing
  // never block on the modem lines.
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

}  // namespace

std::unique_ptr<LinkEndpoint> open_serial_device(const char* path, std::string& error) {
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return nullptr;
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    error = std::string(path) + " is not a serial device: " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  termios raw = saved;
  make_raw(raw);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    error = std::string("cannot set up ") + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  auto link = std::make_unique<LinkEndpoint>();
  link->in_fd = link->out_fd = fd;
  link->serial = true;
  link->restore_termios = true;
  link->termios_fd = fd;
  link->saved_termios = saved;
  int lines = 0;
  link->modem_lines = ioctl(fd, TIOCMGET, &lines) == 0;
  return link;
}

void endpoint_set_parameters(LinkEndpoint& link, uint8_t parameters) {
  if (!link.serial || link.gone) return;
  termios t{};
  if (tcgetattr(link.in_fd, &t) != 0) return;
  make_raw(t);
  speed_t speed = speeds[((parameters >> 5) + 6) % 8];
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  tcsetattr(link.in_fd, TCSADRAIN, &t);
}

}  // namespace zarn
