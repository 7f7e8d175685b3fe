// Text files as both programs read and write them.
#include "common/text_file.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr char kEndOfText = 26;

bool IsData(char c) { return c != '\r' && c != '\n' && c != kEndOfText; }

bool AnyData(const char* begin, const char* end) { return std::find_if(begin, end, IsData) != end; }

// Removes the NUL bytes of [begin, begin + size) in place; returns the new size.
size_t DropNuls(char* begin, size_t size) {
  char* nul = static_cast<char*>(std::memchr(begin, '\0', size));
  if (!nul) return size;
  return std::remove(nul, begin + size, '\0') - begin;
}

}  // namespace

LineReader::LineReader(InputFile* file, size_t block_size)
    : file_(file), block_size_(block_size > 0 ? block_size : 1) {
  buffer_.resize(block_size_);
  crs_.assign(buffer_.size() / 64 + 2, 0);
}

bool LineReader::Fill() {
  // What moved to the front must be marked again; else only what was read.
  const size_t from = KeptFrom() > 0 ? 0 : end_;
  size_t fresh = end_;
  const bool filled = FillBuffer(&fresh);
  // One pass marks the CRs and finds the rare bytes; only then are the fresh bytes
  // searched for them and marked again.
  if (MarkCrs(from) && filled) {
    CleanFresh(fresh);
    MarkCrs(from);  // marks left beyond the new end_ are never read
  }
  return filled;
}

#if defined(__x86_64__)
namespace {

// The CRs of one 64-byte word (its halves `low` and `high`) as bits; its NUL bytes and
// bytes 26 are added to `rare`.
__attribute__((target("avx2"))) inline uint64_t WideWordCrs(__m256i low, __m256i high,
                                                            __m256i* rare) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i nul = _mm256_setzero_si256();
  const __m256i end_of_text = _mm256_set1_epi8(kEndOfText);
  const uint32_t low_bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)));
  const uint32_t high_bits =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr)));
  *rare = _mm256_or_si256(
      *rare, _mm256_or_si256(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(low, end_of_text)));
  *rare = _mm256_or_si256(
      *rare, _mm256_or_si256(_mm256_cmpeq_epi8(high, nul), _mm256_cmpeq_epi8(high, end_of_text)));
  return static_cast<uint64_t>(high_bits) << 32 | low_bits;
}

// Marks the CRs of the 64-byte words [word, end) of `data`, 32 bytes at a time; true when
// a NUL or a byte 26 stands there.
__attribute__((target("avx2"))) bool MarkWideWords(const unsigned char* data, size_t word,
                                                   size_t end, uint64_t* crs) {
  __m256i rare = _mm256_setzero_si256();
  for (; word < end; ++word)
    crs[word] = WideWordCrs(Load32(data + word * 64), Load32(data + word * 64 + 32), &rare);
  return !_mm256_testz_si256(rare, rare);
}

// MarkWideWords, marking the places where a pair of `classes` may start as well.
__attribute__((target("avx2"))) bool MarkWideWordsAndPairs(const unsigned char* data, size_t word,
                                                           size_t end, uint64_t* crs,
                                                           const PairClasses& classes,
                                                           uint64_t* pairs) {
  // Loaded once: the stores of the marks could, as far as the compiler knows, change them.
  const WidePairTables tables = LoadWidePairTables(classes);
  __m256i rare = _mm256_setzero_si256();
  for (; word < end; ++word) {
    const unsigned char* at = data + word * 64;
    const __m256i low = Load32(at);
    const __m256i high = Load32(at + 32);
    crs[word] = WideWordCrs(low, high, &rare);
    // The second byte of the last place may lie past what was read: marked again then.
    const uint32_t low_pairs = WidePairHits(low, Load32(at + 1), tables);
    const uint32_t high_pairs = WidePairHits(high, Load32(at + 33), tables);
    pairs[word] = static_cast<uint64_t>(high_pairs) << 32 | low_pairs;
  }
  return !_mm256_testz_si256(rare, rare);
}

}  // namespace
#endif

void LineReader::Restart(InputFile* file) {
  if (buffer_.size() > block_size_) ShrinkToBlock();
  file_ = file;
  start_ = end_ = scanned_ = 0;
  origin_ = 0;
  mark_ = ReadMark();
  altered_ = eof_ = ctrl_z_ = failed_ = unended_ = false;
  error_.clear();
  skip_lf_ = false;
  ended_by_lf_ = odd_end_ = fast_ = false;
  data_after_z_ = false;
}

void LineReader::MarkPairs(const PairClasses* classes) {
#if defined(__x86_64__)
  if (!HasWideShuffles()) return;
  classes_ = classes;
  pairs_.assign(crs_.size(), 0);
  MarkCrs(0);
#else
  (void)classes;
#endif
}

