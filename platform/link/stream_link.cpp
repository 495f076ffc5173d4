// The services common to every kind of link: the caller's bytes gathered without blocking, the
// program's bytes kept in a bounded buffer and written as the line takes them, a hang-up noticed
// as the loss of carrier.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/link/fossil.h"
#include "platform/link/link_endpoint.h"
#include "platform/system/clock.h"
#include "platform/system/signals.h"

namespace zarn {

namespace {

constexpr std::size_t ReadChunk = 512;
// Past the buffer's size, what is put in anyway is dropped: the link's users ask for room first.
constexpr std::size_t OutputHardLimit = LinkOutputSize + 1024;

void append_input(LinkEndpoint& link, const char* bytes, std::size_t length) {
  if (link.input_start > 0) {
    std::memmove(link.input, link.input + link.input_start, link.input_length);
    link.input_start = 0;
  }
  std::size_t room = LinkInputSize - link.input_length;
  if (length > room) length = room;
  std::memcpy(link.input + link.input_length, bytes, length);
  link.input_length += length;
}

void lose(LinkEndpoint& link) {
  link.gone = true;
  link.codec.wire.clear();
}

// The caller's bytes as the program reads them: in its code page.
void take_input(LinkEndpoint& link, const char* bytes, std::size_t length) {
  if (!link.utf8) {
    append_input(link, bytes, length);
    return;
  }
  std::string decoded;
  utf8_decode(link.utf8_in, reinterpret_cast<const uint8_t*>(bytes), length, clock().now_us(), decoded);
  append_input(link, decoded.data(), decoded.size());
}

// Takes what the descriptor holds without waiting, as long as there is room for it.
void gather(LinkEndpoint& link) {
  bool got = false;
  if (link.utf8 && link.utf8_in.needed > 0) {
    std::string given_up;
    utf8_give_up_stale(link.utf8_in, clock().now_us(), given_up);
    append_input(link, given_up.data(), given_up.size());
  }
  while (!link.gone && link.input_length < LinkInputSize) {
    pollfd p{link.in_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) lose(link);
      break;
    }
    std::size_t want = LinkInputSize - link.input_length;
    if (want > ReadChunk) want = ReadChunk;
    uint8_t raw[ReadChunk];
    ssize_t n = ::read(link.in_fd, raw, want);
    if (n == 0) {
      lose(link);
      break;
    }
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lose(link);
      break;
    }
    got = true;
    if (link.telnet_on) {
      std::string decoded;
      telnet_decode(link.codec, raw, static_cast<std::size_t>(n), decoded);
      take_input(link, decoded.data(), decoded.size());
    } else {
      take_input(link, reinterpret_cast<const char*>(raw), static_cast<std::size_t>(n));
    }
    if (static_cast<std::size_t>(n) < want) break;
  }
  // The program went to the line anyway: the answers to the caller's negotiation, and what else
  // waits, go with it.
  if (got) endpoint_flush(link);
}

}  // namespace

void endpoint_open_writer(LinkEndpoint& link) {
  struct stat st {};
  if (link.is_socket || link.serial || fstat(link.out_fd, &st) != 0 || S_ISREG(st.st_mode)) return;
  if (S_ISSOCK(st.st_mode)) {
    link.is_socket = true;  // sent to without waiting, whatever its kind
    return;
  }
  // A terminal or a pipe: a second opening has flags of its own.
  std::string path = "/proc/self/fd/" + std::to_string(link.out_fd);
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) link.writer_fd = fd;
}

void endpoint_flush(LinkEndpoint& link) {
  std::string& wire = link.codec.wire;
  std::size_t done = 0;
  int fd = link.writer_fd >= 0 ? link.writer_fd : link.out_fd;
  while (done < wire.size() && !link.gone) {
    const char* data = wire.data() + done;
    std::size_t length = wire.size() - done;
    ssize_t n =
        link.is_socket ? ::send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd, data, length);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      link.output_since_us = clock().now_us();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      lose(link);
    }
  }
  if (!link.gone) wire.erase(0, done);
}

