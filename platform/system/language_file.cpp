#include "platform/system/language_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/system/clock.h"

namespace zarn {

namespace {

constexpr std::size_t BlockSize = 256 * 1024;
constexpr std::size_t PageSize = 4096;
constexpr std::size_t PageCount = BlockSize / PageSize;

int file = -1;
// The block holds pages of the file, each in the slot its number gives (number modulo
// PageCount): a file of up to 256 KiB stays whole in memory, and a read-back that misses in a
// larger one costs one page, not a whole block. The file's identity is looked at once a turn
// (language_file_check_identity), so what is held is never older than the turn.
unsigned char block[BlockSize];
int64_t slot_page[PageCount] = {};        // the page in each slot, or -1
std::size_t slot_length[PageCount] = {};  // its bytes; fewer than a page at the end of the file
int64_t position = 0;
// What the pages were read from, and when that was last looked at.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified = {};
};
Identity identity;
bool checked = false;
int64_t checked_at_us = 0;
// No seek since the last read: a miss then reads ahead to the end of the block in one call.
bool reading_on = false;
// Moves on whenever what the pages hold may change.
uint64_t generation = 0;

void forget_pages() {
  ++generation;
  for (std::size_t s = 0; s < PageCount; ++s) {
    slot_page[s] = -1;
    slot_length[s] = 0;
  }
}

// Makes the block hold the byte at position; false at the end of the file or on a read fault.
// Gives where the byte lies in the block and how many bytes of its page follow it there.
bool fill_block(std::size_t& at, std::size_t& available) {
  // Offsets are 32-bit: what lies beyond them reads as the end of the file.
  if (file < 0 || position < 0 || position >= INT32_MAX) return false;
  const int64_t page = position / static_cast<int64_t>(PageSize);
  const std::size_t slot = static_cast<std::size_t>(page) % PageCount;
  const std::size_t offset = static_cast<std::size_t>(position % static_cast<int64_t>(PageSize));
  if (slot_page[slot] != page || offset >= slot_length[slot]) {
    std::size_t pages = reading_on ? PageCount - slot : 1;
    const int64_t page_start = page * static_cast<int64_t>(PageSize);
    std::size_t want = pages * PageSize;
    if (static_cast<int64_t>(want) > INT32_MAX - page_start)
      want = static_cast<std::size_t>(INT32_MAX - page_start);
    ssize_t n;
    do n = ::pread(file, block + slot * PageSize, want, static_cast<off_t>(page_start));
    while (n < 0 && errno == EINTR);
    ++generation;
    std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
    // Every slot that the read wrote into holds its new page, however short.
    for (std::size_t k = 0; k < pages && (k == 0 || k * PageSize < got); ++k) {
      slot_page[slot + k] = page + static_cast<int64_t>(k);
      std::size_t rest = got > k * PageSize ? got - k * PageSize : 0;
      slot_length[slot + k] = rest < PageSize ? rest : PageSize;
    }
    if (offset >= slot_length[slot]) return false;
  }
  at = slot * PageSize + offset;
  available = slot_length[slot] - offset;
  return true;
}

Identity identity_of(const struct stat& st) { return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

bool same_contents(const Identity& a, const Identity& b) {
  return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

// Without waiting, so that a FIFO nobody writes to cannot hold the start up; anything but a
// regular file (a FIFO, a directory, a device) is no language file.
std::string open_error;

int open_for_reading(const char* name) {
  int fd;
  do fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) open_error = std::strerror(errno);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    open_error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    fd = -1;
  }
  return fd;
}

void take_identity() {
  struct stat st;
  identity = ::fstat(file, &st) == 0 ? identity_of(st) : Identity{};
  checked = false;
}

}  // namespace

bool language_file_open(const char* name) {
  if (file >= 0) language_file_close();
  file = open_for_reading(name);
  forget_pages();
  position = 0;
  reading_on = true;
  if (file < 0) return false;
  take_identity();
  return true;
}

void language_file_check_identity() {
  if (file < 0) return;
  const int64_t now = clock().coarse_now_us();
  // A clock put in place of another may stand behind the last look: that one is due.
  if (checked && now >= checked_at_us && now - checked_at_us < LanguageFileCheckIntervalUs) return;
  checked = true;
  checked_at_us = now;
  // Only the opened file counts: the offsets are its own, so a file saved under its name by
  // rename (as editors save) is not read in its place.
  struct stat st;
  if (::fstat(file, &st) != 0) return;
  const Identity now_there = identity_of(st);
  if (!same_contents(now_there, identity)) forget_pages();
  identity = now_there;
}

const std::string& language_file_open_error() { return open_error; }

bool language_file_is_open() { return file >= 0; }

void language_file_close() {
  if (file >= 0) ::close(file);
  file = -1;
  identity = Identity{};
  forget_pages();
  position = 0;
  reading_on = false;
}

uint64_t language_file_generation() { return generation; }

int32_t language_file_tell() { return static_cast<int32_t>(position); }

void language_file_seek(int32_t offset) {
  position = offset;
  reading_on = false;
}

std::size_t language_file_read_line(char* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::size_t count = 0;
  std::size_t at = 0;
  std::size_t take = 0;
  while (count + 1 < capacity && fill_block(at, take)) {
    if (take > capacity - 1 - count) take = capacity - 1 - count;
    const unsigned char* from = block + at;
    const void* line_end = std::memchr(from, '\n', take);
    if (line_end) take = static_cast<std::size_t>(static_cast<const unsigned char*>(line_end) - from) + 1;
    std::memcpy(buffer + count, from, take);
    count += take;
    position += static_cast<int64_t>(take);
    if (line_end) break;
  }
  buffer[count] = '\0';
  reading_on = true;
  return count;
}

}  // namespace zarn