bool LineReader::MarkCrs(size_t from) {
  if (crs_.size() < buffer_.size() / 64 + 2) crs_.resize(buffer_.size() / 64 + 2, 0);
  if (classes_ && pairs_.size() < crs_.size()) pairs_.resize(crs_.size(), 0);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(buffer_.data());
  // From the byte before: its pair ends in the first byte read now.
  size_t word = (from > 0 ? from - 1 : 0) / 64;
  const size_t whole_words = end_ / 64;
  bool rare = false;
#if defined(__x86_64__)
  // Pairs are marked only where there are wide compares (MarkPairs sees to it). The last
  // whole word's last pair reads the byte at end_, which the string's terminator makes
  // valid to read.
  if (HasWideShuffles() && word < whole_words) {
    rare = classes_ ? MarkWideWordsAndPairs(data, word, whole_words, crs_.data(), *classes_,
                                            pairs_.data())
                    : MarkWideWords(data, word, whole_words, crs_.data());
    word = whole_words;
  }
#endif
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  const __m128i end_of_text = _mm_set1_epi8(kEndOfText);
  __m128i rare_bytes = _mm_setzero_si128();
  for (; word < whole_words; ++word) {
    uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i block =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + word * 64 + part * 16));
      const uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
      bits |= static_cast<uint64_t>(hits) << (part * 16);
      rare_bytes = _mm_or_si128(
          rare_bytes, _mm_or_si128(_mm_cmpeq_epi8(block, nul), _mm_cmpeq_epi8(block, end_of_text)));
    }
    crs_[word] = bits;
  }
  rare = rare || _mm_movemask_epi8(rare_bytes) != 0;
#endif
  for (; word <= whole_words; ++word) {
    uint64_t bits = 0, pairs = 0;
    for (size_t i = word * 64; i < end_ && i < word * 64 + 64; ++i) {
      if (data[i] == '\r') bits |= uint64_t{1} << (i % 64);
      if (data[i] == '\0' || data[i] == kEndOfText) rare = true;
      if (classes_ && i + 1 < end_ && MayPair(*classes_, data[i], data[i + 1]))
        pairs |= uint64_t{1} << (i % 64);
    }
    crs_[word] = bits;
    if (classes_) pairs_[word] = pairs;
  }
  if (lf_ends_) [[unlikely]]
    MarkLfs((from > 0 ? from - 1 : 0) / 64, whole_words);
  // Bytes beyond end_ are stale: no marks there.
  for (; word < crs_.size() && (crs_[word] || (classes_ && pairs_[word])); ++word) {
    crs_[word] = 0;
    if (classes_) pairs_[word] = 0;
  }
  return rare;
}

void LineReader::MarkLfs(size_t word, size_t last) {
  const char* data = buffer_.data();
  for (; word <= last; ++word) {
    uint64_t bits = 0;
    for (size_t i = word * 64; i < end_ && i < word * 64 + 64; ++i) {
      if (data[i] == '\n') bits |= uint64_t{1} << (i % 64);
    }
    crs_[word] |= bits;
  }
}

size_t LineReader::FarCr(size_t from) const {
  size_t word = from / 64;
  const unsigned shift = from % 64;
  // The rest of the second word, then word by word.
  const uint64_t rest = crs_[word + 1] >> shift << shift;
  if (rest) return (word + 1) * 64 + static_cast<size_t>(__builtin_ctzll(rest));
  for (word += 2; word * 64 < end_; ++word) {
    if (crs_[word]) return word * 64 + static_cast<size_t>(__builtin_ctzll(crs_[word]));
  }
  return end_;
}

