// The serial driver that the link to the caller speaks to, with the six services of a FOSSIL
// driver. Which backend serves a port (serial device, socket, standard input and output) is
// chosen outside the program, by ZARN_COM1 to ZARN_COM8.
#pragma once

#include <cstdint>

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
  virtual void transmit(int port, uint8_t ch) = 0;  // returns once the driver has taken it
  virtual uint8_t receive(int port) = 0;            // waits for a character
  virtual uint16_t status(int port) = 0;
};

// The driver in use: the one configured by the environment unless a test has put another in place.
FossilDriver& fossil();
void set_fossil(FossilDriver* replacement);  // nullptr restores the configured one

}  // namespace zarn
