/*
 * Turns the language file into linked lists and line offsets in response_database.
 * parse_language_file rewinds the file and loops over begin lines, handing each section to its own
 * parser, which pulls lines with next_line and returns once the end line is in LineBuffer.
 * LineBuffer and line_offset are overwritten by each read, so a parser copies the text or notes
 * the offset before it reads on. Faults go to language_error, which does not return, so the code
 * after such a call relies on the check having passed.
 */
#include "language/parser.h"

#include <cstdint>
#include <cstring>

#include "common/name_macros.h"
#include "common/settings.h"
#include "common/text.h"
#include "language/database.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "terminal/local_screen.h"

namespace zarn {

namespace {

constexpr int MaxKeywordsPerSet = 100;
// Counts are 16-bit: lines beyond these in one list are read but not stored.
constexpr int16_t MaxReplies = INT16_MAX;
// random_count stores the count minus one, so 32768 lines give 32767, the largest 16-bit value.
constexpr int32_t MaxRandomLines = int32_t{INT16_MAX} + 1;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// text begins with word, without regard to the case of a to z.
bool begins_with(const char* text, const char* word) {
  // A text shorter than word stops here too: its closing zero differs from word's next character,
  // so nothing past it is read.
  for (; *word; ++text, ++word)
    if (fold(*text) != fold(*word)) return false;
  return true;
}

bool same_name(const char* text, const char* name) {
  return begins_with(text, name) && text[std::strlen(name)] == '\0';
}

bool is_end_line(const char* line) { return begins_with(line, "!End"); }

char* stored_text(const char* text, std::size_t length) {
  char* block = static_cast<char*>(database_alloc(length + 1));
  std::memcpy(block, text, length);
  block[length] = '\0';
  return block;
}

// " LINE ", upper-cased; a keyword also has its name macros filled in first. The frame is put on
// after the macros so that a cut of a grown text never takes the closing blank.
char* storage_form(const char* line, bool fill_macros) {
  char scratch[TextSize];
  scratch[0] = ' ';
  copy_text(scratch + 1, sizeof scratch - 2, line);
  if (fill_macros) expand_name_macros(scratch + 1, sizeof scratch - 2);
  std::size_t length = std::strlen(scratch);
  scratch[length++] = ' ';
  scratch[length] = '\0';
  upper_case_text(scratch);
  return stored_text(scratch, length);
}

ResponseRef* new_ref(int32_t offset) {
  auto* ref = static_cast<ResponseRef*>(database_alloc(sizeof(ResponseRef)));
  ref->offset = offset;
  ref->next = nullptr;
  return ref;
}

// A name set before the parse wins; the file's line is read all the same and passed over.
void take_name(char* name) {
  if (name[0] == '\0') copy_text(name, NameSize, LineBuffer);
}

}  // namespace

void parse_general() {
  ResponseDatabase& db = response_database;
  next_line();
  db.closing_offset = line_offset;
  next_line();
  db.farewell_offset = line_offset;
  next_line();
  db.complaint_offset = line_offset;
  next_line();
  take_name(settings.sysop_name);
  next_line();
  take_name(settings.user_name);
  next_line();
  take_name(settings.board_name);
  if (!is_end_line(next_line())) language_error("Expecting !End directive");
}

// Keywords start in the first column and replies with a blank: HI and HELLO followed by two
// indented lines become two entries sharing one list, each with reply_count 2.
void parse_response() {
  ResponseDatabase& db = response_database;
  KeywordEntry* list_tail = db.keywords;
  while (list_tail && list_tail->next) list_tail = list_tail->next;

  // From here on the line that ends one set is already in LineBuffer and opens the next, so the
  // outer loop tests it without reading.
  next_line();
  while (!is_end_line(LineBuffer)) {
    KeywordEntry* set_tail = nullptr;
    int keyword_count = 0;
    while (!is_blank(LineBuffer[0])) {
      if (keyword_count == MaxKeywordsPerSet) language_error("Too many keywords for one set of responses");
      auto* entry = static_cast<KeywordEntry*>(database_alloc(sizeof(KeywordEntry)));
      *entry = KeywordEntry{nullptr, nullptr, nullptr, 0};
      // Linked before its text is allocated, so that a failure in storage_form leaves the entry
      // reachable from unfinished_keywords.
      if (set_tail) set_tail->next = entry;
      else db.unfinished_keywords = entry;
      set_tail = entry;
      ++keyword_count;
      entry->text = storage_form(LineBuffer, true);
      next_line();
    }
    if (keyword_count == 0) language_error("Need keyword before response");

    // The indented line that ended the keywords is the first reply, and line_offset still points
    // at it.
    ResponseRef* reply_tail = new_ref(line_offset);
    db.unfinished_replies = reply_tail;
    int16_t reply_count = 1;
    while (is_blank(next_line()[0])) {
      // The loop condition has read this line already; surplus ones are passed over until the next
      // set's keyword or the end line.
      if (reply_count == MaxReplies) continue;
      ResponseRef* ref = new_ref(line_offset);
      reply_tail->next = ref;
      reply_tail = ref;
      ++reply_count;
    }

    for (KeywordEntry* entry = db.unfinished_keywords; entry; entry = entry->next) {
      entry->replies = db.unfinished_replies;
      entry->reply_count = reply_count;
    }
    if (list_tail) list_tail->next = db.unfinished_keywords;
    else db.keywords = db.unfinished_keywords;
    list_tail = set_tail;
    // The set now belongs to the keyword list; pointers left here would give a release two ways to
    // the same blocks.
    db.unfinished_keywords = nullptr;
    db.unfinished_replies = nullptr;
  }
}

void parse_random_response() {
  ResponseDatabase& db = response_database;
  ResponseRef* tail = db.random_replies;
  while (tail && tail->next) tail = tail->next;
  int32_t count = 0;
  while (!is_end_line(next_line())) {
    if (count == MaxRandomLines) continue;
    ResponseRef* ref = new_ref(line_offset);
    if (tail) tail->next = ref;
    else db.random_replies = ref;
    tail = ref;
    ++count;
  }
  // A line that matches no keyword must have something to be answered with.
  if (count == 0) language_error("No random responses");
  db.random_count = static_cast<int16_t>(count - 1);
}

// Two lines make a pair, stored without filling in macros.
void parse_personal() {
  ResponseDatabase& db = response_database;
  PersonalPair* tail = db.personal_pairs;
  while (tail && tail->next) tail = tail->next;
  while (!is_end_line(next_line())) {
    auto* pair = static_cast<PersonalPair*>(database_alloc(sizeof(PersonalPair)));
    *pair = PersonalPair{nullptr, nullptr, nullptr};
    if (tail) tail->next = pair;
    else db.personal_pairs = pair;
    tail = pair;
    pair->first = storage_form(LineBuffer, false);
    next_line();
    pair->second = storage_form(LineBuffer, false);
  }
}

void parse_language_file() {
  local_print("*** Parsing language file...");
  // Moves the file position only; line_number runs on, so a second parse needs reader_reset first
  // to report the right lines.
  language_file_seek(0);
  bool general = false, response = false, random = false, personal = false;
  // Ends with the fourth section, so text behind it is not parsed; a missing section ends in a
  // fault, at the latest at the end of the file.
  while (!(general && response && random && personal)) {
    next_line();
    if (!begins_with(LineBuffer, "!Begin")) language_error("Expeting !Begin statement");
    const char* name = word_at(1);
    if (same_name(name, "General")) {
      if (general) language_error("Already parsed General section");
      parse_general();
      general = true;
    } else if (same_name(name, "Response")) {
      if (response) language_error("Already parsed Response section");
      if (!general) language_error("General section must come before Response section");
      parse_response();
      response = true;
    } else if (same_name(name, "RandomResponse")) {
      if (random) language_error("Already parsed Random Response section");
      parse_random_response();
      random = true;
    } else if (same_name(name, "Personal")) {
      if (personal) language_error("Already parsed Personal section");
      parse_personal();
      personal = true;
    } else {
      language_error("Unknown section declaration");
    }
  }
  local_print(" Done!\n\n");
}

}  // namespace zarn
