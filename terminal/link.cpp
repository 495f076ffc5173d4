#include "terminal/link.h"

#include "platform/fossil.h"
#include "startup/settings.h"

namespace zarn {

unsigned char pending_key = 0;

void link_send_char(unsigned char ch) {
  if (settings.port == -1) return;
  FossilDriver& driver = fossil();
  if (ch == '\n') {
    driver.transmit(settings.port, '\r');
    driver.transmit(settings.port, '\n');
  } else if (ch == '\b') {
    driver.transmit(settings.port, '\b');
    driver.transmit(settings.port, ' ');
    driver.transmit(settings.port, '\b');
  } else {
    driver.transmit(settings.port, ch);
  }
}

void link_send_raw(const unsigned char* bytes, std::size_t length) {
  if (settings.port == -1) return;
  for (std::size_t i = 0; i < length; ++i) fossil().transmit(settings.port, bytes[i]);
}

}  // namespace zarn
