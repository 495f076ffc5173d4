// The watcher's side of a console socket: connecting to a running copy, taking its screen into
// video memory, and sending it the sysop's keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

struct AttachedConsole {
  int fd = -1;
  bool keys = false;  // this watcher types as the sysop; the others only watch
  int node = -1;      // -1: the copy had no node number
  std::string caller;
  int exit_code = -1;      // once the call has ended
  std::string how;         // how it ended, in the copy's words
  long refused_user = -1;  // the user id of a console refused for being served by someone else
};

// Connects and waits (briefly) for the copy's greeting. False, with the reason in error, when
// nothing answers there, or when the one who answers is neither this user nor root: a fake
// console would take the sysop's keys. Nothing is read from or sent to that one.
bool console_attach(const char* path, AttachedConsole& console, std::string& error);

enum class AttachEvent { Nothing, Screen, Keys, Ended, Lost };
// The next thing the copy said, without waiting. Screen: video memory and its cursor now hold the
// copy's screen. Keys: this watcher was given the keys. Ended: the call is over (the last screen
// came before). Lost: the connection went away without an end.
AttachEvent console_attach_receive(AttachedConsole& console);

// Sends key codes in the PC keyboard's form (an extended key as 0 and its scan code, together).
void console_attach_send_keys(AttachedConsole& console, const uint8_t* codes, std::size_t count);
// The sysop's terminal was interrupted (Ctrl-C): the copy takes it as its own terminal's.
void console_attach_send_interrupt(AttachedConsole& console);
// Leaves: the call goes on.
void console_attach_close(AttachedConsole& console);

// The consoles in a directory that answer, each with its greeting; sorted by path.
struct FoundConsole {
  std::string path;
  int node;
  std::string caller;
  bool keys_free;          // no sysop has the keys
  long refused_user = -1;  // served by this user id, neither this user nor root: not attached to
};
std::vector<FoundConsole> console_find(const char* directory);

}  // namespace zarn
