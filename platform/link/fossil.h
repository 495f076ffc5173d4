// The serial driver that the link to the caller speaks to, with the services of a FOSSIL
// driver. Its output buffer is bounded and goes out as the line takes it, before the program
// waits; a line that has taken nothing of it for 60 seconds has lost its carrier, as a modem's
// dropped line would. Which backend serves a port is chosen outside the program, by ZARN_COM1 to ZARN_COM8:
// unset, /dev/ttyS0 to /dev/ttyS7; "/path" a serial device; "fd:N" a connected descriptor;
// "tcp:HOST:PORT" a port to wait on for one caller; "stdio"; ",raw" after fd: or tcp: turns
// telnet off, ",negotiate" after fd: makes the telnet offers that tcp: makes (nobody else did). A port that
// cannot be opened does not answer initialise, and says why on stderr.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

inline constexpr uint16_t FossilSignature = 0x1954;
inline constexpr uint16_t StatusDataReady = 0x0100;  // AH bit 0
inline constexpr uint16_t StatusCarrier = 0x0080;    // AL bit 7

class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  virtual uint16_t initialise(int port) = 0;  // FossilSignature when the port answers
  virtual void deinitialise(int port) = 0;
  virtual void set_parameters(int port, uint8_t parameters) = 0;
  // Puts the character in the driver's output buffer, which goes out as the line takes it;
  // never waits. What finds the buffer full is lost: ask output_free first.
  virtual void transmit(int port, uint8_t ch) = 0;
  virtual uint8_t receive(int port) = 0;  // waits for a character
  virtual uint16_t status(int port) = 0;
  // Room left in the output buffer, in bytes of the line (the output part of the driver's
  // information service). A driver that takes everything at once has room for ever.
  virtual uint16_t output_free(int) { return 0xFFFF; }
  // When on the clock the driver has something to do of its own accord, which no descriptor
  // announces: an unfinished character of the caller's to give up, waiting output that has
  // stalled for too long. INT64_MAX for nothing; a wait must not sleep past it.
  virtual int64_t wake_due_us(int) { return INT64_MAX; }
};

// The driver in use: the one configured by the environment unless a test has put another in place.
FossilDriver& fossil();
void set_fossil(FossilDriver* replacement);  // nullptr restores the configured one

// True when the port's caller is standard input and output (ZARN_COMn=stdio): the sysop's
// terminal is then not there for the local screen and keyboard.
bool port_uses_standard_io(int port);

// True when the port's carrier can only be asked for (a serial line's DCD): no wait ends by
// itself when it drops.
bool port_polls_carrier(int port);

// Serves the port from value (the forms of ZARN_COMn) in place of the environment: the link a
// board's drop file names. nullptr gives the port back to ZARN_COMn.
void set_port_configuration(int port, const char* value);
// The form that serves the port now, as ZARN_COMn would be written.
std::string port_configuration(int port);
// Why the last opening of a port failed, as one line that names the port and its form; empty
// after one that worked. It goes to standard error as well when that is not where the sysop's
// screen is.
const std::string& port_error();

// For a port served by a descriptor the board hands over (fd:N): false, with port_error() set,
// when it cannot be the caller's line (not open; no socket, terminal or pipe; 0, 1 or 2). Asked
// before the program opens anything of its own, which would otherwise take a number the board
// did not pass and be taken for the caller. True for every other form.
bool port_descriptor_usable(int port);

// Told while a tcp: port waits for its caller: waiting (the address), then connected or failed.
// nullptr: nobody is told.
using ListenNotice = void (*)(const char* address, int stage);  // 0 waiting, 1 connected, 2 failed
void set_listen_notice(ListenNotice notice);

// Closes every port the configured driver has open (tests, and a fresh reading of ZARN_COMn).
void close_all_ports();

}  // namespace zarn
