#include "platform/screen/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/screen/glyphs.h"
#include "platform/screen/key_codes.h"
#include "platform/system/clock.h"

namespace zarn {

namespace {

class NoKeyboard final : public Keyboard {
 public:
  bool key_waiting() override { return false; }
  unsigned char read_code() override { return 0; }
  bool can_type() override { return false; }
};

NoKeyboard no_keyboard;
Keyboard* current_keyboard = &no_keyboard;

// Between two waits the descriptor is asked once in so many looks: a polling pass runs for
// every byte of a caller's flood, and a system call for each would cost more than the pass. A
// pass takes microseconds, so a key still counts within a fraction of a millisecond.
constexpr int AskEvery = 64;
bool waited_since_asked = true;

void note_wait(int64_t) { waited_since_asked = true; }

constexpr int64_t EscapeWaitUs = 50000;

// How the terminal's sequences after an Esc are shaped, by their introducer: the Linux console's
// F1 to F5 and SS3 take one byte more, a control sequence runs to its final byte. The first
// match counts, so a longer introducer stands before its own beginning.
enum class SequenceKind { OneByte, ControlSequence };
enum class SequenceState { Complete, Partial, Malformed };
struct EscapeShape {
  const char* introducer;
  SequenceKind kind;
};
const EscapeShape escape_shapes[] = {
    {"[[", SequenceKind::OneByte},
    {"[", SequenceKind::ControlSequence},
    {"O", SequenceKind::OneByte},
};
// A control sequence longer than this is noise, not a key.
constexpr std::size_t MaxControlSequence = 16;

// Sequences after the Esc of the common terminals (xterm, VT, the Linux console, rxvt).
const std::pair<const char*, uint8_t> common_sequences[] = {
    {"[A", scan::Up},      {"[B", scan::Down},      {"[C", scan::Right},   {"[D", scan::Left},
    {"[H", scan::Home},    {"[F", scan::End},       {"OA", scan::Up},      {"OB", scan::Down},
    {"OC", scan::Right},   {"OD", scan::Left},      {"OH", scan::Home},    {"OF", scan::End},
    {"OP", scan::F1},      {"OQ", scan::F2},        {"OR", scan::F3},      {"OS", scan::F4},
    {"[1~", scan::Home},   {"[2~", scan::Insert},   {"[3~", scan::Delete}, {"[4~", scan::End},
    {"[5~", scan::PageUp}, {"[6~", scan::PageDown}, {"[7~", scan::Home},   {"[8~", scan::End},
    {"[11~", scan::F1},    {"[12~", scan::F2},      {"[13~", scan::F3},    {"[14~", scan::F4},
    {"[15~", scan::F5},    {"[17~", scan::F6},      {"[18~", scan::F7},    {"[19~", scan::F8},
    {"[20~", scan::F9},    {"[21~", scan::F10},     {"[23~", scan::F11},   {"[24~", scan::F12},
    {"[[A", scan::F1},     {"[[B", scan::F2},       {"[[C", scan::F3},     {"[[D", scan::F4},
    {"[[E", scan::F5},     {"[Z", scan::ShiftTab},
};

class DescriptorKeyboard final : public Keyboard {
 public:
  DescriptorKeyboard(int fd, const DescriptorKeyboardOptions& options)
      : fd_(fd), terminal_(options.terminal) {
    for (char c : options.typeahead) bytes_.push_back(static_cast<uint8_t>(c));
    for (const auto& [text, scan] : common_sequences) sequences_.emplace_back(text, scan);
    for (const auto& entry : options.sequences) sequences_.push_back(entry);
    for (int code = 128; code < 256; ++code) {
      char32_t g = codepage_glyph(static_cast<unsigned char>(code));
      if (g >= 0x80) glyphs_.emplace_back(g, static_cast<uint8_t>(code));
    }
  }

  bool key_waiting() override {
    if (!codes_.empty()) return true;
    if (waited_since_asked || ++looks_ >= AskEvery) {
      waited_since_asked = false;
      looks_ = 0;
      read_available();
    }
    decode();
    return !codes_.empty() || (ended_ && !terminal_ && bytes_.empty());
  }

