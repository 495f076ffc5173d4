/*
 * Writes texts and numbers as JSON, escaping control bytes and those from 0x7F up, so that a text
 * comes out as plain ASCII.
 */
#include "tools/lab/json.h"

#include <charconv>
#include <cstdio>

namespace zarn::lab {

std::string json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string json_number(double value) {
  // The longest shortest form of a double has 24 characters, so the conversion cannot run out of
  // room.
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

}  // namespace zarn::lab
