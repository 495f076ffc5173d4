#include "language/database.h"

#include <cstdlib>
#include <new>

#include "common/random.h"
#include "language/reader.h"
#include "platform/language_file.h"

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

void recheck_language_file() { language_file_check_identity(); }

char* pick_random_reply() {
  int32_t k = rand_below(response_database.random_count);
  return read_ref(follow(response_database.random_replies, k));
}

char* pick_set_reply(const KeywordEntry* entry) {
  int32_t k = rand_below(entry->reply_count);
  return read_ref(follow(entry->replies, k));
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

}  // namespace zarn
