// One open link to a caller, beneath the driver services: a serial device, a socket, a descriptor
// handed over by the board, or standard input and output. Private to the platform layer.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/charset.h"
#include "platform/telnet.h"

namespace zarn {

// Room for the caller's decoded bytes not yet taken; beyond it the socket's own buffer holds them.
inline constexpr std::size_t LinkInputSize = 4096;

struct LinkEndpoint {
  int in_fd = -1;
  int out_fd = -1;
  bool owns_fds = true;   // false for standard input and output
  bool is_socket = false;
  bool serial = false;       // a serial device: its speed can be set
  bool modem_lines = false;  // a serial line whose DCD tells the carrier
  bool telnet_on = false;
  TelnetCodec codec;
  bool restore_termios = false;  // put saved_termios back on termios_fd at the end
  int termios_fd = -1;
  termios saved_termios{};
  bool gone = false;  // the other side hung up, or the link failed
  bool utf8 = false;  // the caller's terminal speaks UTF-8 (ZARN_CHARSET)
  Utf8Decoder utf8_in;
  char input[LinkInputSize];
  std::size_t input_start = 0;
  std::size_t input_length = 0;
};

// Each opener returns nullptr and says what failed in error.
std::unique_ptr<LinkEndpoint> open_serial_device(const char* path, std::string& error);
std::unique_ptr<LinkEndpoint> open_descriptor(int fd, bool telnet, std::string& error);
std::unique_ptr<LinkEndpoint> open_tcp_listener(const char* address, bool telnet, std::string& error);
std::unique_ptr<LinkEndpoint> open_standard_io(std::string& error);

// The sysop is told while a tcp: port waits for its caller (the driver passes it on).
enum class ListenStage { Waiting, Connected, Failed };
void announce_listening(const char* address, ListenStage stage);

// The six services of the driver, for one endpoint.
uint16_t endpoint_status(LinkEndpoint& link);
uint8_t endpoint_receive(LinkEndpoint& link);
void endpoint_transmit(LinkEndpoint& link, uint8_t ch);
void endpoint_set_parameters(LinkEndpoint& link, uint8_t parameters);
// Writes out what the codec has queued; waits while the other side is slow.
void endpoint_flush(LinkEndpoint& link);
// Gives the terminal settings back and closes what the endpoint owns.
void endpoint_close(LinkEndpoint& link);
// Gives the terminal settings back only (the way out of the process).
void endpoint_restore_terminal(LinkEndpoint& link);

}  // namespace zarn
