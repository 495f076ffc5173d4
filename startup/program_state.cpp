#include "startup/program_state.h"

#include "common/call_limits.h"
#include "common/call_state.h"
#include "common/random.h"
#include "common/settings.h"
#include "console/log.h"
#include "conversation/keyword_matcher.h"
#include "conversation/listen.h"
#include "conversation/personal_words.h"
#include "conversation/turn.h"
#include "conversation/typing.h"
#include "language/database.h"
#include "language/reader.h"
#include "platform/screen/video.h"
#include "platform/system/signals.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

// Here, above every layer, because only start-up may reach them all. Each unit's reset stands in
// its own header beside its state; tests/startup/program_state_test.cpp holds this list to every
// global of the library, so a unit that gains state and no reset here fails it.
void reset_program_state() {
  turn_reset();
  keyword_matcher_reset();
  personal_words_reset();
  listen_reset();
  typing_reset();
  log_reset();
  close_language_file();
  reader_reset();
  database_reset();
  link_reset();
  local_screen_reset();
  output_reset();
  call_limits_reset();
  call_state_reset();
  random_reset();
  settings_reset();
  // The platform's parts that the program sets up: the screen and the signals.
  set_video_hooks(nullptr);
  video_reset();
  restore_signals();
}

}  // namespace zarn
