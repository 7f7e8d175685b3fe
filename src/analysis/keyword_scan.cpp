// Finds the first occurrence of each of a fixed set of keywords in one pass over a line.
#include "analysis/keyword_scan.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// How seldom a byte stands in a node log line: blanks, digits and ":" fill every time
// stamp, small letters follow English frequency, capitals start only words, and other
// punctuation is rarest.
int Rarity(unsigned char c) {
  if (c == ' ' || c == ':' || (c >= '0' && c <= '9')) return 0;
  if (c >= 'a' && c <= 'z') {
    static const char kCommonFirst[] = "etaoinsrhldcumfpgwybvkxjqz";
    return 1 + static_cast<int>(strchr(kCommonFirst, c) - kCommonFirst);
  }
  if (c >= 'A' && c <= 'Z') return 30;
  return 40;
}

bool HasShuffles() {
#if defined(__SSSE3__)
  return true;
#elif defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

}  // namespace

KeywordScanner::KeywordScanner(std::initializer_list<std::string_view> keywords) {
  bool lead[256] = {};
  for (std::string_view text : keywords) {
    if (count_ == kMaxKeywords || text.empty()) break;
    Keyword& keyword = keywords_[count_];
    keyword.text = text.data();
    keyword.size = static_cast<uint32_t>(text.size());
    // The pair whose commoner byte is the rarest, then the rarer pair as a whole.
    size_t best = 0;
    int best_low = -1, best_sum = -1;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      const int a = Rarity(static_cast<unsigned char>(text[i]));
      const int b = Rarity(static_cast<unsigned char>(text[i + 1]));
      const int low = a < b ? a : b;
      if (low > best_low || (low == best_low && a + b > best_sum)) {
        best = i;
        best_low = low;
        best_sum = a + b;
      }
    }
    keyword.anchor = static_cast<uint32_t>(best);
    memcpy(&keyword.head, text.data(), text.size() < 4 ? text.size() : 4);
    const uint32_t bit = 1u << count_;
    const unsigned char first = static_cast<unsigned char>(text[best]);
    lead[first] = true;
    anchored_[first] |= bit;
    if (text.size() == 1) {
      singles_ |= bit;
      for (uint32_t& follows : follows_) follows |= bit;
    } else {
      follows_[static_cast<unsigned char>(text[best + 1])] |= bit;
    }
    ++count_;
  }
  // One bucket for each first byte, shared round when there are more than eight: a
  // shared bucket only lets more places through to the compare.
  int bucket = 0;
  for (int x = 0; x < 256; ++x) {
    if (!lead[x]) continue;
    const unsigned char bit = static_cast<unsigned char>(1u << (bucket++ % 8));
    classes_.tables[0][x & 15] |= bit;
    classes_.tables[1][x >> 4] |= bit;
    for (int y = 0; y < 256; ++y) {
      if (!(follows_[y] & anchored_[x])) continue;
      classes_.tables[2][y & 15] |= bit;
      classes_.tables[3][y >> 4] |= bit;
    }
  }
  mode_ = HasWideShuffles() ? Mode::kWide : HasShuffles() ? Mode::kNarrow : Mode::kBytes;
}

namespace {

// Whether the bytes after the first four of two texts of `size` (more than 4) bytes are
// the same: a word or two compared, overlapping what is already known, up to 16 bytes.
bool SameTail(const char* a, const char* b, size_t size) {
  if (size <= 8) {
    uint32_t x, y;
    memcpy(&x, a + size - 4, 4);
    memcpy(&y, b + size - 4, 4);
    return x == y;
  }
  if (size <= 12) {
    uint64_t x, y;
    memcpy(&x, a + size - 8, 8);
    memcpy(&y, b + size - 8, 8);
    return x == y;
  }
  if (size <= 16) {
    uint64_t x1, y1, x2, y2;
    memcpy(&x1, a + 4, 8);
    memcpy(&y1, b + 4, 8);
    memcpy(&x2, a + size - 8, 8);
    memcpy(&y2, b + size - 8, 8);
    return x1 == y1 && x2 == y2;
  }
  return memcmp(a + 4, b + 4, size - 4) == 0;
}

}  // namespace

inline uint32_t KeywordScanner::Match(const char* data, size_t n, size_t i, uint32_t candidates,
                                      size_t* positions) const {
  uint32_t found = 0;
  do {
    const int k = __builtin_ctz(candidates);
    candidates &= candidates - 1;
    const Keyword& keyword = keywords_[k];
    if (i < keyword.anchor) continue;
    const size_t start = i - keyword.anchor;
    if (n - start < keyword.size) continue;
    uint32_t head = 0;
    if (keyword.size >= 4) {
      memcpy(&head, data + start, 4);  // a fixed size: one load, no call
    } else {
      memcpy(&head, data + start, keyword.size);
    }
    if (head != keyword.head) continue;
    if (keyword.size > 4 && !SameTail(data + start, keyword.text, keyword.size)) continue;
    if (positions) positions[k] = start;
    found |= 1u << k;
  } while (candidates);
  return found;
}

