// The check runs the program's own parser. After each fault it mends the file in memory (a
// line is commented out, a refused section is dropped, a missing end line is put in), keeping
// every other line in its place, and parses again, so that every fault is found with its line.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/name_macros.h"
#include "common/settings.h"
#include "common/text.h"
#include "language/database.h"
#include "tools/lab/hints.h"
#include "tools/lab/lab.h"
#include "tools/lab/source.h"

namespace zarn::lab {

namespace {

// A file with more faults than this is not worth reading on.
constexpr int MaxRounds = 1000;

// The line is the number in the user's file, not an index into the mended lines. The fault flag
// chooses between "error" and "warning" and decides the exit code.
struct Report {
  int line;  // 0: the file as a whole
  bool fault;
  std::string text;
  std::string hint = "";  // what most likely causes it, told under it
};

// How many lines the reader makes of a line: a long one is read in pieces.
int pieces_of(const std::string& bytes) {
  // An empty line still counts as one. At 510 characters a piece, 1021 characters make (1021 +
  // 509) / 510 = 3 pieces.
  std::size_t length = text_of(bytes).size();
  return length <= LineTextMax ? 1 : static_cast<int>((length + LineTextMax - 1) / LineTextMax);
}

// The index of the source line that holds the reader's n-th line, or lines.size() past the end.
std::size_t line_of_count(const std::vector<SourceLine>& lines, int32_t count) {
  // For lines of 1, 3 and 1 pieces, counts 2 to 4 give index 1, count 5 gives index 2 and count 6
  // is past the end.
  int32_t seen = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    seen += pieces_of(lines[i].bytes);
    if (count <= seen) return i;
  }
  return lines.size();
}

// Replaces the content but keeps the line feed and the original number, so the line still counts
// and later faults are told with the right line.
void comment_out(SourceLine& line) {
  bool has_end = !line.bytes.empty() && line.bytes.back() == '\n';
  line.bytes = has_end ? ";\n" : ";";
}

// Drops a refused section: its begin line up to the next end line.
void drop_section(std::vector<SourceLine>& lines, std::size_t from) {
  // An end line at the start index itself does not stop the loop. The closing end line is
  // commented out too, since it would otherwise stand without its section; if none follows,
  // everything to the end of the file goes.
  for (std::size_t i = from; i < lines.size(); ++i) {
    bool end = i > from && begins_with(lines[i].bytes, "!End");
    comment_out(lines[i]);
    if (end) return;
  }
}

// Mends the fault at line index at; false when the parse cannot be taken further.
bool mend(std::vector<SourceLine>& lines, std::size_t at, const std::string& message) {
  // A fault found past the last line leaves nothing to change.
  if (at >= lines.size()) return false;
  // These texts are compared with the parser's messages letter for letter, "Expeting" included. A
  // message that matches nothing here ends the check at that fault, unless diagnose_fault has
  // handled it.
  if (message == "Expeting !Begin statement" || message == "Too many keywords for one set of responses" ||
      message == "Need keyword before response") {
    comment_out(lines[at]);
    return true;
  }
  if (message == "Unknown section declaration" || message.rfind("Already parsed", 0) == 0 ||
      message == "General section must come before Response section") {
    drop_section(lines, at);
    return true;
  }
  if (message == "Expecting !End directive") {
    // A begin line here means that the section above it was not closed, so an end line goes in
    // before it. The new line borrows the original number, and the numbers of all lines behind it
    // stay true.
    if (begins_with(lines[at].bytes, "!Begin"))
      lines.insert(lines.begin() + static_cast<long>(at), {"!End\n", lines[at].original});
    else comment_out(lines[at]);
    return true;
  }
  if (message == "No random responses") {
    // The made-up reply exists only in the working copy and the scratch file; the user's file is
    // not written.
    lines.insert(lines.begin() + static_cast<long>(at), {"(a random reply)\n", lines[at].original});
    return true;
  }
  return false;
}

std::string temporary_path() {
  // Two random values in the name keep runs at the same time out of each other's scratch file.
  std::random_device device;
  std::ostringstream name;
  name << "zarn-lab-" << std::hex << device() << device() << ".lng";
  return (std::filesystem::temp_directory_path() / name.str()).string();
}

void write_lines(const std::string& path, const std::vector<SourceLine>& lines) {
  // Binary mode keeps the line ends as they are, which the offsets depend on. Truncating removes
  // what a longer earlier round wrote, and the stream closes on return, before the parser opens
  // the file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const SourceLine& line : lines) out << line.bytes;
}

// strchr also finds the closing NUL, so a zero byte would count as a macro letter; the caller's
// isalnum test keeps it out.
bool is_macro_letter(char c) { return std::strchr("BFLUMSYbflumsy", c) != nullptr; }

void warn_macros(std::vector<Report>& reports, int line, const std::string& text) {
  // A lone '@' at the end is passed over, as is one before a blank or a sign. "@Q" and "@9" are
  // reported, "@f" is not. Stopping one short of the size also covers the empty text.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    unsigned char next = static_cast<unsigned char>(text[i + 1]);
    if (text[i] == '@' && std::isalnum(next) && !is_macro_letter(text[i + 1]))
      reports.push_back(
          {line, false, std::string("unknown name macro @") + text[i + 1] + ": it is said as it stands"});
  }
}

