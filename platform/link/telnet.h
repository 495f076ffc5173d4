// Telnet on a socket link: the caller's bytes with every command and negotiation taken out and
// its line ends made one carriage return; the program's bytes with 0FFh doubled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;

namespace zarn {

struct TelnetCodec {
  telnet_t* telnet = nullptr;
  bool after_cr = false;           // the last data byte was a carriage return
  std::string* decoded = nullptr;  // where decoded data goes during telnet_decode
  std::string wire;                // bytes waiting to be written to the socket
  // Answers to the caller's negotiation are dropped while the wire holds this much (0: no limit):
  // a caller who negotiates and never reads cannot grow it without end.
  std::size_t answer_limit = 0;
};

// Starts the codec; with negotiate, the offers (WILL ECHO, WILL SGA, binary both ways) are put
// on the wire at once. Without it (the board has negotiated) it only answers.
void telnet_start(TelnetCodec& codec, bool negotiate);
void telnet_stop(TelnetCodec& codec);

// Decodes bytes from the socket, appending the caller's data to decoded; answers to the caller's
// negotiation go onto codec.wire.
void telnet_decode(TelnetCodec& codec, const uint8_t* bytes, std::size_t length, std::string& decoded);
// Puts the program's data onto codec.wire, escaped.
void telnet_encode(TelnetCodec& codec, const uint8_t* bytes, std::size_t length);

}  // namespace zarn
