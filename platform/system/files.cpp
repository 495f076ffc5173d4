/*
 * Reads small regular files whole within a size limit, and finds data files relative to the
 * running executable.
 */
#include "platform/system/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace zarn {

bool read_small_file(const char* path, std::size_t limit, std::string& text, std::string& error) {
  text.clear();
  // Without waiting: a FIFO nobody writes to would hold the open for ever.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  // Checked on the open descriptor, so the type belongs to the very file that is read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return false;
  }
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    // Checked after each chunk: exactly limit bytes pass, and on failure text keeps what was read
    // so far.
    if (text.size() > limit) {
      error = "longer than " + std::to_string(limit) + " bytes";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool file_exists(const char* path) { return ::access(path, F_OK) == 0; }

std::string installed_data_file(const char* name) {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  // readlink() adds no terminating null, so the length comes from n.
  std::string path(self, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  path.erase(slash);  // the program's folder, bin/ when installed
  // /opt/bin/app gives /opt/bin/../share/zarn/ and the name; whether that file exists is not
  // checked.
  return path + "/../share/zarn/" + name;
}

}  // namespace zarn
