// The watchers of an open console socket: taken in as they connect, greeted, sent the screen as
// video memory holds it, and the one with the keys typing as the local keyboard.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

// From here on watchers are taken in on listen_fd, greeted with the node and the caller's name,
// and the watcher with the keys types through keyboard() beside the local keyboard.
void console_watchers_open(int listen_fd, int node, const std::string& caller);
// Takes new watchers and their keys, and sends the screen when it has changed.
void console_watchers_serve();
// Someone is attached.
bool console_watchers_present();
// Sends the last screen and how the call ended to every watcher, within a short bound, closes
// them all and gives the local keyboard back.
void console_watchers_close(int exit_code, const std::string& how);

}  // namespace zarn