bool LineReader::FillBuffer(size_t* fresh) {
  if (eof_) return false;
  // Only the unfinished line moves, and only now, when more room is needed.
  // A look-ahead keeps its bytes too.
  const size_t kept = KeptFrom();
  if (kept > 0) {
    std::memmove(&buffer_[0], &buffer_[kept], end_ - kept);
    origin_ += kept;
    end_ -= kept;
    scanned_ -= kept;
    start_ -= kept;
    if (mark_.set) {
      mark_.keep -= kept;
      mark_.start -= kept;
      mark_.scanned -= kept;
    }
  }
  // The buffer grows only when one line fills all of it.
  if (end_ == buffer_.size()) {
    if (keep_to_block_) {
      failed_ = true;
      error_ = "a line longer than the reader's block";
      eof_ = true;
      return false;
    }
    buffer_.resize(buffer_.size() * 2);
  }

  *fresh = end_;
  std::string err;
  int64_t got = file_->Read(&buffer_[end_], buffer_.size() - end_, &err);
  if (got < 0) {
    failed_ = true;
    error_ = err.empty() ? "read failed" : err;
    eof_ = true;
    return false;
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

void LineReader::ShrinkToBlock() {
  buffer_.resize(block_size_);
  buffer_.shrink_to_fit();
  crs_.resize(block_size_ / 64 + 2);
  crs_.shrink_to_fit();
  if (classes_) {
    pairs_.resize(crs_.size());
    pairs_.shrink_to_fit();
  }
}

void LineReader::CleanFresh(size_t fresh) {
  char* begin = &buffer_[fresh];
  size_t size = end_ - fresh;
  if (char* z = static_cast<char*>(std::memchr(begin, kEndOfText, size))) {
    ctrl_z_ = true;
    altered_ = true;
    eof_ = true;
    data_after_z_ = AnyData(z + 1, begin + size);
    size = z - begin;
  }
  const size_t kept = DropNuls(begin, size);
  if (kept != size) altered_ = true;
  end_ = fresh + kept;
}

bool LineReader::NextInGeneral(std::string_view* line) {
  while (true) {
    if (failed_) return false;
    if (skip_lf_) {
      if (start_ < end_) {
        if (buffer_[start_] == '\n') ++start_;
        skip_lf_ = false;
        if (scanned_ < start_) scanned_ = start_;
      } else if (eof_) {
        skip_lf_ = false;
      } else {
        Fill();
        continue;
      }
    }
    if (scanned_ < start_) scanned_ = start_;
    const char* base = buffer_.data();
    const size_t at = NextCr(scanned_);
    if (at < end_) {
      *line = std::string_view(base + start_, at - start_);
      start_ = scanned_ = at + 1;
      skip_lf_ = true;
      fast_ = !lf_ends_;
      if (lf_ends_) [[unlikely]]
        NoteLineEnd(at);
      return true;
    }
    scanned_ = end_;
    if (eof_) {
      if (start_ == end_) return false;
      *line = std::string_view(base + start_, end_ - start_);
      start_ = scanned_ = end_;
      ended_by_lf_ = fast_ = false;
      odd_end_ = !ctrl_z_;
      // A byte 26 ends the text, and the line before it is copied ended, as it always was.
      unended_ = !ctrl_z_;
      return true;
    }
    Fill();
  }
}

bool LineReader::DataAfterEndOfFile() {
  if (!ctrl_z_) return false;
  if (data_after_z_) return true;
  // A block of its own, so lines still unread in buffer_ stay valid.
  std::string block(std::min<size_t>(block_size_, 1 << 16), '\0');
  while (true) {
    std::string err;
    int64_t got = file_->Read(&block[0], block.size(), &err);
    if (got < 0) {
      // Unknown what follows: say there may be data, and that reading failed.
      failed_ = true;
      error_ = err.empty() ? "read failed" : err;
      data_after_z_ = true;
      return true;
    }
    if (got == 0) return false;
    if (AnyData(block.data(), block.data() + got)) {
      data_after_z_ = true;
      return true;
    }
  }
}

std::vector<std::string> SplitTextLines(std::string_view bytes) {
  std::string text(bytes.substr(0, bytes.find(kEndOfText)));
  text.resize(DropNuls(text.data(), text.size()));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t cr = text.find('\r', pos);
    if (cr == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, cr - pos));
    pos = cr + 1;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

TextWriter::TextWriter(OutputFile* file, size_t buffer_size)
    : file_(file), buffer_size_(buffer_size > 0 ? buffer_size : 1) {
  // Not filled in: the pages are touched only as far as the text reaches.
  buffer_.reset(new char[buffer_size_]);
}

bool TextWriter::FlushBuffer() {
  if (!ok_ || used_ == 0) return ok_;
  std::string err;
  if (!file_->Write(std::string_view(buffer_.get(), used_), &err)) {
    ok_ = false;
    error_ = err.empty() ? "write failed" : err;
  }
  used_ = 0;
  return ok_;
}

void TextWriter::Item(std::string_view text) {
  if (!ok_ || finished_) return;
  if (used_ + text.size() > buffer_size_) {
    if (!FlushBuffer()) return;
    if (text.size() >= buffer_size_) {
      std::string err;
      if (!file_->Write(text, &err)) {
        ok_ = false;
        error_ = err.empty() ? "write failed" : err;
      }
      return;
    }
  }
  if (!text.empty()) memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void TextWriter::EndLine() { Item("\r\n"); }

void TextWriter::TakeBackLineEnd() {
  if (ok_ && !finished_ && used_ >= 2 && buffer_[used_ - 2] == '\r' && buffer_[used_ - 1] == '\n')
    used_ -= 2;
}

bool TextWriter::Flush(std::string* err) {
  if (!finished_) FlushBuffer();
  if (!ok_ && err) *err = error_;
  return ok_;
}

void TextWriter::Fail(std::string_view err) {
  if (!ok_) return;
  ok_ = false;
  error_ = err.empty() ? "write failed" : std::string(err);
}

bool TextWriter::Finish(bool sync, std::string* err) {
  if (!finished_) {
    finished_ = true;
    FlushBuffer();
    std::string e;
    if (ok_ && sync && !file_->Sync(&e)) {
      ok_ = false;
      error_ = e.empty() ? "sync failed" : e;
    }
    // Closed even after a failure, so the file is not left open; the first failure stands.
    e.clear();
    if (!file_->Close(&e) && ok_) {
      ok_ = false;
      error_ = e.empty() ? "close failed" : e;
    }
  }
  if (!ok_ && err) *err = error_;
  return ok_;
}
