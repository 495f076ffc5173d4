// The services common to every kind of link: the caller's bytes gathered without blocking, the
// program's bytes written out whole, a hang-up noticed as the loss of carrier.
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/fossil.h"
#include "platform/link_endpoint.h"
#include "platform/signals.h"

namespace zarn {

namespace {

constexpr std::size_t ReadChunk = 512;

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
  if (link.utf8 && link.utf8_in.needed > 0) {
    std::string given_up;
    utf8_give_up_stale(link.utf8_in, clock().now_us(), given_up);
    append_input(link, given_up.data(), given_up.size());
  }
  while (!link.gone && link.input_length < LinkInputSize) {
    pollfd p{link.in_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) lose(link);
      return;
    }
    std::size_t want = LinkInputSize - link.input_length;
    if (want > ReadChunk) want = ReadChunk;
    uint8_t raw[ReadChunk];
    ssize_t n = ::read(link.in_fd, raw, want);
    if (n == 0) {
      lose(link);
      return;
    }
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lose(link);
      return;
    }
    if (link.telnet_on) {
      std::string decoded;
      telnet_decode(link.codec, raw, static_cast<std::size_t>(n), decoded);
      take_input(link, decoded.data(), decoded.size());
      endpoint_flush(link);  // answers to the caller's negotiation
    } else {
      take_input(link, reinterpret_cast<const char*>(raw), static_cast<std::size_t>(n));
    }
    if (static_cast<std::size_t>(n) < want) return;
  }
}

// Waits until fd is ready for events; false when a request to end the program cut the wait short.
bool wait_for(int fd, short events) {
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR || termination_signalled()) return false;
  }
  return true;
}

}  // namespace

void endpoint_flush(LinkEndpoint& link) {
  std::string& wire = link.codec.wire;
  std::size_t done = 0;
  while (done < wire.size() && !link.gone) {
    const char* data = wire.data() + done;
    std::size_t length = wire.size() - done;
    ssize_t n = link.is_socket ? ::send(link.out_fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT)
                               : ::write(link.out_fd, data, length);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      // The program is being ended: the rest is not worth waiting for.
      if (termination_signalled() || !wait_for(link.out_fd, POLLOUT)) break;
    } else {
      lose(link);
    }
  }
  wire.clear();
}

uint16_t endpoint_status(LinkEndpoint& link) {
  gather(link);
  bool carrier = !link.gone;
  if (carrier && link.modem_lines) {
    int lines = 0;
    if (ioctl(link.in_fd, TIOCMGET, &lines) == 0) carrier = (lines & TIOCM_CD) != 0;
  }
  return static_cast<uint16_t>((link.input_length > 0 ? StatusDataReady : 0) | (carrier ? StatusCarrier : 0));
}

uint8_t endpoint_receive(LinkEndpoint& link) {
  for (;;) {
    gather(link);
    if (link.input_length > 0) break;
    if (link.gone || !wait_for(link.in_fd, POLLIN)) return 0;
  }
  uint8_t ch = static_cast<uint8_t>(link.input[link.input_start]);
  // Many terminals send DEL for their Backspace key; the program erases only on BS.
  if (ch == 0x7F) ch = 0x08;
  ++link.input_start;
  if (--link.input_length == 0) link.input_start = 0;
  return ch;
}

void endpoint_transmit(LinkEndpoint& link, uint8_t ch) {
  if (link.gone) return;
  std::string encoded;
  if (link.utf8) encode_codepage_byte(ch, encoded);
  else encoded = static_cast<char>(ch);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(encoded.data());
  if (link.telnet_on) telnet_encode(link.codec, bytes, encoded.size());
  else link.codec.wire.append(encoded);
  endpoint_flush(link);
}

void endpoint_restore_terminal(LinkEndpoint& link) {
  if (!link.restore_termios) return;
  tcsetattr(link.termios_fd, TCSANOW, &link.saved_termios);
  link.restore_termios = false;
}

void endpoint_close(LinkEndpoint& link) {
  endpoint_restore_terminal(link);
  telnet_stop(link.codec);
  if (link.owns_fds) {
    if (link.in_fd >= 0) ::close(link.in_fd);
    if (link.out_fd >= 0 && link.out_fd != link.in_fd) ::close(link.out_fd);
  }
  link.in_fd = link.out_fd = -1;
  link.gone = true;
}

}  // namespace zarn
