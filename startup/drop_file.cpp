/*
 * Turns the text of a board's drop file into a DropFile and lays the result over the settings. The
 * text is split into lines, the format is chosen by file name or else by the shape of the early
 * lines, and that format's function picks its fields by fixed line number. All three work through
 * a Reader, whose checks write the error message and return false, so reading stops at the first
 * bad field. A failed parse can leave the DropFile partly filled; its fields count only after a
 * true result.
 */
#include "startup/drop_file.h"

#include <cstring>
#include <vector>

#include "common/text.h"
#include "platform/system/files.h"
#include "platform/system/shown_text.h"

namespace zarn {

namespace {

// A drop file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t DropFileLimit = 65536;

using Lines = std::vector<std::string>;

// Blank lines are kept, because fields are found by line number, but a final newline adds no line:
// "a\r\n\nb\n" gives "a", "" and "b".
Lines split_lines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // whole_number skips leading spaces only, so trailing blanks and the carriage return must be
    // gone by here.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lower_text(std::string text) {
  for (char& c : text) c = lower(c);
  return text;
}

std::string base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Digits only, blanks around them allowed; false for anything else or more than nine digits.
bool whole_number(const std::string& field, int32_t& value) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  std::size_t first = i;
  int64_t n = 0;
  // Stopping at nine digits keeps n within int32_t; a tenth digit leaves i short of the end, and
  // the check below refuses the field.
  while (i < field.size() && field[i] >= '0' && field[i] <= '9' && i - first < 9)
    n = n * 10 + (field[i++] - '0');
  if (i == first || i != field.size()) return false;
  value = static_cast<int32_t>(n);
  return true;
}

// "COMn" with an optional colon, any case; n from 0 to 8.
bool com_port(const std::string& field, int32_t& n) {
  std::string text = lower_text(field);
  if (text.rfind("com", 0) != 0) return false;
  text.erase(0, 3);
  if (!text.empty() && text.back() == ':') text.pop_back();
  // whole_number would skip a leading space, so testing text[0] is what refuses "COM 1". "com8:"
  // gives 8, while "COM9" fails on the range.
  return !text.empty() && text[0] != ' ' && whole_number(text, n) && n <= 8;
}

// Refers to the caller's lines and error text, so it must not outlive them. Line numbers count
// from 1, as in the messages.
struct Reader {
  const char* path;
  const Lines& lines;
  std::string& error;

  // The result is false in every case, so a check can report and fail in one return statement.
  bool fault(int line, const std::string& what) {
    error =
        "ERROR: Drop file \"" + std::string(path) + "\" line " + std::to_string(line) + ": " + what + ".\n";
    return false;
  }
  // The file must reach this line.
  bool reaches(int line) {
    if (static_cast<int>(lines.size()) >= line) return true;
    return fault(static_cast<int>(lines.size()) + 1, "missing, the file ends after line " +
                                                         std::to_string(lines.size()) + " of the " +
                                                         std::to_string(line) + " that are needed");
  }
  // Has no range check of its own: each format calls reaches() with its highest line before using
  // this.
  const std::string& at(int line) const { return lines[static_cast<std::size_t>(line - 1)]; }
  // The field as it may be shown: a board's file may hold anything. (Appended, not added: GCC 12
  // warns falsely of an overlap on "\"" + std::string at -O3.)
  std::string quoted(int line) const {
    return std::string(1, '"').append(caret_form(at(line))).append(1, '"');
  }
  // The value is stored before the limit is tested, so it may have changed even when this returns
  // false.
  bool number(int line, int32_t highest, const char* what, int32_t& value) {
    if (whole_number(at(line), value) && value <= highest) return true;
    return fault(line, quoted(line) + " is not " + what);
  }
  bool port(int line, int16_t& port, const char* what) {
    int32_t n = 0;
    if (!com_port(at(line), n)) return fault(line, quoted(line) + " is not " + what);
    // COM0 becomes -1, local mode; COM1 becomes 0 and COM8 becomes 7.
    port = static_cast<int16_t>(n - 1);
    return true;
  }
};

// The target must hold NameSize characters. The space goes in only between two non-empty parts, so
// a missing first or last name leaves no stray blank.
void set_name(char* target, const std::string& first, const std::string& last = "") {
  std::string name = first;
  if (!first.empty() && !last.empty()) name += ' ';
  name += last;
  copy_board_text(target, NameSize, name.c_str());
}

bool read_door32(Reader& r, DropFile& drop) {
  if (!r.reaches(11)) return false;
  int32_t type = 0, fd = 0, minutes = 0, emulation = 0, node = 0;
  if (!r.number(1, 2, "a connection type (0 local, 1 serial, 2 telnet)", type)) return false;
  if (type != 0) {
    if (!r.number(2, 65535, "a descriptor", fd)) return false;
    drop.port = 0;
    // Descriptor 5 gives "fd:5,raw" for type 1 and "fd:5" for type 2.
    std::string link = "fd:" + std::to_string(fd) + (type == 1 ? ",raw" : "");
    copy_text(drop.link, sizeof drop.link, link.c_str());
  }
  set_name(drop.user_name, r.at(6).empty() ? r.at(7) : r.at(6));
  if (!r.number(9, 999999, "the minutes left", minutes)) return false;
  if (!r.number(10, 4, "an emulation (0 to 4)", emulation)) return false;
  if (!r.number(11, 32767, "a node number", node)) return false;
  drop.seconds_left = minutes * 60;
  // 0 and 2 keep their value; 1, 3 and 4 all become 1, ANSI.
  drop.graphics_mode = static_cast<int16_t>(emulation == 0 ? 0 : emulation == 2 ? 2 : 1);
  drop.node_number = static_cast<int16_t>(node);
  return true;
}