  bool can_type() override { return !ended_; }

  unsigned char read_code() override {
    while (!key_waiting()) {
      if (ended_) return 0;  // a terminal that is gone gives nothing more
      clock().wait_input_until_us(clock().now_us() + 100000);
    }
    if (codes_.empty()) return KeyEsc;  // the end of the piped keys
    uint8_t code = codes_.front();
    codes_.pop_front();
    return code;
  }

 private:
  // Takes whatever the descriptor has now without waiting; true when bytes came.
  bool read_available() {
    if (ended_) return false;
    bool got = false;
    uint8_t buffer[256];
    // Polled rather than made non-blocking: the descriptor's flags are shared with the shell.
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        bytes_.insert(bytes_.end(), buffer, buffer + n);
        got = true;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        end();
        break;
      }
    }
    return got;
  }

  void end() {
    ended_ = true;
    set_input_descriptor(KeyboardSlot, -1);
  }

  // Waits up to 50 ms from the Esc for the bytes that would make it a longer key.
  bool wait_for_more() {
    int64_t deadline = escape_us_ + EscapeWaitUs;
    while (!ended_) {
      if (read_available()) return true;
      if (clock().now_us() >= deadline) return false;
      clock().wait_input_until_us(deadline);
    }
    return false;
  }

  void push(uint8_t code) { codes_.push_back(code); }
  void push_extended(uint8_t scan) {
    codes_.push_back(0);
    codes_.push_back(scan);
  }

  void decode() {
    while (!bytes_.empty()) {
      uint8_t b = bytes_.front();
      if (b == KeyEsc) {
        if (!decode_escape()) return;
        continue;
      }
      bytes_.pop_front();
      bool after_cr = after_cr_;
      after_cr_ = false;
      switch (b) {
        case 0x0D:
          push(KeyEnter);
          after_cr_ = true;
          break;
        case 0x0A:
          if (!after_cr) push(KeyEnter);
          break;
        case 0x7F: push(KeyBackspace); break;
        case 0x00: push_extended(scan::CtrlAt); break;
        default:
          if (b >= 0x80 && terminal_) {
            if (!decode_utf8(b)) return;
          } else {
            push(b);
          }
      }
    }
  }

