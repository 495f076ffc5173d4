#include "language/database.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/fresh_state.h"
#include "common/random.h"
#include "language/reader.h"
#include "platform/system/language_file.h"

namespace zarn {

ResponseDatabase response_database;

namespace {

int32_t alloc_limit = -1;

constexpr std::size_t ReserveBytes = 256 * 1024;
void* reserve = nullptr;

[[noreturn]] void out_of_memory() {
  std::set_new_handler(nullptr);
  std::free(reserve);
  reserve = nullptr;
  language_error("Out of memory");
}

void on_failed_new() { out_of_memory(); }

void free_reply_list(ResponseRef* ref) {
  while (ref) {
    ResponseRef* next = ref->next;
    std::free(ref);
    ref = next;
  }
}

// Frees a run of entries together with their reply lists, each shared list once.
void free_keyword_list(KeywordEntry* entry) {
  bool first = true;
  ResponseRef* previous_replies = nullptr;
  while (entry) {
    if (first || entry->replies != previous_replies) free_reply_list(entry->replies);
    first = false;
    previous_replies = entry->replies;
    KeywordEntry* next = entry->next;
    std::free(entry->text);
    std::free(entry);
    entry = next;
  }
}

const ResponseRef* follow(const ResponseRef* ref, int32_t steps) {
  for (int32_t i = 0; i < steps && ref && ref->next; ++i) ref = ref->next;
  return ref;
}

// The lines read back lately, as read_line_at gave them, so that a reply said again costs a lookup
// instead of a read through the pages. They are dropped whenever the pages may have changed, so
// what is given is what a read would give; the reader's line count moves on as a read moves it.
struct CachedLine {
  uint32_t epoch;  // current only when equal to cache.epoch
  int32_t offset;
  int32_t line_offset;  // where the reader's last physical line began
  uint32_t start;       // in cache_text
  uint16_t length;
  uint16_t lines;  // physical lines the read passed over
};
constexpr std::size_t CacheSlots = 4096;
constexpr std::size_t CacheTextBytes = 256 * 1024;
CachedLine cache_slots[CacheSlots];
char cache_text[CacheTextBytes];
// Where the cache stands; apart from the two above, which start as zeros.
struct LineCache {
  std::size_t used = 0;
  std::size_t count = 0;
  uint32_t epoch = 1;
  uint64_t generation = ~uint64_t{0};
};
LineCache cache;

void drop_cache_if_stale() {
  const uint64_t now = language_file_generation();
  if (now == cache.generation) return;
  cache.generation = now;
  if (++cache.epoch == 0) {
    for (CachedLine& slot : cache_slots) slot.epoch = 0;
    cache.epoch = 1;
  }
  cache.used = 0;
  cache.count = 0;
}

std::size_t cache_home(int32_t offset) {
  return static_cast<std::size_t>((static_cast<uint32_t>(offset) * 0x9E3779B1u) >> 20) & (CacheSlots - 1);
}

std::size_t give(const char* text, std::size_t length, char* out, std::size_t capacity) {
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return length;
}

std::size_t read_cached(int32_t offset, char* out, std::size_t capacity) {
  drop_cache_if_stale();
  std::size_t slot = cache_home(offset);
  for (; cache_slots[slot].epoch == cache.epoch; slot = (slot + 1) & (CacheSlots - 1)) {
    const CachedLine& line = cache_slots[slot];
    if (line.offset != offset) continue;
    line_number += line.lines;
    line_offset = line.line_offset;
    return give(cache_text + line.start, line.length, out, capacity);
  }
  const int32_t lines_before = line_number;
  const char* text = read_line_at(offset);
  const std::size_t length = std::strlen(text);
  const std::size_t given = give(text, length, out, capacity);
  // The read may have brought in pages, and the slot found may no longer be the one.
  drop_cache_if_stale();
  if (2 * (cache.count + 1) > CacheSlots || length > CacheTextBytes - cache.used) {
    cache.generation = ~uint64_t{0};
    drop_cache_if_stale();
  }
  slot = cache_home(offset);
  while (cache_slots[slot].epoch == cache.epoch) slot = (slot + 1) & (CacheSlots - 1);
  cache_slots[slot] = CachedLine{cache.epoch,
                                 offset,
                                 line_offset,
                                 static_cast<uint32_t>(cache.used),
                                 static_cast<uint16_t>(length),
                                 static_cast<uint16_t>(line_number - lines_before)};
  std::memcpy(cache_text + cache.used, text, length);
  cache.used += length;
  ++cache.count;
  return given;
}

std::size_t read_ref_into(const ResponseRef* ref, char* out, std::size_t capacity) {
  if (!ref) return give("", 0, out, capacity);
  return read_cached(ref->offset, out, capacity);
}

char* read_ref(const ResponseRef* ref) {
  if (!ref) {
    // Only a database that was never parsed has no record to give.
    LineBuffer[0] = '\0';
    return LineBuffer;
  }
  return read_line_at(ref->offset);
}

}  // namespace

char* read_line_at(int32_t offset) {
  language_file_seek(offset);
  char* text = next_line();
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

std::size_t read_line_into(int32_t offset, char* out, std::size_t capacity) {
  return read_cached(offset, out, capacity);
}

void recheck_language_file() { language_file_check_identity(); }

char* pick_random_reply() {
  int32_t k = rand_below(response_database.random_count);
  return read_ref(follow(response_database.random_replies, k));
}

char* pick_set_reply(const KeywordEntry* entry) {
  int32_t k = rand_below(entry->reply_count);
  return read_ref(follow(entry->replies, k));
}

std::size_t pick_random_reply_into(char* out, std::size_t capacity) {
  int32_t k = rand_below(response_database.random_count);
  return read_ref_into(follow(response_database.random_replies, k), out, capacity);
}

std::size_t pick_set_reply_into(const KeywordEntry* entry, char* out, std::size_t capacity) {
  int32_t k = rand_below(entry->reply_count);
  return read_ref_into(follow(entry->replies, k), out, capacity);
}

void free_database() {
  ResponseDatabase& db = response_database;
  free_keyword_list(db.keywords);
  free_reply_list(db.random_replies);
  for (PersonalPair* pair = db.personal_pairs; pair;) {
    PersonalPair* next = pair->next;
    std::free(pair->first);
    std::free(pair->second);
    std::free(pair);
    pair = next;
  }
  // An unfinished set's entries have no reply list yet; its replies are held apart.
  free_keyword_list(db.unfinished_keywords);
  free_reply_list(db.unfinished_replies);
  db = ResponseDatabase{};
}

void* database_alloc(std::size_t size) {
  void* block = nullptr;
  if (alloc_limit != 0) block = std::malloc(size);
  if (alloc_limit > 0) --alloc_limit;
  if (!block) out_of_memory();
  return block;
}

void watch_memory(bool on) {
  std::set_new_handler(on ? on_failed_new : nullptr);
  if (on && !reserve) reserve = std::malloc(ReserveBytes);
  if (!on) {
    std::free(reserve);
    reserve = nullptr;
  }
}

void set_database_alloc_limit(int32_t blocks) { alloc_limit = blocks; }

void database_reset() {
  free_database();
  std::memset(cache_slots, 0, sizeof cache_slots);
  std::memset(cache_text, 0, sizeof cache_text);
  renew(cache);
  watch_memory(false);
  alloc_limit = -1;
}

}  // namespace zarn
