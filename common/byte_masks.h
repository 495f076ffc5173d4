// Sixteen bytes of a text compared with one byte at once, as a mask of bits: the text paths of a
// turn look for blanks and for a word's first bytes this way, in a few instructions per sixteen
// bytes. SSE2, which every x86-64 has, where it is there; eight bytes in a word elsewhere.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarn {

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