  // The Esc at the front, with what follows it. False when more bytes are needed and none came.
  bool decode_escape() {
    after_cr_ = false;
    if (bytes_.size() == 1) return wait_or_lone_escape();
    const EscapeShape* shape = shape_after_escape();
    if (shape == nullptr) {
      uint8_t scan = alt_scan_code(bytes_[1]);
      bytes_.pop_front();
      if (scan == 0) {
        push(KeyEsc);  // what follows is a key of its own
        return true;
      }
      bytes_.pop_front();
      push_extended(scan);
      return true;
    }
    std::size_t end = 0;
    SequenceState state = measure(*shape, end);
    if (state == SequenceState::Partial) {
      escape_us_ = clock().now_us();
      if (wait_for_more()) return true;
    }
    if (state != SequenceState::Complete) {
      // Esc and '[' or 'O' typed by hand: the Esc stands alone.
      bytes_.pop_front();
      push(KeyEsc);
      return true;
    }
    std::string sequence(bytes_.begin() + 1, bytes_.begin() + static_cast<long>(end) + 1);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(end) + 1);
    for (const auto& [text, scan] : sequences_)
      if (text == sequence) {
        push_extended(scan);
        break;
      }
    return true;  // a sequence of no PC key is dropped, never typed as text
  }

  bool wait_or_lone_escape() {
    escape_us_ = clock().now_us();
    if (wait_for_more()) return true;
    bytes_.pop_front();
    push(KeyEsc);
    return true;
  }

  // The first shape whose introducer the bytes after the Esc begin with.
  const EscapeShape* shape_after_escape() const {
    for (const EscapeShape& shape : escape_shapes) {
      std::size_t n = std::strlen(shape.introducer);
      if (bytes_.size() < n + 1) continue;  // decided once its bytes came; a shorter one may match
      if (std::equal(shape.introducer, shape.introducer + n, bytes_.begin() + 1)) return &shape;
    }
    return nullptr;
  }

  // Where the sequence of the shape ends (the index of its last byte in bytes_).
  SequenceState measure(const EscapeShape& shape, std::size_t& end) const {
    std::size_t start = 1 + std::strlen(shape.introducer);
    if (shape.kind == SequenceKind::OneByte) {
      end = start;
      return bytes_.size() > start ? SequenceState::Complete : SequenceState::Partial;
    }
    for (std::size_t i = start; i < bytes_.size(); ++i) {
      uint8_t c = bytes_[i];
      if (c >= 0x40 && c <= 0x7E) {
        end = i;
        return SequenceState::Complete;
      }
      if (c < 0x20 || c > 0x3F || i > MaxControlSequence) return SequenceState::Malformed;
    }
    return SequenceState::Partial;
  }

  // A character the terminal sent in UTF-8, as its code-page code; dropped when it has none.
  bool decode_utf8(uint8_t lead) {
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1) return true;  // a stray continuation byte
    if (bytes_.size() + 1 < length) {
      bytes_.push_front(lead);
      escape_us_ = clock().now_us();
      if (wait_for_more() && bytes_.size() >= length) return true;
      bytes_.pop_front();
      return true;
    }
    char32_t c = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
      uint8_t b = bytes_.front();
      if ((b & 0xC0) != 0x80) return true;  // broken: the byte starts a key of its own
      bytes_.pop_front();
      c = (c << 6) | (b & 0x3F);
    }
    for (const auto& [glyph, code] : glyphs_)
      if (glyph == c) {
        push(code);
        break;
      }
    return true;
  }

  int fd_;
  bool terminal_;
  int looks_ = 0;  // since the descriptor was last asked
  bool ended_ = false;
  bool after_cr_ = false;
  int64_t escape_us_ = 0;
  std::deque<uint8_t> bytes_;
  std::deque<uint8_t> codes_;
  std::vector<std::pair<std::string, uint8_t>> sequences_;
  std::vector<std::pair<char32_t, uint8_t>> glyphs_;
};

std::unique_ptr<DescriptorKeyboard> descriptor_keyboard;

}  // namespace

Keyboard& keyboard() { return *current_keyboard; }

void set_keyboard(Keyboard* replacement) { current_keyboard = replacement ? replacement : &no_keyboard; }

uint8_t alt_scan_code(unsigned char ch) {
  using namespace scan;
  static const uint8_t letters[26] = {AltA, AltB, AltC, AltD, AltE, AltF, AltG, AltH, AltI,
                                      AltJ, AltK, AltL, AltM, AltN, AltO, AltP, AltQ, AltR,
                                      AltS, AltT, AltU, AltV, AltW, AltX, AltY, AltZ};
  if (ch >= 'a' && ch <= 'z') return letters[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return letters[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(Alt1 + (ch - '1'));
  if (ch == '0') return Alt0;
  if (ch == '-') return AltMinus;
  if (ch == '=') return AltEquals;
  return 0;
}

Keyboard* open_descriptor_keyboard(int fd, const DescriptorKeyboardOptions& options) {
  close_descriptor_keyboard();
  descriptor_keyboard = std::make_unique<DescriptorKeyboard>(fd, options);
  set_input_descriptor(KeyboardSlot, fd);
  add_wait_hook(note_wait);
  waited_since_asked = true;  // the first look asks
  return descriptor_keyboard.get();
}

void close_descriptor_keyboard() {
  if (!descriptor_keyboard) return;
  if (current_keyboard == descriptor_keyboard.get()) set_keyboard(nullptr);
  set_input_descriptor(KeyboardSlot, -1);
  descriptor_keyboard.reset();
}

}  // namespace zarn
