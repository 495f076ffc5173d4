/*
 * Keeps a language file as lines with their bytes and original numbers, and leads from the parsed
 * database back to them. split_lines leaves the line endings on, so the sizes add up to file
 * offsets, which map_offsets and line_at rely on. keyword_lines finds an entry's line by putting
 * each candidate through stored_keyword and comparing the result with the entry's text.
 */
#include "tools/lab/source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/name_macros.h"
#include "common/text.h"
#include "language/database.h"
#include "platform/system/files.h"
#include "platform/system/language_file.h"

namespace zarn::lab {

namespace {

// Changes a to z only and ignores the locale, so code page bytes above 127 must match exactly.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// A beginning is enough: "!Beginning" passes for "!Begin". Callers that need the whole name
// compare the length as well.
bool begins_with(const std::string& text, const char* word) {
  std::size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (fold(text[i]) != fold(word[i])) return false;
  return true;
}

// A CR goes only together with the LF behind it; at the end of a last line without LF it stays
// part of the text.
std::string text_of(const std::string& bytes) {
  std::size_t n = bytes.size();
  if (n > 0 && bytes[n - 1] == '\n') {
    --n;
    if (n > 0 && bytes[n - 1] == '\r') --n;
  }
  return bytes.substr(0, n);
}

// Only blanks part words, so a tab stays inside one. Runs of blanks make no empty words: " HOW
// ARE " gives two.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    std::size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end;
  }
  return words;
}

std::vector<SourceLine> split_lines(const std::string& file) {
  std::vector<SourceLine> lines;
  std::size_t from = 0;
  int number = 1;
  while (from < file.size()) {
    std::size_t end = file.find('\n', from);
    std::size_t next = end == std::string::npos ? file.size() : end + 1;
    lines.push_back({file.substr(from, next - from), number++});
    from = next;
  }
  return lines;
}

// Any file that reads, a FIFO too: `coverage Zarn.Lng <(grep ...)` is a way to pick lines.
bool read_file(const std::string& path, std::string& bytes, std::string& why) {
  std::error_code code;
  // On Linux a directory can be opened as a stream and fails only when read, so it is turned away
  // here with the fitting message.
  if (std::filesystem::is_directory(path, code)) {
    why = std::strerror(EISDIR);
    return false;
  }
  // Opening a stream need not set errno, so an old value is cleared first and ENOENT stands in
  // when none was set.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno != 0 ? errno : ENOENT);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reaching the end is no error; bad() is set only when the reading itself failed.
  if (in.bad()) why = "it cannot be read to its end";
  return !in.bad();
}

bool read_language_file(const std::string& path, std::string& bytes, std::string& why) {
  // Opened first as the program opens it, so that a FIFO is refused and not waited on.
  bool regular = language_file_open(path.c_str());
  if (!regular) why = language_file_open_error();
  language_file_close();
  return regular && read_file(path, bytes, why);
}

std::string find_language_file(const std::string& given) {
  if (file_exists(given.c_str()) || given.find('/') != std::string::npos) return given;
  std::string installed = installed_data_file(given.c_str());
  // When neither place has the file, the name as given is returned, so that the error shows what
  // the user typed.
  return !installed.empty() && file_exists(installed.c_str()) ? installed : given;
}

bool opens_section(const std::string& bytes, const char* name) {
  std::string text = text_of(bytes);
  if (!begins_with(text, "!Begin")) return false;
  std::size_t at = text.find_first_of(" \t");
  if (at == std::string::npos) return false;
  at = text.find_first_not_of(" \t", at);
  if (at == std::string::npos) return false;
  std::string rest = text.substr(at);
  // The rest must be the name and nothing more: "!Begin Response " with a blank at the end does
  // not count.
  return rest.size() == std::strlen(name) && begins_with(rest, name);
}

std::string stored_keyword(const std::string& line) {
  char text[TextSize];
  text[0] = ' ';
  // The text goes between the leading blank and the last byte, which is kept free for the blank
  // added behind. "hello" becomes " HELLO ". Macros are expanded before the capitals, so names put
  // in are raised too.
  copy_text(text + 1, sizeof text - 2, line.c_str());
  expand_name_macros(text + 1, sizeof text - 2);
  append_text(text, sizeof text, " ");
  upper_case_text(text);
  return text;
}

int OffsetMap::line_at(int32_t offset) const {
  // With starts 0, 10 and 25, offset 12 finds 25 at index 2, and one less is the line that starts
  // at 10. An offset behind the last start belongs to the last line; with no lines the answer is
  // 0.
  auto it = std::upper_bound(starts.begin(), starts.end(), static_cast<int64_t>(offset));
  std::size_t index = it == starts.begin() ? 0 : static_cast<std::size_t>(it - starts.begin()) - 1;
  return index < lines->size() ? (*lines)[index].original : 0;
}

OffsetMap map_offsets(const std::vector<SourceLine>& lines) {
  // The map points to lines and does not copy them, so they must outlive it and stay unchanged.
  OffsetMap map{{}, &lines};
  int64_t at = 0;
  for (const SourceLine& line : lines) {
    map.starts.push_back(at);
    at += static_cast<int64_t>(line.bytes.size());
  }
  return map;
}

std::vector<KeywordLine> keyword_lines(const std::vector<SourceLine>& lines) {
  std::vector<KeywordLine> found;
  std::size_t scan = 0;
  while (scan < lines.size() && !opens_section(lines[scan].bytes, "Response")) ++scan;
  for (const KeywordEntry* entry = response_database.keywords; entry; entry = entry->next) {
    // An entry whose line is not found keeps 0 and an empty text and is still added, so that the
    // result matches the list index by index.
    KeywordLine kw{0, ""};
    for (std::size_t i = scan; i < lines.size(); ++i) {
      std::string text = text_of(lines[i].bytes);
      if (text.empty() || text[0] == ';' || text[0] == ' ' || text[0] == '\t') continue;
      if (stored_keyword(text) == entry->text) {
        kw = {lines[i].original, text};
        // The next entry is looked for behind this line, so the same keyword written twice gets
        // two different lines. After a miss, scan stays where it was.
        scan = i + 1;
        break;
      }
    }
    found.push_back(kw);
  }
  return found;
}

}  // namespace zarn::lab
