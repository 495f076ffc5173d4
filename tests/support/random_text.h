// Random texts for tests that hold a fast path against a plain model; repeatable from a seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarn::testing {

struct RandomText {
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  std::string text(std::string_view alphabet, std::size_t length) {
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += alphabet[next() % alphabet.size()];
    return s;
  }
};

}  // namespace zarn::testing