// A '.' counts only behind something other than a blank: "MR. X" is caught, " .X" is not. The test
// against the start keeps p[-1] inside the text.
bool never_found(const char* stored) {
  for (const char* p = stored; *p; ++p) {
    if (*p == '!' || *p == '?' || *p == ';') return true;
    if (*p == '.' && p > stored && p[-1] != ' ') return true;
  }
  return false;
}

std::string shown(const char* stored) {
  std::string s(stored);
  // Takes off the first and last character without looking at them, so " HELLO " is shown as HELLO
  // in quotes. Anything shorter than two characters stays whole.
  if (s.size() >= 2) s = s.substr(1, s.size() - 2);
  return "\"" + s + "\"";
}

void check_general(std::vector<Report>& reports, const OffsetMap& map) {
  const ResponseDatabase& db = response_database;
  std::string closing = read_line_at(db.closing_offset);
  int closing_line = map.line_at(db.closing_offset);
  // never_found expects the stored form, which keyword entries already have. The closing keyword
  // is read from the file as written, so it is converted first.
  std::string closing_stored = stored_keyword(closing);
  if (never_found(closing_stored.c_str()))
    reports.push_back(
        {closing_line, false,
         "the closing keyword holds ! ? ; or a '.' behind a letter, so it can never end the conversation"});
  for (int32_t offset : {db.farewell_offset, db.complaint_offset})
    warn_macros(reports, map.line_at(offset), read_line_at(offset));
}

void check_keyword(std::vector<Report>& reports, const std::vector<SourceLine>& lines,
                   const KeywordEntry& entry, const KeywordLine& keyword, bool lower_case_file) {
  // The text as written is used for macros, '*' and the look of a reply; the stored form in the
  // entry is used for matching and for the message. Besides macro warnings a keyword gets one
  // warning at most, and the one about never matching comes first.
  const std::string& text = keyword.text;
  const int line = keyword.line;
  warn_macros(reports, line, text);
  if (never_found(entry.text))
    reports.push_back(
        {line, false,
         "keyword " + shown(entry.text) + " holds ! ? ; or a '.' behind a letter: it can never match",
         keyword_hint(lines, line, true)});
  else if (text.find('*') != std::string::npos)
    reports.push_back({line, false, "keyword " + shown(entry.text) + " holds '*', which only replies fill in",
                       keyword_hint(lines, line, false)});
  else if (reads_like_reply(text, lower_case_file))
    reports.push_back({line, false, "keyword " + shown(entry.text) + " reads like a reply",
                       keyword_hint(lines, line, false)});
}

