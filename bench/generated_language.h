// Language files of many keywords for the benchmarks, from words that the caller lines use now and
// then, so that the generated keywords do match.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace zarn::bench {

// Writes a file of the given number of keywords into the build folder and returns its path.
inline std::string generated_language_file(int keywords) {
  std::string path = std::string(ZARN_BINARY_DIR) + "/bench-" + std::to_string(keywords) + ".lng";
  std::ofstream out(path);
  out << "!Begin General\nbye\nFarewell.\nSaid that.\nKim\nGuest\nBoard\n!End\n!Begin Response\n";
  uint32_t x = 2463534242u;
  const char* letters = "ABCDEFGHIJKLMNOPRSTUWY";
  const char* common[] = {"mother", "job", "dream", "sad", "computer", "friend", "afraid", "i feel"};
  for (int k = 0; k < keywords; ++k) {
    if (k % 50 == 0) out << common[(k / 50) % 8] << "\n";
    else {
      std::string word;
      for (int n = 4 + static_cast<int>(x % 6); n > 0; --n) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        word += letters[x % 22];
      }
      out << word << "\n";
    }
    if (k % 5 == 4) out << "  Reply " << k << " about *.\n  Another reply " << k << ".\n";
  }
  out << "  Last reply.\n!End\n!Begin RandomResponse\nGo on.\nI see.\nGo on.\n!End\n"
         "!Begin Personal\nI am\nyou are\nmy\nyour\nme\nyou\nI\nyou\n!End\n";
  return path;
}

}  // namespace zarn::bench
