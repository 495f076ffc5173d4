#include "conversation/listen.h"

#include <cstring>
#include <string>

#include "common/call_limits.h"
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
  for (char* p = InputBuffer;
       (p = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(last - p))));)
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

// The call ends while the caller is typing: the half line is neither answered nor logged.
void abandon_line() {
  InputBuffer[0] = '\0';
  input_length = 0;
  if (output_column != 0) put_char('\n', RoleSysop);
}

}  // namespace

void listen_reset() {
  std::memset(InputBuffer, 0, sizeof InputBuffer);
  input_length = 0;
}

unsigned char take_key() {
  unsigned char key = link_read();
  if (key == '\r') key = '\n';
  if (key == 0) return 0;
  restart_silence();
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

namespace {

enum class Listening { Collect, WaitAfterEnter, Done };

// Where a line stands once a key has been taken into it.
Listening after_taken_key() {
  if (input_length == -1) return Listening::Done;
  join_inner_line_feeds();
  return std::strchr(InputBuffer, '\n') ? Listening::WaitAfterEnter : Listening::Collect;
}

}  // namespace

void listen() {
  // The pauses before the reply are drawn when the line ends and waited out after it is logged,
  // so that a caller who hangs up right after the line still finds it in the log.
  int32_t pauses[2] = {0, 0};
  int pause_count = 0;
  bool done = false;
  auto silent_end = [&pauses, &pause_count] {
    put_char('\n', RoleSysop);
    int u = typing_delay;
    pauses[pause_count++] = rand_below(4 * u) + 2 * u;
  };
  restart_silence();
  if (input_length != -1) {
    Listening next = Listening::Collect;
    const std::size_t typed = std::strlen(InputBuffer);
    if (typed > 0 && InputBuffer[typed - 1] == '\n') {
      // The caller ended the line with one Enter while the reply was typed: their three seconds
      // run from now, or a caller who says nothing more would never be answered. A second Enter
      // finishes the line without a pause, as it does when the caller's next key is awaited.
      int key = wait_after_enter();
      if (key < 0) {
        silent_end();
        next = Listening::Done;
      } else {
        next = after_taken_key();
        done = next == Listening::Done;
      }
    }
    while (next != Listening::Done) {
      if (next == Listening::Collect) {
        poll();
        if (call_limit_passed()) {
          abandon_line();
          return;
        }
        if (!link_ready()) continue;
        take_key();
        next = after_taken_key();
        done = next == Listening::Done;
        continue;
      }
      int key = wait_after_enter();
      if (key == '\n') {
        done = true;
        int u = typing_delay;
        pauses[pause_count++] = rand_below(7 * u) + 7 * u;
        break;
      }
      if (key >= 0) {
        join_all_line_feeds();
        next = Listening::Collect;
        continue;
      }
      silent_end();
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