// The list must not be empty: its first entry is read for the line number, and all_of would call
// an empty list all recall.
void check_set_replies(std::vector<Report>& reports, const OffsetMap& map, const ResponseRef* first) {
  std::vector<std::string> replies;
  for (const ResponseRef* r = first; r; r = r->next) {
    replies.push_back(read_line_at(r->offset));
    warn_macros(reports, map.line_at(r->offset), replies.back());
  }
  bool all_recall = std::all_of(replies.begin(), replies.end(),
                                [](const std::string& s) { return s.find('~') != std::string::npos; });
  // A single reply is trivially the same as itself and is not reported; it takes two or more.
  bool all_same = replies.size() >= 2 && std::all_of(replies.begin(), replies.end(),
                                                     [&](const std::string& s) { return s == replies[0]; });
  int first_reply = map.line_at(first->offset);
  if (all_recall)
    reports.push_back({first_reply, false,
                       "every reply of this set holds '~', so the set never answers; lines it wins are "
                       "answered with the previous line"});
  else if (all_same)
    reports.push_back({first_reply, false,
                       "every reply of this set is the same line: the second turn in a row that it wins is "
                       "drawn again and again"});
}

void check_keywords(std::vector<Report>& reports, const std::vector<SourceLine>& lines,
                    const OffsetMap& map) {
  std::vector<KeywordLine> keyword_texts = keyword_lines(lines);
  // The first letters show in which case the file writes its keywords. Three small and two capital
  // ones make it a lower case file, and so does a tie; digits and signs count for neither side.
  std::size_t small = 0, capital = 0;
  for (const KeywordLine& k : keyword_texts) {
    unsigned char first = k.text.empty() ? 0 : static_cast<unsigned char>(k.text[0]);
    if (std::islower(first)) ++small;
    if (std::isupper(first)) ++capital;
  }
  // Compared only with the entry before, so this relies on the keywords of one set standing next
  // to each other in the list.
  const ResponseRef* set_replies = nullptr;
  // The parsed list and the keyword lines are walked in step. Both must hold the same keywords in
  // the same order, because the index into keyword_texts is not checked.
  std::size_t index = 0;
  for (const KeywordEntry* entry = response_database.keywords; entry; entry = entry->next, ++index) {
    check_keyword(reports, lines, *entry, keyword_texts[index], small >= capital);
    // The keywords of one set share its replies: they are looked at once.
    if (entry->replies == set_replies) continue;
    set_replies = entry->replies;
    check_set_replies(reports, map, entry->replies);
  }
}

void check_random_and_personal(std::vector<Report>& reports, const OffsetMap& map) {
  const ResponseDatabase& db = response_database;
  std::vector<std::string> random;
  std::vector<int> random_lines;
  for (const ResponseRef* r = db.random_replies; r; r = r->next) {
    random.push_back(read_line_at(r->offset));
    random_lines.push_back(map.line_at(r->offset));
    warn_macros(reports, random_lines.back(), random.back());
  }
  // The search stops short of the last reply, so finding nothing gives its own position. Replies
  // A, B, C are warned about; A, B, A are not, since losing the last place loses no text. A single
  // reply is left alone.
  if (random.size() >= 2 && std::find(random.begin(), random.end() - 1, random.back()) == random.end() - 1)
    reports.push_back({random_lines.back(), false,
                       "the last random reply is never chosen; repeat one of the lines above it here"});

  for (const PersonalPair* pair = db.personal_pairs; pair; pair = pair->next) {
    // Half a pair has no partner to compare with, and strstr must not be given a null pointer. The
    // search runs both ways because either half may hold the other.
    if (!pair->first || !pair->second) continue;
    if (std::strstr(pair->first, pair->second) || std::strstr(pair->second, pair->first))
      reports.push_back({0, false,
                         "personal pair " + shown(pair->first) + " and " + shown(pair->second) +
                             ": one holds the other, so each is exchanged only once per place"});
  }
}

void check_database(std::vector<Report>& reports, const std::vector<SourceLine>& lines) {
  // The map has to come from the mended lines, the same bytes that were parsed. A commented-out
  // line is shorter, so offsets worked out from the original file would point to the wrong lines.
  const OffsetMap map = map_offsets(lines);
  check_general(reports, map);
  check_keywords(reports, lines, map);
  check_random_and_personal(reports, map);
}

