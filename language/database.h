// The in-memory index of the language file: keywords and personal words as text, every other line
// as the byte offset of its line, read back from the file whenever it is used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn {

struct ResponseRef {
  int32_t offset;
  ResponseRef* next;
};

struct KeywordEntry {
  char* text;            // " KEYWORD ": framed by blanks, macros filled in, upper-cased
  ResponseRef* replies;  // the set's reply list, shared by every keyword of the set
  KeywordEntry* next;
  int16_t reply_count;
};

struct PersonalPair {
  char* first;   // " WORD ", upper-cased
  char* second;  // empty until the second line of the pair has been read
  PersonalPair* next;
};

struct ResponseDatabase {
  KeywordEntry* keywords = nullptr;
  ResponseRef* random_replies = nullptr;
  int16_t random_count = -1;  // the number of random lines minus one
  PersonalPair* personal_pairs = nullptr;
  int32_t closing_offset = 0;
  int32_t farewell_offset = 0;
  int32_t complaint_offset = 0;
  // The set that the parse is reading: its keywords and replies, not yet in the keyword list.
  // They are held here so that a parse ended in the middle of a set leaves nothing behind.
  KeywordEntry* unfinished_keywords = nullptr;
  ResponseRef* unfinished_replies = nullptr;
};

extern ResponseDatabase response_database;

// The line that begins at offset, without its leading blanks and its line end, in LineBuffer.
char* read_line_at(int32_t offset);

// The same line copied into out (capacity bytes, cut to fit), its length returned. Lines read
// lately are kept, as long as the file's pages stand, so that this is mostly a lookup; the
// reader's line count and offset move on as the read would move them. LineBuffer is left alone
// when the line was kept.
std::size_t read_line_into(int32_t offset, char* out, std::size_t capacity);

// Called once at the start of each turn: a language file changed since its lines were last read
// is read anew, so that a change made while the program runs shows.
void recheck_language_file();

// One of the random replies; the last line of the section is never chosen.
char* pick_random_reply();

// One of the replies of the entry's set, the last one included.
char* pick_set_reply(const KeywordEntry* entry);

// The same two, the line copied into out as read_line_into does; the draws are the same.
std::size_t pick_random_reply_into(char* out, std::size_t capacity);
std::size_t pick_set_reply_into(const KeywordEntry* entry, char* out, std::size_t capacity);

// Releases the whole database, or as much as a half-done parse attached.
void free_database();

// A heap block for a record or a stored text; ends the program with "Out of memory" when the
// heap has none.
void* database_alloc(std::size_t size);

// While on, a failed allocation of any kind ends the program as the parse's records do, with "Out
// of memory": switched on for the parse and the engine's preparation. A reserve kept meanwhile is
// given back first, so that the report and the shutdown find room.
void watch_memory(bool on);

// Tests: the heap runs out after that many more blocks of database_alloc; -1 never.
void set_database_alloc_limit(int32_t blocks);

// The database released, the lines read lately forgotten, the heap watched no more and without a
// limit: as a program starts.
void database_reset();

}  // namespace zarn