bool read_door_sys(Reader& r, DropFile& drop) {
  if (!r.reaches(35)) return false;
  int32_t node = 0, seconds = 0, minutes = 0;
  if (!r.port(1, drop.port, "a COM port (COM0: to COM8:)")) return false;
  if (!r.number(4, 32767, "a node number", node)) return false;
  set_name(drop.user_name, r.at(10));
  if (!r.number(18, 99999999, "the seconds left", seconds)) return false;
  if (!r.number(19, 999999, "the minutes left", minutes)) return false;
  std::string graphics = lower_text(r.at(20));
  if (graphics.empty()) return r.fault(20, "empty, where GR, NG, RIP or 7E belongs");
  set_name(drop.sysop_name, r.at(35));
  drop.node_number = static_cast<int16_t>(node);
  // Both time lines must be valid numbers, but the minutes count only when the seconds are zero: 0
  // seconds and 45 minutes give 2700.
  drop.seconds_left = seconds > 0 ? seconds : minutes * 60;
  drop.graphics_mode = static_cast<int16_t>(graphics == "ng" || graphics == "7e" ? 0 : 1);
  return true;
}

bool read_dorinfo(Reader& r, DropFile& drop, const std::string& name) {
  if (!r.reaches(12)) return false;
  int32_t graphics = 0, minutes = 0;
  if (!r.port(4, drop.port, "a COM port (COM0 to COM8)")) return false;
  if (!r.number(10, 999999, "a graphics mode (0 none, else ANSI)", graphics)) return false;
  if (!r.number(12, 999999, "the minutes left", minutes)) return false;
  set_name(drop.board_name, r.at(1));
  set_name(drop.sysop_name, r.at(2), r.at(3));
  set_name(drop.user_name, r.at(7), r.at(8));
  drop.graphics_mode = static_cast<int16_t>(graphics == 0 ? 0 : 1);
  drop.seconds_left = minutes * 60;
  // DORINFOn.DEF is written for node n.
  int32_t node = 0;
  // "dorinfo" and ".def" take 11 characters, so "dorinfo12.def", 13 long, yields the two from
  // position 7, "12". A middle part that is no number leaves the node at -1 and does not fail the
  // parse.
  std::string digits = name.size() > 11 ? name.substr(7, name.size() - 11) : "";
  if (!digits.empty() && whole_number(digits, node) && node <= 32767)
    drop.node_number = static_cast<int16_t>(node);
  return true;
}

bool looks_like_door_sys(const Lines& lines) {
  int32_t n = 0;
  // The closing colon is demanded here because com_port alone would also accept a first line
  // without it.
  return !lines.empty() && !lines[0].empty() && lines[0].back() == ':' && com_port(lines[0], n);
}

bool looks_like_dorinfo(const Lines& lines) {
  int32_t n = 0;
  return lines.size() >= 4 && com_port(lines[3], n);
}

bool looks_like_door32(const Lines& lines) {
  return !lines.empty() && lines[0].size() == 1 && lines[0][0] >= '0' && lines[0][0] <= '2';
}

}  // namespace

bool parse_drop_file(const char* path, const std::string& text, DropFile& drop, std::string& error) {
  // Drops whatever an earlier parse left, so that fields a format lacks keep the defaults
  // apply_drop_file recognises as unsaid.
  drop = DropFile{};
  Lines lines = split_lines(text);
  Reader reader{path, lines, error};
  std::string name = lower_text(base_name(path));
  bool dorinfo_name =
      name.rfind("dorinfo", 0) == 0 && name.size() >= 11 && name.compare(name.size() - 4, 4, ".def") == 0;
  // A known name outweighs the shape: a DOOR.SYS whose first line is just "1" is still read as
  // DOOR.SYS. Shapes are tried only under other names, in the order of these tests.
  if (name == "door32.sys" || (name != "door.sys" && !dorinfo_name && looks_like_door32(lines))) {
    drop.kind = DropKind::Door32;
    return read_door32(reader, drop);
  }
  if (name == "door.sys" || (!dorinfo_name && looks_like_door_sys(lines))) {
    drop.kind = DropKind::DoorSys;
    return read_door_sys(reader, drop);
  }
  if (dorinfo_name || looks_like_dorinfo(lines)) {
    drop.kind = DropKind::DorInfo;
    return read_dorinfo(reader, drop, name);
  }
  error =
      "ERROR: Drop file \"" + std::string(path) + "\" is none of DOOR32.SYS, DOOR.SYS and DORINFOn.DEF.\n";
  return false;
}

bool read_drop_file(const char* path, DropFile& drop, std::string& error) {
  std::string text, reason;
  if (!read_small_file(path, DropFileLimit, text, reason)) {
    error = "ERROR: Drop file \"" + std::string(path) + "\" cannot be read: " + reason + ".\n";
    return false;
  }
  return parse_drop_file(path, text, drop, error);
}

// Empty names, a negative graphics mode and zero time leave the settings as they were, but port
// and node are copied even at -1. The link is not applied here; command_stage passes it on once it
// knows that no switch gave a port.
void apply_drop_file(const DropFile& drop, Settings& s) {
  s.port = drop.port;
  if (drop.user_name[0] != '\0') copy_text(s.user_name, sizeof s.user_name, drop.user_name);
  if (drop.sysop_name[0] != '\0') copy_text(s.sysop_name, sizeof s.sysop_name, drop.sysop_name);
  if (drop.board_name[0] != '\0') copy_text(s.board_name, sizeof s.board_name, drop.board_name);
  if (drop.graphics_mode >= 0) s.graphics_mode = drop.graphics_mode;
  if (drop.seconds_left > 0) s.time_limit_seconds = drop.seconds_left;
  s.node_number = drop.node_number;
}

}  // namespace zarn
