#include "platform/link/telnet.h"

#include <libtelnet.h>

namespace zarn {

namespace {

// What the program agrees to: echo and go-ahead suppression on its side, binary both ways.
const telnet_telopt_t options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// A caller's Enter arrives as CR LF or CR NUL; the program wants the carriage return alone.
void take_data(TelnetCodec& codec, const char* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    char ch = data[i];
    if (codec.after_cr && (ch == '\n' || ch == '\0')) {
      codec.after_cr = false;
      continue;
    }
    codec.after_cr = ch == '\r';
    if (codec.decoded) codec.decoded->push_back(ch);
  }
}

void on_event(telnet_t*, telnet_event_t* event, void* user) {
  TelnetCodec& codec = *static_cast<TelnetCodec*>(user);
  switch (event->type) {
    case TELNET_EV_DATA: take_data(codec, event->data.buffer, event->data.size); break;
    case TELNET_EV_SEND:
      if (codec.decoded && codec.answer_limit != 0 && codec.wire.size() >= codec.answer_limit) break;
      codec.wire.append(event->data.buffer, event->data.size);
      break;
    default:
      // Negotiation results, subnegotiations and the caller's commands mean nothing here.
      break;
  }
}

}  // namespace

void telnet_start(TelnetCodec& codec, bool negotiate) {
  telnet_stop(codec);
  codec.after_cr = false;
  codec.wire.clear();
  codec.telnet = telnet_init(options, on_event, 0, &codec);
  if (!codec.telnet || !negotiate) return;
  telnet_negotiate(codec.telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(codec.telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(codec.telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(codec.telnet, TELNET_DO, TELNET_TELOPT_BINARY);
}

void telnet_stop(TelnetCodec& codec) {
  if (codec.telnet) telnet_free(codec.telnet);
  codec.telnet = nullptr;
}

void telnet_decode(TelnetCodec& codec, const uint8_t* bytes, std::size_t length, std::string& decoded) {
  if (!codec.telnet || length == 0) return;
  codec.decoded = &decoded;
  telnet_recv(codec.telnet, reinterpret_cast<const char*>(bytes), length);
  codec.decoded = nullptr;
}

void telnet_encode(TelnetCodec& codec, const uint8_t* bytes, std::size_t length) {
  if (!codec.telnet || length == 0) return;
  telnet_send(codec.telnet, reinterpret_cast<const char*>(bytes), length);
}

}  // namespace zarn
