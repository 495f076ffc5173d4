// The place of a console socket in the file system: claimed before the socket is offered, given
// back at the end.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/remote/console_socket.h"

namespace zarn {

// The socket's folder is held open: what is done to the file after the bind goes through it.
struct ConsolePlace {
  int folder_fd = -1;
  std::string name;  // the socket file's name in the folder
  dev_t device = 0;  // the socket file as it was made, so that only it is removed
  ino_t inode = 0;
};

// Makes the socket at path listen (mode 0600, its directory made with mode 0700 when missing). A
// socket file nobody answers on is replaced; one that answers is left alone (InUse). On InUse and
// Failed, why says what happened, for the sysop.
ConsoleOpening console_place_claim(const std::string& path, int& listen_fd, ConsolePlace& place,
                                   std::string& why);
// Removes the socket file when it is still the one that was made, and lets the folder go.
void console_place_release(ConsolePlace& place);
// The same with nothing but calls that are safe in a signal handler.
void console_place_release_in_crash(const ConsolePlace& place);

}  // namespace zarn