void check_raw_lines(std::vector<Report>& reports, const std::vector<SourceLine>& lines) {
  for (const SourceLine& line : lines) {
    std::size_t length = text_of(line.bytes).size();
    if (length > LineTextMax)
      reports.push_back(
          {line.original, false,
           "line of " + std::to_string(length) +
               " characters: only the first 510 are read as this line, the rest as further lines"});
  }
  // Tested against the original lines; an empty file has no last line to look at.
  if (!lines.empty() && lines.back().bytes.back() != '\n')
    reports.push_back({lines.back().original, false, "the last line has no line end"});
}

// Runs of the same fault on neighbouring lines are told once.
void print_reports(const std::string& path, std::vector<Report>& reports) {
  std::stable_sort(reports.begin(), reports.end(),
                   [](const Report& a, const Report& b) { return a.line < b.line; });
  for (std::size_t i = 0; i < reports.size();) {
    std::size_t j = i + 1;
    while (j < reports.size() && reports[i].fault && reports[j].fault && reports[j].text == reports[i].text &&
           reports[j].line == reports[j - 1].line + 1)
      ++j;
    const Report& r = reports[i];
    const char* kind = r.fault ? "error" : "warning";
    std::string where = path;
    if (r.line != 0) where.append(":").append(std::to_string(r.line));
    if (j - i > 1) where.append("-").append(std::to_string(reports[j - 1].line));
    std::printf("%s: %s: %s\n", where.c_str(), kind, r.text.c_str());
    if (!r.hint.empty()) std::printf("%s: hint: %s\n", where.c_str(), r.hint.c_str());
    i = j;
  }
}

}  // namespace

// Returns 2 for wrong usage, an unreadable file or any fault, 1 for warnings alone and 0 when
// there is nothing to tell.
int run_check(int argc, char** argv) {
  if (argc != 1) {
    std::fputs("Usage: zarn-lab check FILE\n", stderr);
    return 2;
  }
  std::string path = find_language_file(argv[0]);
  std::string file, why;
  if (!read_language_file(path, file, why)) {
    std::printf("%s: error: cannot be opened: %s\n", path.c_str(), why.c_str());
    return 2;
  }
  std::vector<SourceLine> original = split_lines(file);
  std::vector<SourceLine> lines = original;
  std::vector<Report> reports;
  // Long lines have to be measured before the mending, which may turn them into a bare ';'.
  check_raw_lines(reports, original);

  // The names come from the file alone, as when the command line gives none.
  std::string scratch = temporary_path();
  bool parsed = false;
  for (int round = 0; round < MaxRounds; ++round) {
    // Emptied in every round, so that no name set during one parse is still there in the next.
    settings.user_name[0] = settings.sysop_name[0] = settings.board_name[0] = '\0';
    write_lines(scratch, lines);
    ParseResult result = parse_file(scratch);
    if (result.parsed) {
      parsed = true;
      break;
    }
    std::size_t at = line_of_count(lines, result.line);
    // A fault past the end is told one behind the last original line: 41 for a file of 40 lines.
    int line = at < lines.size() ? lines[at].original : static_cast<int>(original.size()) + 1;
    Diagnosis diagnosis = diagnose_fault(lines, at, result.message);
    reports.push_back({diagnosis.line ? diagnosis.line : line, true, result.message, diagnosis.hint});
    // The diagnosis goes first, and mend is asked only when it has not handled the fault.
    bool mended = diagnosis.handled ? diagnosis.mended : mend(lines, at, result.message);
    // Parsing unchanged lines again would only meet the same fault, so the loop stops and the
    // database checks are left out.
    if (!mended) break;
  }
  // These checks read replies back by offset, so they come before the database is unloaded and the
  // scratch file removed.
  if (parsed) check_database(reports, lines);
  unload();
  std::filesystem::remove(scratch);

  print_reports(path, reports);
  bool faults = std::any_of(reports.begin(), reports.end(), [](const Report& r) { return r.fault; });
  if (faults) return 2;
  return reports.empty() ? 0 : 1;
}

}  // namespace zarn::lab
