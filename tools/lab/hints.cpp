/*
 * Turns a parser message and the index of the line it was reported on into a hint and, where a
 * mend is known, rewrites the lines so that the next parse gets past the fault. diagnose_fault
 * chooses by the message text, and its helpers read the section layout anew through sections().
 * The spans hold indexes into lines, so an insert or erase makes them stale and they must not be
 * kept across a mend. keyword_hint and reads_like_reply stand apart from this and change nothing.
 */
#include "tools/lab/hints.h"

#include <cctype>
#include <cstring>

namespace zarn::lab {

namespace {

const char* const SectionNames[] = {"General", "Response", "RandomResponse", "Personal"};

// A ';' marks a comment in the first column only: " ;x" counts as a line, and so does an indented
// reply, while a line of blanks and tabs does not.
bool significant(const std::string& text) {
  return !text.empty() && text[0] != ';' && text.find_first_not_of(" \t") != std::string::npos;
}

// Equal length plus a matching beginning makes a whole match that ignores case. "general" fits
// "General", but "General " with a blank behind it does not, and unknown_section builds on that.
bool same_name(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && begins_with(a, b);
}

// Hands back the table's own spelling, not the one in the file, so that a mend can write it out.
// Null when no section has the name.
const char* known_name(const std::string& name) {
  for (const char* known : SectionNames)
    if (same_name(name, known)) return known;
  return nullptr;
}

// The name as the parser takes it: behind the first word and the blanks that follow it.
std::string section_name(const std::string& text) {
  // "!Begin  General " gives "General " with its last blank kept, and "!BeginGeneral" gives an
  // empty name.
  std::size_t at = text.find_first_of(" \t");
  if (at == std::string::npos) return "";
  at = text.find_first_not_of(" \t", at);
  return at == std::string::npos ? "" : text.substr(at);
}

// A mended line takes over the ending of the line it replaces, so a file with CR LF keeps it; a
// last line without an ending gives an empty text.
std::string line_end_of(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) return "\r\n";
  return !bytes.empty() && bytes.back() == '\n' ? "\n" : "";
}

struct Span {
  const char* name;                 // the section, or null for a begin line naming none
  std::size_t begin;                // index of its begin line
  std::size_t end;                  // index of the first end line behind it, or lines.size()
  std::vector<std::size_t> inside;  // the significant lines between
};

// Lines outside a section are passed over. A section runs to its first !End, or stops short at the
// next !Begin, and then its end stays lines.size() as the mark of a missing end line.
std::vector<Span> sections(const std::vector<SourceLine>& lines) {
  std::vector<Span> spans;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string text = text_of(lines[i].bytes);
    if (!begins_with(text, "!Begin")) continue;
    Span span{known_name(section_name(text)), i, lines.size(), {}};
    std::size_t j = i + 1;
    for (; j < lines.size(); ++j) {
      std::string inner = text_of(lines[j].bytes);
      if (begins_with(inner, "!End")) break;
      if (begins_with(inner, "!Begin")) break;
      if (significant(inner)) span.inside.push_back(j);
    }
    if (j < lines.size() && begins_with(text_of(lines[j].bytes), "!End")) span.end = j;
    spans.push_back(span);
    // The loop adds one to i. After an !End that steps past it, but a !Begin that cut the section
    // short has to be read again as the start of its own span, hence j - 1.
    i = j < lines.size() && begins_with(text_of(lines[j].bytes), "!Begin") ? j - 1 : j;
  }
  return spans;
}

