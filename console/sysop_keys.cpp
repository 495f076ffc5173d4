#include "console/sysop_keys.h"

#include "common/call_limits.h"
#include "common/settings.h"
#include "console/log.h"
#include "conversation/listen.h"
#include "platform/screen/key_codes.h"
#include "platform/screen/keyboard.h"
#include "platform/system/signals.h"
#include "startup/shutdown.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

unsigned char sysop_key() {
  if (real_chat_active) return 0;
  if (pending_key != 0) {
    unsigned char key = pending_key;
    pending_key = 0;
    return key;
  }
  unsigned char code = keyboard_read();
  if (code == KeyEsc) exit_requested();
  if (code != 0) return code;
  switch (keyboard_read()) {
    case scan::AltL:
      if (log_on) close_log();
      else open_log();
      break;
    case scan::AltC:
      if (settings.port == -1) local_notice("*** Cannot chat with self!\n");
      else real_chat();
      break;
    default: break;
  }
  return 0;
}

void real_chat() {
  real_chat_active = true;
  hold_call_limits();
  local_notice("*** REAL SysOp chat entered\n");
  log_write("*** REAL SysOp chat entered\n\n");
  for (;;) {
    if (link_ready()) {
      unsigned char key = take_key();
      if (key != 0) log_write_char(key);
      typing_interrupted = false;
    }
    // An interrupt from the sysop's terminal is the Esc it is everywhere: here it hands back. So
    // does the last keyboard going, the watcher who had the keys leaving with nobody at the
    // board's: nobody is left to press Esc, and the chat stops the call's clocks.
    if (take_interrupt_signal()) break;
    bool key = keyboard_ready();
    if (!key && !keyboard_can_type()) break;
    if (key) {
      unsigned char code = keyboard_read();
      if (code == KeyEsc) break;
      if (code == 0) {
        // An extended key is dropped whole: neither its 0 nor its scan code reaches the caller.
        keyboard_read();
      } else {
        typing_interrupted = true;
        put_char(code, RoleSysop);
        // The sysop's Enter ends a line in the log as the caller's does, or cat shows it overwritten.
        log_write_char(code == KeyEnter ? '\n' : code);
      }
    }
    log_sync_due();
    poll();
  }
  local_notice("*** REAL SysOp chat exited\n");
  log_write("*** REAL SysOp chat exited\n\n");
  real_chat_active = false;
  release_call_limits();
}

}  // namespace zarn
