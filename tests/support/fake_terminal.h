// A sysop's terminal for the frame's tests: capabilities that read as their names, and a terminal
// that shows what such bytes draw, as rows of text. Screens of the video model's shape to draw.
#pragma once

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen/terminal_frame.h"
#include "platform/screen/video.h"

namespace zarn::testing {

// A terminal whose capabilities read as their names, so that a frame reads as what it does.
inline TerminalCaps fake_caps(int rows, int cols, int colours = 16) {
  TerminalCaps caps;
  caps.rows = rows;
  caps.cols = cols;
  caps.cup = [](int row, int column) {
    return "<cup " + std::to_string(row) + " " + std::to_string(column) + ">";
  };
  caps.csr = [](int top, int bottom) {
    return "<csr " + std::to_string(top) + " " + std::to_string(bottom) + ">";
  };
  caps.ind = "<ind>";
  caps.ri = "<ri>";
  caps.ed = "<ed>";
  caps.clear = "<clear>";
  caps.sgr0 = "<sgr0>";
  caps.bold = "<bold>";
  caps.cnorm = "<cnorm>";
  caps.colours = colours >= 8;
  caps.bright = colours >= 16;
  for (int n = 0; n < 16; ++n) caps.setaf[n] = "<fg " + std::to_string(n) + ">";
  for (int n = 0; n < 8; ++n) caps.setab[n] = "<bg " + std::to_string(n) + ">";
  return caps;
}

inline VideoScreen blank_screen() {
  VideoScreen screen{};
  for (std::size_t i = 0; i < VideoBytes; i += 2) {
    screen.memory[i] = ' ';
    screen.memory[i + 1] = BlankAttribute;
  }
  return screen;
}

inline void put(VideoScreen& screen, int row, int column, const std::string& text, uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.memory[row * RowBytes + (column + static_cast<int>(i)) * 2] = static_cast<uint8_t>(text[i]);
    screen.memory[row * RowBytes + (column + static_cast<int>(i)) * 2 + 1] = attribute;
  }
}

// The screen's rows top to bottom move up a line, as the video model's own scroll moves them.
inline void scroll_screen(VideoScreen& screen, int top, int bottom) {
  std::memmove(&screen.memory[top * RowBytes], &screen.memory[(top + 1) * RowBytes],
               static_cast<std::size_t>(bottom - top) * RowBytes);
  put(screen, bottom, 0, std::string(80, ' '), BlankAttribute);
}

// What the fake terminal shows after its bytes, as rows of text: enough of a terminal for the
// moves, the scroll region, the line feeds and the erasing that a frame uses.
class FakeTerminal {
 public:
  FakeTerminal(int rows, int cols) : rows_(rows), bottom_(rows - 1), text_(rows, std::string(cols, ' ')) {}
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '<') {
        std::size_t end = bytes.find('>', i);
        capability(bytes.substr(i + 1, end - i - 1));
        i = end;
      } else if (bytes[i] == '\r') {
        column_ = 0;
      } else if (bytes[i] == '\n') {
        line_feed();
      } else {
        text_[row_][column_] = bytes[i];
        column_ = std::min(column_ + 1, static_cast<int>(text_[row_].size()) - 1);
      }
    }
  }
  std::string row(int row) const { return text_[row].substr(0, text_[row].find_last_not_of(' ') + 1); }

 private:
  void capability(const std::string& words) {
    std::istringstream in(words);
    std::string name;
    in >> name;
    if (name == "cup") in >> row_ >> column_;
    if (name == "csr") in >> top_ >> bottom_;
    if (name == "ind") line_feed();
    if (name == "clear")
      for (std::string& line : text_) line.assign(line.size(), ' ');
  }
  void line_feed() {
    if (row_ != bottom_) {
      row_ = std::min(row_ + 1, rows_ - 1);
      return;
    }
    for (int r = top_; r < bottom_; ++r) text_[r] = text_[r + 1];
    text_[bottom_].assign(text_[bottom_].size(), ' ');
  }
  int rows_;
  int top_ = 0;
  int bottom_;
  int row_ = 0;
  int column_ = 0;
  std::vector<std::string> text_;
};

}  // namespace zarn::testing
