// The sysop's console offered on a Unix socket, for a sysop who is not at the board's terminal:
// watchers see the screen as video memory holds it, and one of them types as the local keyboard.
// Nothing here runs until the socket is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn {

// The socket's path from its pattern: %n is the node number (nothing when there is none, node
// below 0), %% a percent sign.
std::string console_socket_path(const char* pattern, int node);

enum class ConsoleOpening { Opened, InUse, Failed };
// Offers the console at path: mode 0600, its directory made (mode 0700) when missing. A socket
// file nobody answers on is replaced; one that answers is left alone (InUse). On InUse and
// Failed, why says what happened, for the sysop. From here on the watcher with the keys types
// through keyboard() beside the local keyboard, and every way out closes the socket.
ConsoleOpening console_socket_open(const char* path, int node, const char* caller_name, std::string& why);
bool console_socket_active();
// Someone watches the screen through the socket.
bool console_socket_watched();

// Takes new watchers and their keys, and sends the screen when it has changed. Called at every
// polling pass; with nothing new it costs one poll of the descriptors and a compare.
void console_socket_serve();

// How the call ended, for the watchers' last line: set by the ways out before they end.
void console_socket_ending(const char* how);

// Sends the last screen and the end to the watchers, closes the socket and removes its file.
void console_socket_close(int exit_code);

// What the console says on its socket (SOCK_SEQPACKET, one message per packet, the first byte
// its kind).
namespace console_wire {
// From the console.
inline constexpr uint8_t Hello = 'H';   // role, node (2 bytes, low first), the caller's name
inline constexpr uint8_t Role = 'R';    // role: this watcher now has the keys
inline constexpr uint8_t Screen = 'S';  // cursor row, cursor column, the 4000 bytes of video memory
inline constexpr uint8_t End = 'E';     // exit code, how the call ended
// From a watcher.
inline constexpr uint8_t Keys = 'K';       // key codes as the PC keyboard gives them
inline constexpr uint8_t Interrupt = 'I';  // the sysop's terminal was interrupted (Ctrl-C)

inline constexpr uint8_t Watching = 0;
inline constexpr uint8_t HasKeys = 1;
inline constexpr std::size_t MaxMessage = 8192;
}  // namespace console_wire

}  // namespace zarn