// The line's own time, whatever clock the program runs on: the drain waits on the descriptor.
int64_t line_now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void endpoint_drain(LinkEndpoint& link, int64_t quiet_us) {
  int fd = link.writer_fd >= 0 ? link.writer_fd : link.out_fd;
  int64_t last = line_now_us();
  for (;;) {
    std::size_t before = link.codec.wire.size();
    endpoint_flush(link);
    if (link.gone || link.codec.wire.empty()) return;
    int64_t now = line_now_us();
    if (link.codec.wire.size() < before) last = now;
    int64_t left = last + quiet_us - now;
    if (left <= 0) return;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left / 1000) + 1);
  }
}

uint16_t endpoint_status(LinkEndpoint& link) {
  // Bytes already taken in answer for themselves; the line is asked again once they are used up.
  if (link.input_length == 0) gather(link);
  if (!link.gone && !link.codec.wire.empty() && clock().now_us() - link.output_since_us >= LinkStallUs)
    lose(link);
  bool carrier = !link.gone;
  if (carrier && link.modem_lines) {
    int lines = 0;
    if (ioctl(link.in_fd, TIOCMGET, &lines) == 0) carrier = (lines & TIOCM_CD) != 0;
  }
  return static_cast<uint16_t>((link.input_length > 0 ? StatusDataReady : 0) | (carrier ? StatusCarrier : 0));
}

uint8_t endpoint_receive(LinkEndpoint& link) {
  while (link.input_length == 0) {
    gather(link);
    if (link.input_length > 0) break;
    pollfd p{link.in_fd, POLLIN, 0};
    if (link.gone) return 0;
    // Called only once status has said a byte is there: this wait is the exception.
    while (::poll(&p, 1, -1) < 0) {
      if (errno != EINTR || termination_signalled()) return 0;
    }
  }
  uint8_t ch = static_cast<uint8_t>(link.input[link.input_start]);
  // Many terminals send DEL for their Backspace key; the program erases only on BS.
  if (ch == 0x7F) ch = 0x08;
  ++link.input_start;
  if (--link.input_length == 0) link.input_start = 0;
  return ch;
}

void endpoint_transmit(LinkEndpoint& link, uint8_t ch) {
  std::string& wire = link.codec.wire;
  if (link.gone || wire.size() >= OutputHardLimit) return;
  if (wire.empty()) link.output_since_us = clock().now_us();
  if (link.utf8) {
    std::string encoded;
    encode_codepage_byte(ch, encoded);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(encoded.data());
    if (link.telnet_on) telnet_encode(link.codec, bytes, encoded.size());
    else wire.append(encoded);
  } else if (link.telnet_on) {
    telnet_encode(link.codec, &ch, 1);
  } else {
    wire.push_back(static_cast<char>(ch));
  }
}

std::size_t endpoint_output_free(const LinkEndpoint& link) {
  std::size_t queued = link.codec.wire.size();
  return queued >= LinkOutputSize ? 0 : LinkOutputSize - queued;
}

int64_t endpoint_wake_due_us(const LinkEndpoint& link) {
  int64_t due = INT64_MAX;
  if (link.gone) return due;
  if (link.utf8 && link.utf8_in.needed > 0) due = link.utf8_in.begun_us + Utf8StaleUs;
  if (!link.codec.wire.empty()) due = std::min(due, link.output_since_us + LinkStallUs);
  return due;
}

void endpoint_restore_terminal(LinkEndpoint& link) {
  if (!link.restore_termios) return;
  tcsetattr(link.termios_fd, TCSANOW, &link.saved_termios);
  link.restore_termios = false;
}

void endpoint_close(LinkEndpoint& link) {
  endpoint_restore_terminal(link);
  telnet_stop(link.codec);
  if (link.writer_fd >= 0) ::close(link.writer_fd);
  link.writer_fd = -1;
  if (link.owns_fds) {
    if (link.in_fd >= 0) ::close(link.in_fd);
    if (link.out_fd >= 0 && link.out_fd != link.in_fd) ::close(link.out_fd);
  }
  link.in_fd = link.out_fd = -1;
  link.gone = true;
}

}  // namespace zarn
