#include "conversation/listen.h"

#include <cstring>
#include <string>

#include "common/call_state.h"
#include "common/random.h"
#include "common/settings.h"
#include "console/log.h"
#include "conversation/typing.h"
#include "terminal/link.h"
#include "terminal/output.h"

namespace zarn {

char InputBuffer[TextSize] = "";
int16_t input_length = 0;

namespace {

constexpr int16_t MaxStored = 2046;

// One past the last stored character. Once the limit is reached the latest character sits at
// position 2046, behind the count, and it is the one that Enter and backspace look at.
int stored_end() {
  return input_length == MaxStored && InputBuffer[MaxStored] != '\0' ? MaxStored + 1 : input_length;
}

void store(unsigned char key) {
  InputBuffer[input_length] = static_cast<char>(key);
  InputBuffer[input_length + 1] = '\0';
  ++input_length;
}

// The caller went on typing behind an Enter: that Enter joins the words with a blank, so the line
// handed on holds no line feed but its last character, and no key is lost.
// Runs for every key: a line of 2046 characters is searched a word at a time, not a byte.
void join_inner_line_feeds() {
  std::size_t length = std::strlen(InputBuffer);
  if (length < 2) return;
  char* last = InputBuffer + length - 1;
  for (char* p = InputBuffer; (p = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p))));)
    *p++ = ' ';
}

void join_all_line_feeds() {
  for (char* p = InputBuffer; *p; ++p)
    if (*p == '\n') *p = ' ';
}

// Waits for a key in the three seconds after an Enter. Returns the key, or -1 when none came.
int wait_after_enter() {
  for (int i = 0; i < 300; ++i) {
    pause_ms(10);
    if (link_ready()) return take_key();
  }
  return -1;
}

}  // namespace

unsigned char take_key() {
  unsigned char key = link_read();
  if (key == '\r') key = '\n';
  if (key == 0) return 0;
  put_char(key, RoleUser);
  if (real_chat_active || input_length == -1) return key;
  int end = stored_end();
  if (key == '\n') {
    if (end == 0) return key;
    if (InputBuffer[end - 1] == '\n') {
      input_length = -1;
      return key;
    }
    store(key);
  } else if (key == '\b') {
    if (end > 0) {
      InputBuffer[end - 1] = '\0';
      input_length = static_cast<int16_t>(end - 1);
    }
  } else {
    store(key);
  }
  if (input_length > MaxStored) input_length = MaxStored;
  return key;
}

void listen() {
  // The pauses before the reply are drawn when the line ends and waited out after it is logged,
  // so that a caller who hangs up right after the line still finds it in the log.
  int32_t pauses[2] = {0, 0};
  int pause_count = 0;
  bool done = false;
  if (input_length != -1) {
    for (;;) {
      poll();
      if (!link_ready()) continue;
      take_key();
      if (input_length == -1) {
        done = true;
        break;
      }
      join_inner_line_feeds();
      if (std::strchr(InputBuffer, '\n') == nullptr) continue;
      int key = wait_after_enter();
      if (key == '\n') {
        done = true;
        int u = typing_delay;
        pauses[pause_count++] = rand_below(7 * u) + 7 * u;
        break;
      }
      if (key >= 0) {
        join_all_line_feeds();
        continue;
      }
      put_char('\n', RoleSysop);
      int u = typing_delay;
      pauses[pause_count++] = rand_below(4 * u) + 2 * u;
      break;
    }
  }
  join_inner_line_feeds();
  input_length = 0;
  if (!done) {
    int u = typing_delay;
    pauses[pause_count++] = rand_below(6 * u) + 6 * u;
  }
  std::size_t length = std::strlen(InputBuffer);
  if (length > 0 && InputBuffer[length - 1] == '\n') InputBuffer[length - 1] = '\0';
  if (log_on) {
    std::string entry = settings.user_name;
    entry += ": ";
    entry += InputBuffer;
    entry += "\n\n";
    log_write(entry.c_str());
  }
  for (int i = 0; i < pause_count; ++i) pause_ms(pauses[i]);
}

}  // namespace zarn
