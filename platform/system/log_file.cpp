#include "platform/system/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system/shown_text.h"
#include "platform/system/signals.h"

namespace zarn {

namespace {
int log_fd = -1;
}

bool log_file_open(const char* name) {
  if (log_fd >= 0) return true;
  // Without waiting: a FIFO nobody reads would hold the open for ever. Only a regular file is a
  // log: a pipe whose reader stops, or a device, could hold a write for ever, beyond any signal.
  int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return false;
  struct stat info {};
  int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  log_fd = fd;
  return true;
}

bool log_file_is_open() { return log_fd >= 0; }

bool log_file_still_named(const char* name) {
  if (log_fd < 0) return true;
  struct stat named {
  }, open_file{};
  if (::fstat(log_fd, &open_file) != 0) return true;
  return ::stat(name, &named) == 0 && named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

bool log_file_write(const char* text, std::size_t length) {
  if (log_fd < 0) return true;
  std::string entry;
  entry.reserve(length + 8);
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == '\n') entry += "\r\n";
    else if (ch == '\r' || ch == '\b' || ch == '\t') entry += static_cast<char>(ch);
    else append_caret_form(entry, ch);
  }
  // One write per entry, so that an entry is never left half in the program's memory.
  struct stat before {};
  bool sized = ::fstat(log_fd, &before) == 0;
  const char* p = entry.data();
  std::size_t left = entry.size();
  while (left > 0) {
    ssize_t n = ::write(log_fd, p, left);
    // A signal that ends the call is not written past.
    if (n < 0 && errno == EINTR && !termination_signalled() && !interrupt_signalled()) continue;
    if (n <= 0) {
      // What the file took of a torn entry goes again, so that the log ends with a whole one.
      if (sized && left < entry.size()) {
        int cut = ::ftruncate(log_fd, before.st_size);
        (void)cut;
      }
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void log_file_write_in_handler(const char* bytes, std::size_t length) {
  while (log_fd >= 0 && length > 0) {
    ssize_t n = ::write(log_fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

bool log_file_sync() {
  if (log_fd < 0) return true;
  if (::fdatasync(log_fd) == 0) return true;
  // A FIFO or a device cannot be synced, which loses nothing.
  return errno != EIO && errno != ENOSPC && errno != EDQUOT;
}

void log_file_close() {
  if (log_fd < 0) return;
  ::fdatasync(log_fd);
  ::flock(log_fd, LOCK_UN);
  ::close(log_fd);
  log_fd = -1;
}

}  // namespace zarn
