// The masks of the fast text paths: eight bytes of a text in one 64-bit word, and sixteen compared
// with one byte at once. The text paths of a turn look for blanks, sentence marks and a word's
// first bytes this way, and upper-case plain ASCII, in a few instructions per word.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarn {

// A byte's value in every byte of a word is EveryByte * value.
inline constexpr uint64_t EveryByte = 0x0101010101010101u;
inline constexpr uint64_t HighBits = 0x8080808080808080u;
inline constexpr uint64_t LowBits = 0x7F7F7F7F7F7F7F7Fu;

// Per byte: its high bit set where the byte is zero.
inline uint64_t zero_bytes(uint64_t bytes) { return ~(((bytes & LowBits) + LowBits) | bytes | LowBits); }

// Per byte of seven bits: its high bit set where it equals c.
inline uint64_t equal_ascii_bytes(uint64_t bytes, char c) {
  return ~((bytes ^ (EveryByte * static_cast<unsigned char>(c))) + EveryByte * 0x7F) & HighBits;
}

// a to z become A to Z in eight bytes of seven bits; for them the code page's capitals are these.
inline uint64_t upper_case_ascii(uint64_t bytes) {
  const uint64_t from_a = (bytes + EveryByte * (0x80 - 'a')) & HighBits;
  const uint64_t past_z = (bytes + EveryByte * (0x80 - 'z' - 1)) & HighBits;
  return bytes - ((from_a & ~past_z) >> 2);
}

// Sixteen bytes at once: SSE2, which every x86-64 has, where it is there; eight in a word elsewhere.
// Bit i set where p[i] equals c, for i from 0 to 15; all 16 bytes must be readable.
inline uint32_t equal_mask16(const char* p, unsigned char c) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(c)))));
#else
  uint32_t mask = 0;
  for (int half = 0; half < 2; ++half) {
    unsigned char bytes[8];
    std::memcpy(bytes, p + 8 * half, 8);
    for (int k = 0; k < 8; ++k) mask |= static_cast<uint32_t>(bytes[k] == c) << (8 * half + k);
  }
  return mask;
#endif
}

}  // namespace zarn
