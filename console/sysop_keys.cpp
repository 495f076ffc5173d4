#include "console/sysop_keys.h"

#include "platform/keyboard.h"
#include "startup/settings.h"
#include "startup/shutdown.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

bool real_chat_active = false;
bool typing_interrupted = false;

unsigned char sysop_key() {
  if (real_chat_active) return 0;
  if (pending_key != 0) {
    unsigned char key = pending_key;
    pending_key = 0;
    return key;
  }
  unsigned char code = keyboard_read();
  if (code == 27) {
    settings.port = -1;
    set_colour(settings.highlight_colour);
    local_print("*** Exit requested\n");
    shutdown(0);
  }
  if (code != 0) return code;
  keyboard_read();
  return 0;
}

}  // namespace zarn
