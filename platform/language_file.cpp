#include "platform/language_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zarn {

namespace {

constexpr std::size_t BlockSize = 64 * 1024;

int file = -1;
// One block of the file, read at block_start; replies read back by offset mostly fall inside it.
unsigned char block[BlockSize];
int64_t block_start = 0;
std::size_t block_length = 0;
int64_t position = 0;

// Makes the block hold the byte at position; false at the end of the file or on a read fault.
bool fill_block() {
  if (position >= block_start && position < block_start + static_cast<int64_t>(block_length))
    return true;
  // Offsets are 32-bit: what lies beyond them reads as the end of the file.
  if (file < 0 || position < 0 || position >= INT32_MAX) return false;
  block_start = position;
  block_length = 0;
  std::size_t want = BlockSize;
  if (static_cast<int64_t>(want) > INT32_MAX - position) want = static_cast<std::size_t>(INT32_MAX - position);
  for (;;) {
    ssize_t n = ::pread(file, block, want, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    block_length = static_cast<std::size_t>(n);
    return true;
  }
}

}  // namespace

bool language_file_open(const char* name) {
  if (file >= 0) language_file_close();
  do file = ::open(name, O_RDONLY | O_CLOEXEC);
  while (file < 0 && errno == EINTR);
  block_start = 0;
  block_length = 0;
  position = 0;
  return file >= 0;
}

bool language_file_is_open() { return file >= 0; }

void language_file_close() {
  if (file >= 0) ::close(file);
  file = -1;
  block_start = 0;
  block_length = 0;
  position = 0;
}

int32_t language_file_tell() { return static_cast<int32_t>(position); }

void language_file_seek(int32_t offset) { position = offset; }

std::size_t language_file_read_line(char* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::size_t count = 0;
  while (count + 1 < capacity && fill_block()) {
    std::size_t at = static_cast<std::size_t>(position - block_start);
    std::size_t take = block_length - at;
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
  return count;
}

}  // namespace zarn