// The result points into spans, which must outlive it. Spans without a known name are skipped
// before strcmp, which cannot take null.
const Span* find_section(const std::vector<Span>& spans, const char* name) {
  for (const Span& s : spans)
    if (s.name && std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

std::string general_count_hint(std::size_t count) {
  return "the General section has " + std::to_string(count) +
         " lines; it needs exactly six: the closing keyword, the farewell, the complaint, and the sysop's, "
         "the caller's and the board's names";
}

// Tries three slips in turn: no blank behind !Begin, blanks behind the name, and blanks within it.
// Only a slip that leads to a known name rewrites the line; otherwise the line stays and the
// diagnosis is left unhandled.
Diagnosis unknown_section(std::vector<SourceLine>& lines, std::size_t at) {
  std::string text = text_of(lines[at].bytes);
  std::string end = line_end_of(lines[at].bytes);
  std::string name = section_name(text);
  std::size_t last = name.find_last_not_of(" \t");
  std::string trimmed = last == std::string::npos ? "" : name.substr(0, last + 1);
  std::string squeezed;
  for (char c : name)
    if (c != ' ' && c != '\t') squeezed += c;
  const char* known = nullptr;
  std::string hint;
  // Six is the length of "!Begin", so "!BeginGeneral" leaves "General" to look up.
  if (name.empty() && (known = known_name(text.substr(6)))) {
    hint = "a blank must stand between !Begin and the section name";
  } else if (trimmed != name && (known = known_name(trimmed))) {
    // trimmed is shorter than name here, so the character at trimmed.size() exists and is the
    // first one behind the name.
    hint = "\"" + trimmed + "\" is followed by " + (name[trimmed.size()] == '\t' ? "a tab" : "a blank") +
           "; nothing may stand behind the section name";
  } else if ((known = known_name(squeezed))) {
    // "Random Response" squeezed gives "RandomResponse", which is known.
    hint = std::string("section names are written as one word: \"") + known + "\"";
  }
  if (!known) return {"the sections are General, Response, RandomResponse and Personal", false, false};
  lines[at].bytes = std::string("!Begin ") + known + end;
  return {hint, true, true};
}

// An odd count makes the Personal section swallow its end line and read on into what follows.
bool odd_personal(std::vector<SourceLine>& lines, std::size_t at, Diagnosis& diagnosis) {
  std::vector<Span> spans = sections(lines);
  const Span* personal = find_section(spans, "Personal");
  // The section must have ended above the fault to be its cause. One without an end line has end
  // equal to lines.size(), which is never below at, so it is ruled out too.
  if (!personal || personal->end >= at || personal->inside.size() % 2 == 0) return false;
  std::size_t count = personal->inside.size();
  std::size_t lone = personal->inside.back();
  diagnosis = {"the Personal section has an odd number of lines (" + std::to_string(count) +
                   "): its !End line was taken as the second word of the last pair, and the reading went on",
               true, true};
  // The last line becomes a bare comment instead of being erased: five lines then count as four,
  // while the indexes and original numbers of all other lines stay as they were.
  lines[lone].bytes = std::string(";").append(line_end_of(lines[lone].bytes));
  return true;
}

// Puts name lines in front of the General section's end line until it has six.
void fill_general(std::vector<SourceLine>& lines, const Span& general) {
  std::string end = line_end_of(lines[general.end].bytes);
  // Each insert pushes the end line down by one, so general.end is always the place right in front
  // of it or of the lines just added. With four lines there, two are put in. They carry the end
  // line's original number, so a later fault in them is reported there.
  for (std::size_t n = general.inside.size(); n < 6; ++n)
    lines.insert(lines.begin() + static_cast<long>(general.end),
                 {"(a line)" + (end.empty() ? "\n" : end), lines[general.end].original});
}

// Comments and empty lines do not count as something behind.
bool nothing_behind(const std::vector<SourceLine>& lines, std::size_t from) {
  for (std::size_t i = from + 1; i < lines.size(); ++i)
    if (significant(text_of(lines[i].bytes))) return false;
  return true;
}

// The two faults that can be mended are tried first: an odd Personal section, then a short General
// section that ends the file. What is left is described by its unclosed and missing sections.
Diagnosis end_of_file(std::vector<SourceLine>& lines) {
  Diagnosis odd;
  if (odd_personal(lines, lines.size(), odd)) return odd;
  std::vector<Span> spans = sections(lines);
  const Span* general = find_section(spans, "General");
  // Only with nothing behind it can a short General section have run into the end of the file;
  // with more text there, the lines that follow would have been read instead.
  if (general && general->end < lines.size() && general->inside.size() < 6 &&
      nothing_behind(lines, general->end)) {
    std::string hint =
        general_count_hint(general->inside.size()) + ", so its !End line was taken as one of them";
    fill_general(lines, *general);
    return {hint, true, true};
  }
  std::string hint;
  // Each unclosed section overwrites the hint, so the last one in the file is named.
  for (const Span& s : spans)
    if (s.end >= lines.size() && s.name) hint = std::string("the ") + s.name + " section has no !End line";
  std::string missing;
  for (const char* name : SectionNames)
    if (!find_section(spans, name)) missing += std::string(missing.empty() ? "" : ", ") + name;
  if (!missing.empty())
    hint += (hint.empty() ? "" : "; ") + std::string("the file lacks sections: ") + missing;
  // Handled but not mended: the check's plain mend is kept from applying, and the parse cannot go
  // on.
  return {hint, true, false};
}

}  // namespace

// Messages are compared letter for letter, so these texts must stay equal to what the parser
// reports. One that fits no branch gets an empty hint and is left to the check.
Diagnosis diagnose_fault(std::vector<SourceLine>& lines, std::size_t at, const std::string& message) {
  // At the end of the file there is no line to look at, so this has to come before lines[at] is
  // read.
  if (at >= lines.size()) {
    if (message == "Abnormal end of file") return end_of_file(lines);
    return {"", false, false};
  }
  std::string text = text_of(lines[at].bytes);
  if (message == "Unknown section declaration") return unknown_section(lines, at);
  if (message == "Expeting !Begin statement") {
    Diagnosis odd;
    // Asked first, because a Personal section that read past its !End makes the parse stop at a
    // line that may be quite in order.
    if (odd_personal(lines, at, odd)) return odd;
    std::size_t first = text.find_first_not_of(" \t");
    if (first != 0 && first != std::string::npos && begins_with(text.substr(first), "!Begin")) {
      // text_of took the line ending off, so it is put back behind the shifted text.
      lines[at].bytes = text.substr(first) + line_end_of(lines[at].bytes);
      return {"the !Begin line is indented; it must start at the left edge", true, true};
    }
    return {"only comments (';' first on the line) and empty lines may stand between sections", false, false};
  }
  if (message == "Expecting !End directive") {
    // The General section that the line belongs to, or stands right behind.
    const Span* general = nullptr;
    std::vector<Span> spans = sections(lines);
    // The loop does not stop at the first hit, so the nearest General section above the fault is
    // kept.
    for (const Span& s : spans)
      if (s.begin < at && s.name && std::strcmp(s.name, "General") == 0) general = &s;
    if (!general) return {"", false, false};
    std::size_t count = general->inside.size();
    // A General section moved up by an earlier mend: its own end line is the place to look.
    int moved = general->end < lines.size() && lines[general->end].original > lines[at].original
                    ? lines[general->end].original
                    : 0;
    // A short section can be filled up. One with more than six lines, or without an end line, gets
    // the hint alone and is left to the check's plain mend.
    if (count < 6 && general->end < lines.size()) {
      std::string hint = general_count_hint(count) + ", so its !End line was taken as one of them";
      fill_general(lines, *general);
      return {hint, true, true, moved};
    }
    return {general_count_hint(count), false, false};
  }
  if (message == "Need keyword before response")
    return {"the first line of the Response section is indented, so it is a reply with no keyword above it",
            false, false};
  if (message == "Too many keywords for one set of responses")
    return {"a set may have up to 100 keyword lines; replies that lost their indent count as keywords", false,
            false};
  if (message == "General section must come before Response section") {
    const char* hint =
        "the keywords may hold the General section's names, so General must stand above Response";
    std::vector<Span> spans = sections(lines);
    const Span* general = find_section(spans, "General");
    // A General section that already stands above the fault, or none at all, leaves nothing to
    // move.
    if (!general || general->begin < at) return {hint, false, false};
    // Moved up whole, so that the rest of the file is checked as it would be then.
    std::size_t last = general->end < lines.size() ? general->end : lines.size() - 1;
    std::vector<SourceLine> moved(lines.begin() + static_cast<long>(general->begin),
                                  lines.begin() + static_cast<long>(last) + 1);
    // A block that ended the file may lack its newline, and its last line would run into the one
    // it now stands before.
    if (!moved.back().bytes.empty() && moved.back().bytes.back() != '\n') moved.back().bytes += "\n";
    // The block starts at or behind at, so erasing it first leaves at valid for the insert. The
    // lines were copied to moved beforehand.
    lines.erase(lines.begin() + static_cast<long>(general->begin),
                lines.begin() + static_cast<long>(last) + 1);
    lines.insert(lines.begin() + static_cast<long>(at), moved.begin(), moved.end());
    return {hint, true, true};
  }
  if (message == "No random responses")
    return {"the RandomResponse section needs a line; its last line is never chosen, so give it two or more",
            false, false};
  // Searching from position 0 tests the beginning only, so the message may go on behind these
  // words.
  if (message.rfind("Already parsed", 0) == 0) {
    std::string name = section_name(text);
    // Names are compared without regard to case. If no earlier section has this name, the empty
    // diagnosis at the end is returned.
    for (std::size_t i = 0; i < at; ++i) {
      std::string earlier = text_of(lines[i].bytes);
      if (begins_with(earlier, "!Begin") && same_name(section_name(earlier), name.c_str()))
        return {"each section appears once; this one began on line " + std::to_string(lines[i].original) +
                    " already",
                false, false};
    }
  }
  return {"", false, false};
}

// line is an original number, not an index, since mends shift the indexes. The nearest significant
// line above decides first: if it is indented, this line stands among replies. never_matches
// counts only when that says nothing.
std::string keyword_hint(const std::vector<SourceLine>& lines, int line, bool never_matches) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].original != line) continue;
    // Counts from i - 1 down to 0 without the unsigned index wrapping; for i = 0 the body never
    // runs.
    for (std::size_t j = i; j-- > 0;) {
      std::string before = text_of(lines[j].bytes);
      if (!significant(before)) continue;
      if (before[0] == ' ' || before[0] == '\t')
        return "is this a reply that lost its indent? A reply line begins with a blank or a tab";
      break;
    }
    break;
  }
  if (never_matches)
    return "the caller's . ! ? and ; become a sentence end before the scan, so leave them out of keywords";
  return "is its indent missing? A reply line begins with a blank or a tab";
}

bool reads_like_reply(const std::string& keyword, bool keywords_in_small_letters) {
  // The cast matters: isupper is undefined for negative values, which bytes above 127 can be as
  // plain char.
  if (!keywords_in_small_letters || keyword.empty() || !std::isupper(static_cast<unsigned char>(keyword[0])))
    return false;
  int words = 0;
  bool in_word = false;
  for (char c : keyword) {
    bool blank = c == ' ' || c == '\t';
    // A word is counted where it starts, so runs of blanks add nothing. "What is that" has three
    // words and passes; "Good morning" has two and does not.
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return words >= 3;
}

}  // namespace zarn::lab
