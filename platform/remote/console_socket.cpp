/*
 * Runs the one console socket of the process, from claiming its file to taking it away. Opening
 * claims the place, hands the listening descriptor to the watchers and registers the cleanups;
 * closing tells the watchers how the call ended before the file and the descriptor go. The open
 * flag in server guards these steps, so serving or closing without an open socket does nothing.
 */
#include "platform/remote/console_socket.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/remote/console_place.h"
#include "platform/remote/console_watchers.h"
#include "platform/system/process.h"
#include "platform/system/signals.h"

namespace zarn {

namespace {

struct Server {
  bool open = false;
  int listen_fd = -1;
  ConsolePlace place;
  std::string ending;
};

Server server;

std::string ending_text(int exit_code) {
  if (!server.ending.empty()) return server.ending;
  switch (exit_code) {
    case 0: return "the conversation ended";
    case 1: return "the call ended on a fault";
    default: return "the program ended";
  }
}

void close_at_exit() { console_socket_close(platform_exit_code()); }

// A crash leaves no socket file behind either; only calls that are safe in a handler.
void remove_in_crash() {
  if (server.open) console_place_release_in_crash(server.place);
}

}  // namespace

std::string console_socket_path(const char* pattern, int node) {
  std::string path;
  // With node 3, "a%n" gives "a3"; with a negative node it gives "a". "%%" gives one percent sign,
  // and a percent sign before anything else, or at the end, is copied as it stands.
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'n') {
      if (node >= 0) path += std::to_string(node);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      path += '%';
      ++p;
    } else {
      path += *p;
    }
  }
  return path;
}

ConsoleOpening console_socket_open(const char* path, int node, const char* caller_name, std::string& why) {
  why.clear();
  if (server.open) return ConsoleOpening::Opened;
  int fd = -1;
  ConsoleOpening opening = console_place_claim(path, fd, server.place, why);
  if (opening != ConsoleOpening::Opened) return opening;
  // Set only after the claim has filled in place, because the crash cleanup reads place as soon as
  // this is true.
  server.open = true;
  server.listen_fd = fd;
  server.ending.clear();
  console_watchers_open(fd, node, caller_name ? caller_name : "");
  // Both ways out are covered: platform_exit runs this cleanup but skips atexit, while a plain
  // exit runs only the atexit one. A second run finds the socket closed and returns.
  add_exit_cleanup(close_at_exit);
  add_crash_cleanup(remove_in_crash);
  static bool at_exit_too = false;
  if (!at_exit_too) std::atexit(close_at_exit);
  at_exit_too = true;
  return ConsoleOpening::Opened;
}

bool console_socket_active() { return server.open; }

bool console_socket_watched() { return server.open && console_watchers_present(); }

void console_socket_serve() {
  if (server.open) console_watchers_serve();
}

void console_socket_ending(const char* how) {
  if (server.open) server.ending = how;
}

void console_socket_close(int exit_code) {
  if (!server.open) return;
  console_watchers_close(exit_code, ending_text(exit_code));
  // The file goes while the socket still answers, so that no copy starting now takes it for one
  // left behind.
  console_place_release(server.place);
  ::close(server.listen_fd);
  server.listen_fd = -1;
  server.open = false;
}

}  // namespace zarn