inline bool KeywordScanner::Settle(const unsigned char* data, size_t n, size_t base, uint64_t hits,
                                   Progress* p) const {
  while (hits) {
    const size_t i = base + static_cast<size_t>(__builtin_ctzll(hits));
    hits &= hits - 1;
    // The exact pair: the buckets may let others through.
    const uint32_t candidates = anchored_[data[i]] & follows_[data[i + 1]] & p->pending;
    if (!candidates) continue;
    const uint32_t now = Match(reinterpret_cast<const char*>(data), n, i, candidates, p->positions);
    p->found |= now;
    p->pending &= ~now;
    if ((p->found & p->stop) || !p->pending) return true;
  }
  return false;
}

inline uint32_t KeywordScanner::Finish(const unsigned char* data, size_t n, Progress* p) const {
  // The last byte starts no pair, only a one-byte keyword (most scanners have none).
  if (!singles_) return p->found;
  const uint32_t candidates = n ? anchored_[data[n - 1]] & singles_ & p->pending : 0;
  if (candidates)
    p->found |= Match(reinterpret_cast<const char*>(data), n, n - 1, candidates, p->positions);
  return p->found;
}

uint32_t KeywordScanner::ScanBytes(const unsigned char* data, size_t n, Progress* p) const {
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!(anchored_[data[i]] & follows_[data[i + 1]] & p->pending)) continue;
    if (Settle(data, n, i, 1, p)) return p->found;
  }
  return Finish(data, n, p);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

__attribute__((target("ssse3"))) inline __m128i Load16(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

}  // namespace

__attribute__((target("ssse3"))) uint32_t KeywordScanner::ScanNarrow(const unsigned char* data,
                                                                     size_t n, Progress* p) const {
  if (n < 17) return ScanBytes(data, n, p);
  // The places that start a pair are 0 to n - 2, sixteen at a time; the last block
  // overlaps the one before, and only its new places count.
  size_t at = 0;
  for (; at + 17 <= n; at += 16) {
    if (Settle(data, n, at, PairHits(Load16(data + at), Load16(data + at + 1), classes_), p))
      return p->found;
  }
  if (at + 1 < n) {
    const size_t last = n - 17;
    const uint32_t hits = PairHits(Load16(data + last), Load16(data + last + 1), classes_);
    if (Settle(data, n, at, hits >> (at - last), p)) return p->found;
  }
  return Finish(data, n, p);
}

__attribute__((target("avx2"))) uint32_t KeywordScanner::ScanWide(const unsigned char* data,
                                                                  size_t n, Progress* p) const {
  if (n < 17) return ScanBytes(data, n, p);
  const WidePairTables tables = LoadWidePairTables(classes_);
  if (n <= 33) {
    // One block of two halves: places 0 to 15 and n - 17 to n - 2 (some shared).
    const __m256i firsts = _mm256_set_m128i(Load16(data + n - 17), Load16(data));
    const __m256i seconds = _mm256_set_m128i(Load16(data + n - 16), Load16(data + 1));
    const uint32_t both = WidePairHits(firsts, seconds, tables);
    const uint64_t hits = (both & 0xFFFF) | static_cast<uint64_t>(both >> 16) << (n - 17);
    if (Settle(data, n, 0, hits, p)) return p->found;
    return Finish(data, n, p);
  }
  size_t at = 0;
  for (; at + 33 <= n; at += 32) {
    if (Settle(data, n, at, WidePairHits(Load32(data + at), Load32(data + at + 1), tables), p))
      return p->found;
  }
  if (at + 1 < n) {
    const size_t last = n - 33;
    const uint32_t hits = WidePairHits(Load32(data + last), Load32(data + last + 1), tables);
    if (Settle(data, n, at, hits >> (at - last), p)) return p->found;
  }
  return Finish(data, n, p);
}
#else
uint32_t KeywordScanner::ScanNarrow(const unsigned char* data, size_t n, Progress* p) const {
  return ScanBytes(data, n, p);
}
uint32_t KeywordScanner::ScanWide(const unsigned char* data, size_t n, Progress* p) const {
  return ScanBytes(data, n, p);
}
#endif

uint32_t KeywordScanner::ScanMarked(std::string_view line, size_t* positions, const uint64_t* words,
                                    size_t first) const {
  PairMarks marks;
  marks.words = words;
  marks.first = first;
  Progress p{count_ >= 32 ? ~0u : (1u << count_) - 1, 0, 0, positions};
  const unsigned char* data = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  // The places that start a pair are 0 to n - 2, 64 marks at a time.
  for (size_t at = 0; at + 1 < n; at += 64) {
    uint64_t hits = marks.At(at);
    if (n - 1 - at < 64) hits &= (uint64_t{1} << (n - 1 - at)) - 1;
    if (hits && Settle(data, n, at, hits, &p)) return p.found;
  }
  return Finish(data, n, &p);
}

uint32_t KeywordScanner::Scan(std::string_view line, size_t* positions, uint32_t stop_mask) const {
  Progress p{count_ >= 32 ? ~0u : (1u << count_) - 1, 0, stop_mask, positions};
  const unsigned char* data = reinterpret_cast<const unsigned char*>(line.data());
  switch (mode_) {
    case Mode::kWide: return ScanWide(data, line.size(), &p);
    case Mode::kNarrow: return ScanNarrow(data, line.size(), &p);
    case Mode::kBytes: break;
  }
  return ScanBytes(data, line.size(), &p);
}
