// One open link to a caller, beneath the driver services: a serial device, a socket, a descriptor
// handed over by the board, or standard input and output. Private to the platform layer.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/link/charset.h"
#include "platform/link/telnet.h"

namespace zarn {

// Room for the caller's decoded bytes not yet taken; beyond it the socket's own buffer holds them.
inline constexpr std::size_t LinkInputSize = 4096;
// The output buffer: what the program sends waits here until the line takes it.
inline constexpr std::size_t LinkOutputSize = 32 * 1024;
// A caller who has taken nothing of the waiting output for this long has gone.
inline constexpr int64_t LinkStallUs = 60 * 1000000LL;

struct LinkEndpoint {
  int in_fd = -1;
  int out_fd = -1;
  // Where output is written: out_fd, or a private non-blocking opening of what out_fd is, so
  // that the descriptor's flags shared with the board stay as they are; -1 for out_fd itself.
  int writer_fd = -1;
  bool owns_fds = true;  // false for standard input and output
  bool is_socket = false;
  bool serial = false;       // a serial device: its speed can be set
  bool modem_lines = false;  // a serial line whose DCD tells the carrier
  bool telnet_on = false;
  TelnetCodec codec;
  bool restore_termios = false;  // put saved_termios back on termios_fd at the end
  int termios_fd = -1;
  termios saved_termios{};
  bool gone = false;            // the other side hung up, or the link failed
  int64_t output_since_us = 0;  // when the waiting output last made progress
  bool utf8 = false;            // the caller's terminal speaks UTF-8 (ZARN_CHARSET)
  Utf8Decoder utf8_in;
  char input[LinkInputSize];
  std::size_t input_start = 0;
  std::size_t input_length = 0;
};

// Why fd cannot be a caller's line handed over by the board: not open, neither a socket, a
// terminal nor a pipe, or one of 0, 1 and 2, which stay the sysop's. Empty when it can be.
std::string descriptor_fault(int fd);

// Each opener returns nullptr and says what failed in error.
std::unique_ptr<LinkEndpoint> open_serial_device(const char* path, std::string& error);
// negotiate: the program makes the telnet offers itself, as no board did (a socket from systemd).
std::unique_ptr<LinkEndpoint> open_descriptor(int fd, bool telnet, bool negotiate, std::string& error);
std::unique_ptr<LinkEndpoint> open_tcp_listener(const char* address, bool telnet, std::string& error);
std::unique_ptr<LinkEndpoint> open_standard_io(std::string& error);

// The sysop is told while a tcp: port waits for its caller (the driver passes it on).
enum class ListenStage { Waiting, Connected, Failed };
void announce_listening(const char* address, ListenStage stage);

// The services of the driver, for one endpoint.
uint16_t endpoint_status(LinkEndpoint& link);
uint8_t endpoint_receive(LinkEndpoint& link);
void endpoint_transmit(LinkEndpoint& link, uint8_t ch);
std::size_t endpoint_output_free(const LinkEndpoint& link);
// When the endpoint must be looked at though nothing came: see FossilDriver::wake_due_us.
int64_t endpoint_wake_due_us(const LinkEndpoint& link);
void endpoint_set_parameters(LinkEndpoint& link, uint8_t parameters);
// Writes out what the line takes now of the output buffer; never waits.
void endpoint_flush(LinkEndpoint& link);
// Writes out the output buffer at the end, waiting while the line takes it, but no longer than
// the line stays silent for quiet_us.
void endpoint_drain(LinkEndpoint& link, int64_t quiet_us);
// Opens out_fd anew for writing without waiting, when it is neither a socket nor a regular file.
void endpoint_open_writer(LinkEndpoint& link);
// Gives the terminal settings back and closes what the endpoint owns.
void endpoint_close(LinkEndpoint& link);
// Gives the terminal settings back only (the way out of the process).
void endpoint_restore_terminal(LinkEndpoint& link);

}  // namespace zarn
