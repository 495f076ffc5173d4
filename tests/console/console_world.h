// A whole program for the sysop's keys and the log: a fixed typing speed, a plain-text caller,
// actions at virtual times, and the status line as the sysop saw it change.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/conversation_world.h"
#include "support/screen_state.h"
#include "terminal/local_screen.h"

namespace zarn::testing {

inline const std::string Farewell = "It was good to talk to you. Goodbye!";

// The stamps of a log replaced by "<stamp>", each checked for the shape of a time stamp.
inline std::string masked_stamps(const std::string& log) {
  static const std::regex stamp(
      R"((\*\*\* Log (opened|closed): )[A-Z][a-z]{2}, [A-Z][a-z]{2} [1-9][0-9]?, [0-9]{4} )"
      R"((1[0-2]|[1-9]):[0-5][0-9]:[0-5][0-9] [ap]m\r\n)");
  return std::regex_replace(log, stamp, "$1<stamp>\r\n");
}

inline std::string opened() { return "\r\n*** Log opened: <stamp>\r\n\r\n"; }
inline std::string closed() { return "\r\n*** Log closed: <stamp>\r\n\r\n"; }

class ConsoleWorld : public ConversationWorld {
 public:
  explicit ConsoleWorld(bool remote = true) : ConversationWorld(small_language, remote), remote_(remote) {
    // One delay unit throughout, so that every pause has known bounds: a character of a reply
    // takes 50 to 348 ms, the pause after a caller's two Enters under 700 ms.
    settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 50;
    settings.graphics_mode = 0;
    link.on_status = [this] { run_due_actions(); };
    clock.add_event_source([this] {
      sample_status();
      return INT64_MAX;
    });
    // An action stands for something from outside, a signal or a file cut short: the program
    // wakes for it as for a signal, whether or not anything else is due.
    clock.add_event_source(
        [this] {
          int64_t next = INT64_MAX;
          for (const auto& a : actions_)
            if (!a.done) next = std::min(next, a.at_ms * 1000);
          return next;
        },
        0);
  }

  // The caller's keys: over the link, or in local mode at the keyboard.
  void caller(int64_t at_ms, const std::string& text) {
    if (remote_) link.queue_at_ms(at_ms, text);
    else keys.type(text, at_ms);
  }

  // Runs action at the first request for the link's status from at_ms on (remote mode).
  void at_ms(int64_t at_ms, std::function<void()> action) {
    actions_.push_back({at_ms, std::move(action), false});
  }

  // The status line's chat and log fields, each change once, as the sysop saw them.
  std::vector<std::string> chat_fields, log_fields;

  const std::string& screen() const { return screen_text(); }

 private:
  struct Action {
    int64_t at_ms;
    std::function<void()> run;
    bool done;
  };

  void run_due_actions() {
    for (auto& a : actions_)
      if (!a.done && clock.now_ms() >= a.at_ms) {
        a.done = true;
        a.run();
      }
  }

  static void note(std::vector<std::string>& fields, const std::string& value) {
    if (fields.empty() || fields.back() != value) fields.push_back(value);
  }

  void sample_status() {
    if (status_row != 24) return;
    std::string row = screen_row_text(24);
    note(chat_fields, row.find("NOCHAT") != std::string::npos   ? "NOCHAT"
                      : row.find(" CHAT ") != std::string::npos ? "CHAT"
                                                                : "?");
    note(log_fields, row.find("NOLOG") != std::string::npos   ? "NOLOG"
                     : row.find(" LOG ") != std::string::npos ? "LOG"
                                                              : "?");
  }

  bool remote_;
  std::vector<Action> actions_;
};

// True when the parts stand in text in this order, each after the end of the one before.
inline bool in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const auto& part : parts) {
    at = text.find(part, at);
    if (at == std::string::npos) return false;
    at += part.size();
  }
  return true;
}

}  // namespace zarn::testing
