#include "platform/language_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zarn {

namespace {

constexpr std::size_t BlockSize = 64 * 1024;
constexpr std::size_t PageSize = 4096;
constexpr std::size_t PageCount = BlockSize / PageSize;

int file = -1;
// The block holds pages of the file, each in the slot its number gives (number modulo
// PageCount): a file of up to 64 KiB stays whole in memory, and a read-back that misses in a
// larger one costs one page, not a whole block.
unsigned char block[BlockSize];
int64_t slot_page[PageCount] = {};        // the page in each slot, or -1
std::size_t slot_length[PageCount] = {};  // its bytes; fewer than a page at the end of the file
int64_t position = 0;
// No seek since the last read: a miss then reads ahead to the end of the block in one call.
bool reading_on = false;

void forget_pages() {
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
    if (static_cast<int64_t>(want) > INT32_MAX - page_start) want = static_cast<std::size_t>(INT32_MAX - page_start);
    ssize_t n;
    do n = ::pread(file, block + slot * PageSize, want, static_cast<off_t>(page_start));
    while (n < 0 && errno == EINTR);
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

}  // namespace

bool language_file_open(const char* name) {
  if (file >= 0) language_file_close();
  // Without waiting, so that a FIFO nobody writes to cannot hold the start up; anything but a
  // regular file (a FIFO, a directory, a device) is no language file.
  do file = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (file < 0 && errno == EINTR);
  struct stat st{};
  if (file >= 0 && (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(file);
    file = -1;
  }
  forget_pages();
  position = 0;
  reading_on = true;
  return file >= 0;
}

bool language_file_is_open() { return file >= 0; }

void language_file_close() {
  if (file >= 0) ::close(file);
  file = -1;
  forget_pages();
  position = 0;
  reading_on = false;
}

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
