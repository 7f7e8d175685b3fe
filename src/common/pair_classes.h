// Classes of byte pairs: a test, 32 bytes at a time, of the places where a pair of bytes
// from a small set may start, which a line reader and a keyword scanner share.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Up to eight groups of pairs, each looked up by the low and the high four bits of a byte:
// bit g of tables[0][x & 15] & tables[1][x >> 4] is set when x may start a pair of group
// g, and of tables[2][y & 15] & tables[3][y >> 4] when y may end one. A pair "may" stand
// where both are set for one group; a group shared by several first bytes lets others
// through, never the other way round.
struct PairClasses {
  alignas(16) unsigned char tables[4][16] = {};
};

// The places of a line where a pair may start, as a line reader marked them: bit
// (first + j) % 64 of words[(first + j) / 64] for line[j]. Made by the reader for the
// classes given; `words` is null when the line has no marks.
struct PairMarks {
  const PairClasses* classes = nullptr;
  const uint64_t* words = nullptr;
  size_t first = 0;
  // The 64 marks from line[j] on (the words past the last are there and hold none).
  uint64_t At(size_t j) const {
    const size_t place = first + j;
    const size_t word = place / 64;
    const unsigned shift = place % 64;
    // The second word is moved in two steps, so a shift of 0 brings none of it.
    return (words[word] >> shift) | ((words[word + 1] << 1) << (63 - shift));
  }
};

// Whether a pair of the classes may start with x and end with y.
inline bool MayPair(const PairClasses& classes, unsigned char x, unsigned char y) {
  return (classes.tables[0][x & 15] & classes.tables[1][x >> 4] & classes.tables[2][y & 15] &
          classes.tables[3][y >> 4]) != 0;
}

#if defined(__x86_64__) || defined(__i386__)
// Whether the processor has 32-byte byte shuffles, which the wide tests below need.
inline bool HasWideShuffles() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

__attribute__((target("avx2"))) inline __m256i Load32(const unsigned char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The group bits of each byte of a block: bit g set when the byte may belong to group g
// by the tables `low` and `high`.
__attribute__((target("ssse3"))) inline __m128i InPairGroups(__m128i bytes,
                                                             const unsigned char* low,
                                                             const unsigned char* high) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i lows = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(low)),
                                        _mm_and_si128(bytes, nibble));
  const __m128i highs = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(high)),
                                         _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
  return _mm_and_si128(lows, highs);
}

// Bit j set when byte j of `firsts` may start a pair that byte j of `seconds` (the bytes
// one further on) may end.
__attribute__((target("ssse3"))) inline uint32_t PairHits(__m128i firsts, __m128i seconds,
                                                          const PairClasses& classes) {
  const __m128i both = _mm_and_si128(InPairGroups(firsts, classes.tables[0], classes.tables[1]),
                                     InPairGroups(seconds, classes.tables[2], classes.tables[3]));
  return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_setzero_si128()))) &
         0xFFFF;
}

// The tables, each in both halves of a 32-byte block, loaded once for a long run of blocks.
struct WidePairTables {
  __m256i first_low, first_high, second_low, second_high;
};

__attribute__((target("avx2"))) inline __m256i LoadWideTable(const unsigned char* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

__attribute__((target("avx2"))) inline WidePairTables LoadWidePairTables(
    const PairClasses& classes) {
  return {LoadWideTable(classes.tables[0]), LoadWideTable(classes.tables[1]),
          LoadWideTable(classes.tables[2]), LoadWideTable(classes.tables[3])};
}

// InPairGroups, 32 bytes at a time, with the tables loaded.
__attribute__((target("avx2"))) inline __m256i InWideGroups(__m256i bytes, __m256i low,
                                                            __m256i high) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  return _mm256_and_si256(
      _mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
      _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

// PairHits, 32 bytes at a time, with the tables loaded.
__attribute__((target("avx2"))) inline uint32_t WidePairHits(__m256i firsts, __m256i seconds,
                                                             const WidePairTables& tables) {
  const __m256i both =
      _mm256_and_si256(InWideGroups(firsts, tables.first_low, tables.first_high),
                       InWideGroups(seconds, tables.second_low, tables.second_high));
  return ~static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(both, _mm256_setzero_si256())));
}

#else
inline bool HasWideShuffles() { return false; }
#endif
