/*
 * Joins the parsed keyword list with the lines of the file and works out what a caller's line
 * meets in it. keyword_table fills two vectors by walking the same list, so one index serves both.
 * It keeps pointers into response_database and is good only while that stays loaded. line_chances
 * takes a line through the steps of a turn: cut, normalise, look for the closing keyword, and only
 * then scan.
 */
#include "tools/lab/keywords.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "conversation/reply_selection.h"
#include "conversation/turn.h"
#include "language/database.h"
#include "tools/lab/callers.h"

namespace zarn::lab {

namespace {

// Words that say nothing of a topic.
const char* const CommonWords[] = {
    "I",     "ME",     "MY",      "MINE",  "MYSELF", "YOU",     "YOUR",   "YOURS",   "YOURSELF", "U",
    "UR",    "HE",     "SHE",     "IT",    "WE",     "THEY",    "THEM",   "HIM",     "HIS",      "HER",
    "ITS",   "OUR",    "US",      "THEIR", "THIS",   "THAT",    "THESE",  "THOSE",   "THERE",    "HERE",
    "A",     "AN",     "THE",     "AM",    "IS",     "ARE",     "WAS",    "WERE",    "BE",       "BEEN",
    "BEING", "DO",     "DOES",    "DID",   "DON'T",  "DOESN'T", "DIDN'T", "HAVE",    "HAS",      "HAD",
    "CAN",   "CAN'T",  "CANNOT",  "COULD", "WILL",   "WOULD",   "WON'T",  "SHALL",   "SHOULD",   "MAY",
    "MIGHT", "MUST",   "I'M",     "IM",    "YOU'RE", "IT'S",    "THAT'S", "I'VE",    "I'LL",     "I'D",
    "WHAT",  "WHAT'S", "WHY",     "HOW",   "WHO",    "WHOM",    "WHERE",  "WHEN",    "WHICH",    "YES",
    "YEAH",  "YEP",    "YUP",     "NO",    "NOPE",   "NAH",     "NOT",    "OK",      "OKAY",     "K",
    "SURE",  "MAYBE",  "PERHAPS", "AND",   "OR",     "BUT",     "IF",     "BECAUSE", "SO",       "THEN",
    "TO",    "OF",     "IN",      "ON",    "AT",     "FOR",     "WITH",   "ABOUT",   "FROM",     "ALL",
    "SOME",  "ANY",    "VERY",    "JUST",  "WELL",   "OH",      "."};

// The comparison is exact, so words must come in capitals, as stored keywords do.
bool is_common_word(const std::string& word) {
  for (const char* common : CommonWords)
    if (word == common) return true;
  return false;
}

}  // namespace

std::string KeywordTable::shown(std::size_t index) const {
  if (!lines[index].text.empty()) return lines[index].text;
  // Stored keywords have a blank at each end: " HELLO " is shown as "HELLO".
  std::string stored = entries[index]->text;
  return stored.size() >= 2 ? stored.substr(1, stored.size() - 2) : stored;
}

KeywordTable keyword_table(const std::vector<SourceLine>& lines) {
  KeywordTable table;
  table.lines = keyword_lines(lines);
  for (const KeywordEntry* e = response_database.keywords; e; e = e->next) table.entries.push_back(e);
  return table;
}

bool is_catch_all(const KeywordEntry* entry) {
  std::vector<std::string> words = words_of(entry->text);
  // The test for no words is needed because all_of is true for an empty list. " ARE YOU " is a
  // catch-all, " COMPUTER " is not, and three common words are too many.
  if (words.empty() || words.size() > 2) return false;
  return std::all_of(words.begin(), words.end(), is_common_word);
}

std::vector<SetReply> set_replies(const KeywordEntry* entry, const OffsetMap& offsets) {
  std::vector<SetReply> replies;
  for (const ResponseRef* r = entry->replies; r; r = r->next) {
    // Entries hold offsets, not texts, so the language file must still be open here.
    std::string text = read_line_at(r->offset);
    replies.push_back({text, offsets.line_at(r->offset), text.find('~') != std::string::npos});
  }
  return replies;
}

LineChances line_chances(const std::string& caller_line) {
  // The buffer is shared by all calls, so two must not run at once; the result holds its own copy
  // of the text.
  static char working[TextSize];
  const std::string cut = caller_line.substr(0, CallerLineMax);
  const std::size_t length = normalise_line(working, cut.c_str());
  LineChances line{working, holds_closing_keyword(working, length), {}};
  // A closing line never reaches the scan, so its chances stay empty.
  if (!line.closing) scan_chances(working, line.scan);
  return line;
}

std::string chance_text(int32_t halvings) {
  if (halvings == 0) return "1";
  // 3 gives "1/8" and 20 gives "1/1048576", while 21 gives "1/2^21". The limit also keeps the
  // shift below within 64 bits.
  if (halvings > 20) return "1/2^" + std::to_string(halvings);
  return "1/" + std::to_string(uint64_t{1} << halvings);
}

}  // namespace zarn::lab
