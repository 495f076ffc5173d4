#include "common/name_macros.h"

#include <cstring>

#include "common/settings.h"
#include "common/text.h"

namespace zarn {

namespace {

enum class NamePart { Whole, First, Rest };

// Builds in scratch the part of name that a macro asks for. The first blank is the space only.
void name_part(char* scratch, std::size_t capacity, const char* name, NamePart part) {
  const char* blank = std::strchr(name, ' ');
  if (part == NamePart::Whole || !blank) {
    copy_text(scratch, capacity, name);
  } else if (part == NamePart::First) {
    std::size_t length = static_cast<std::size_t>(blank - name);
    if (length >= capacity) length = capacity - 1;
    std::memcpy(scratch, name, length);
    scratch[length] = '\0';
  } else {
    copy_text(scratch, capacity, blank + 1);
  }
}

// The replacement of the macro letter, or false for a letter that is no macro.
bool replacement(char letter, char* scratch, std::size_t capacity) {
  switch (letter) {
    case 'B':
    case 'b': name_part(scratch, capacity, settings.board_name, NamePart::Whole); return true;
    case 'F':
    case 'f': name_part(scratch, capacity, settings.user_name, NamePart::Whole); return true;
    case 'L':
    case 'l': name_part(scratch, capacity, settings.user_name, NamePart::Rest); return true;
    case 'U':
    case 'u': name_part(scratch, capacity, settings.user_name, NamePart::First); return true;
    case 'M':
    case 'm': name_part(scratch, capacity, settings.sysop_name, NamePart::Whole); return true;
    case 'S':
    case 's': name_part(scratch, capacity, settings.sysop_name, NamePart::First); return true;
    case 'Y':
    case 'y': name_part(scratch, capacity, settings.sysop_name, NamePart::Rest); return true;
    default: return false;
  }
}

}  // namespace

char* expand_name_macros(char* text, std::size_t capacity) {
  if (capacity == 0) return text;
  std::size_t length = strnlen(text, capacity);
  if (length == capacity) text[--length] = '\0';
  expand_name_macros(text, length, capacity);
  return text;
}

std::size_t expand_name_macros(char* text, std::size_t length, std::size_t capacity) {
  char scratch[256];
  std::size_t i = 0;
  while (i + 1 < length) {
    // Most texts hold no '@' at all: hop from one to the next.
    const void* at = std::memchr(text + i, '@', length - 1 - i);
    if (!at) break;
    i = static_cast<std::size_t>(static_cast<const char*>(at) - text);
    if (!replacement(text[i + 1], scratch, sizeof scratch)) {
      ++i;
      continue;
    }
    std::size_t insert = std::strlen(scratch);
    std::size_t room = capacity - 1 - i;  // characters that fit from i on
    if (insert > room) insert = room;
    std::size_t tail = length - i - 2;
    if (insert + tail > room) tail = room - insert;
    std::memmove(text + i + insert, text + i + 2, tail);
    std::memcpy(text + i, scratch, insert);
    length = i + insert + tail;
    text[length] = '\0';
    // What was put in is not searched again, so a name holding a macro cannot make this run on.
    i += insert;
  }
  return length;
}

}  // namespace zarn
