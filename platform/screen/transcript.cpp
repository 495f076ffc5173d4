/*
 * Turns teletype output into lines of UTF-8 text on a file descriptor. While a transcript is open,
 * its hooks gather characters by cursor column in one shared buffer, and a line goes out at a line
 * feed, at the last column or before a scroll that the teletype did not cause. transcript_open()
 * sets the descriptor before it installs the hooks.
 */
#include "platform/screen/transcript.h"

#include <algorithm>
#include <string>

#include "platform/screen/glyphs.h"
#include "platform/screen/video.h"
#include "platform/system/process.h"

namespace zarn {

namespace {

struct Transcript {
  bool open = false;
  int fd = -1;
  uint8_t line[ScreenColumns];
  int length = 0;
};

Transcript transcript;

void transcript_emit() {
  int end = transcript.length;
  while (end > 0 && blank_glyph(transcript.line[end - 1])) --end;
  std::string text;
  for (int i = 0; i < end; ++i) append_utf8(text, shown_glyph(transcript.line[i]));
  text += '\n';
  write_all(transcript.fd, text.data(), text.size());
  transcript.length = 0;
}

void transcript_teletype(uint8_t ch, int, int column) {
  switch (ch) {
    case 0x0A: transcript_emit(); return;
    case 0x07:
    case 0x08:
    case 0x0D: return;
    default:
      while (transcript.length < column) transcript.line[transcript.length++] = ' ';
      // Placing by column lets text after a backspace or carriage return overwrite what stood
      // there.
      transcript.line[column] = ch;
      transcript.length = std::max(transcript.length, column + 1);
      if (column == ScreenColumns - 1) transcript_emit();
  }
}

// The local screen scrolls by itself for a line feed on its last line: the line ends there.
void transcript_scrolling(int, int, int, int, int, bool by_teletype) {
  // A teletype scroll is skipped because its line already went out.
  if (!by_teletype) transcript_emit();
}

const VideoHooks transcript_hooks{transcript_teletype, transcript_scrolling, nullptr};

}  // namespace

void transcript_open(int fd) {
  transcript.fd = fd;
  transcript.length = 0;
  transcript.open = true;
  set_video_hooks(&transcript_hooks);
}

void transcript_close() {
  if (!transcript.open) return;
  set_video_hooks(nullptr);
  int end = transcript.length;
  while (end > 0 && blank_glyph(transcript.line[end - 1])) --end;
  // A blank remainder is dropped here, though a line feed would write it as an empty line.
  if (end > 0) transcript_emit();
  transcript.open = false;
}

}  // namespace zarn
