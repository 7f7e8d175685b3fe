// Text files as both programs read and write them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/pair_classes.h"
#include "platform/file_system.h"

// Reads lines from an open file in large blocks, handing out views into its buffer.
// A CR ends a line and a LF right after it is dropped; a lone LF stays in the line (unless
// EndLinesAtLf); byte 26 ends the file; NUL bytes are dropped; the last line needs no line end.
// Memory grows only with the longest line (until Restart).
class LineReader {
 public:
  explicit LineReader(InputFile* file, size_t block_size = 1 << 20);
  // Starts reading `file` from its current place, as new, with the buffers (and the pair
  // classes) kept: a reader used for many short files makes its memory once. A buffer
  // grown for a long line goes back to the block's size here, not as soon as the line
  // is read: memory given back and taken again at every long line stays, in pieces,
  // with the allocator.
  void Restart(InputFile* file);
  // From now on, a line longer than the block fails the reading (failed(), with the
  // lines before it handed out) instead of growing the buffer: for a reader whose
  // memory is counted, whose owner reads such a line another way.
  void KeepToBlock() { keep_to_block_ = true; }
  // From now on, a lone LF ends a line too: a board built for Unix writes LF alone.
  void EndLinesAtLf() {
    lf_ends_ = true;
    fast_ = false;
    MarkCrs(0);
  }
  bool lf_ends() const { return lf_ends_; }
  // True when the line handed out last was ended by a lone LF (only with EndLinesAtLf).
  bool ended_by_lf() const { return ended_by_lf_; }
  // unended() or ended_by_lf(), in one test: a copy of the line needs care.
  bool odd_end() const { return odd_end_; }
  // The bytes the buffer and the marks take now.
  size_t HeldBytes() const {
    return buffer_.capacity() + (crs_.capacity() + pairs_.capacity()) * sizeof(uint64_t);
  }
  // The next line, valid until the next call. False at the end (or on a read failure).
  bool Next(std::string_view* line) {
    // The usual case, inline: a line ended in a CR was handed out, and the next one's CR
    // is among the bytes already marked.
    if (fast_ && start_ < end_ && !failed_) {
      const size_t from = start_ + (buffer_[start_] == '\n');
      const size_t at = NextCr(from);
      if (at < end_) {
        *line = std::string_view(buffer_.data() + from, at - from);
        start_ = scanned_ = at + 1;
        return true;
      }
    }
    return NextInGeneral(line);
  }
  // Hands `line`, which the last Next returned, out once more from the next call of Next:
  // a reader that met a line meant for someone else leaves it to them. Nothing has been
  // read since, so the line still stands in the buffer, and its end is found again.
  void HoldBack(std::string_view line) {
    start_ = scanned_ = static_cast<size_t>(line.data() - buffer_.data());
    skip_lf_ = fast_ = false;
  }
  // Keeps every byte from here on in the buffer until GoBack, which hands out again the
  // lines handed out since: a reader that looks ahead reads them from memory, not twice
  // from the file. One look-ahead at a time.
  // The bytes of `line`, which the last Next returned, are kept too.
  void Mark(std::string_view line) {
    mark_ = {true,         static_cast<size_t>(line.data() - buffer_.data()),
             start_,       scanned_,
             skip_lf_,     fast_,
             ended_by_lf_, odd_end_,
             unended_};
  }
  void GoBack() {
    start_ = mark_.start;
    scanned_ = mark_.scanned;
    skip_lf_ = mark_.skip_lf;
    fast_ = mark_.fast;
    ended_by_lf_ = mark_.ended_by_lf;
    odd_end_ = mark_.odd_end;
    unended_ = mark_.unended;
    mark_.set = false;
  }
  // How many bytes the lines handed out so far took, line ends included (a LF dropped
  // after a CR counts once the next line is handed out). Counts the bytes as read, so it
  // is their offset in the file only while altered() is false.
  uint64_t Position() const { return origin_ + start_; }
  // From now on, marks the places of the bytes read where a pair of `classes` may start
  // (which must outlive the reader), where the processor has 32-byte byte shuffles.
  void MarkPairs(const PairClasses* classes);
  // The marks of `line`, which the last Next returned: none when no pairs are marked.
  PairMarks MarksOf(std::string_view line) const {
    PairMarks marks;
    if (!classes_) return marks;
    const uintptr_t from = reinterpret_cast<uintptr_t>(line.data());
    const uintptr_t base = reinterpret_cast<uintptr_t>(buffer_.data());
    if (from < base || from - base > end_ || end_ - (from - base) < line.size()) return marks;
    const size_t at = from - base;
    marks.classes = classes_;
    marks.words = pairs_.data();
    marks.first = at;
    return marks;
  }
  // True once the line handed out last is the file's last and nothing ends it, neither a
  // CR nor a byte 26: a line its writer may still be writing. Every line handed out from
  // then on is that one (held back and handed out again).
  bool unended() const { return unended_; }
  // True once a NUL byte was dropped or a byte 26 ended the text.
  bool altered() const { return altered_; }
  // True when a read failed (the lines before it were handed out).
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  // After Next returned false: whether bytes other than CR, LF and 26 follow the first
  // byte 26. Reads the rest of the file to find out (call once, only when wanted).
  bool DataAfterEndOfFile();

 private:
  // Next, for every case.
  bool NextInGeneral(std::string_view* line);
  // With LF ends: what ended the line at `at`. Only a CR may be followed by a LF to drop.
  void NoteLineEnd(size_t at) {
    ended_by_lf_ = odd_end_ = buffer_[at] == '\n';
    skip_lf_ = !ended_by_lf_;
  }
  // With LF ends: marks the LFs of the 64-byte words [word, last] as line ends too.
  void MarkLfs(size_t word, size_t last);
  bool Fill();
  // Reads more bytes as they are to buffer_[*fresh, end_).
  bool FillBuffer(size_t* fresh);
  // The first byte a refill must keep.
  size_t KeptFrom() const { return mark_.set && mark_.keep < start_ ? mark_.keep : start_; }
  // Gives back what the buffer (and the marks) grew by past the block.
  void ShrinkToBlock();
  // Cuts the fresh bytes at a byte 26 and drops their NUL bytes.
  void CleanFresh(size_t fresh);
  // Marks the CRs of buffer_[from, end_) (from rounded down to a multiple of 64), and the
  // pairs there and at the byte before; true when a NUL or a byte 26 stands there.
  bool MarkCrs(size_t from);
  // The index of the first CR at or after `from`, or end_ when there is none.
  size_t NextCr(size_t from) const {
    const size_t word = from / 64;
    const unsigned shift = from % 64;
    // The 64 places from `from`, across two words (the second moved in two steps, so a
    // shift of 0 brings none of it).
    const uint64_t ahead = (crs_[word] >> shift) | ((crs_[word + 1] << 1) << (63 - shift));
    if (ahead) return from + static_cast<size_t>(__builtin_ctzll(ahead));
    return FarCr(from);
  }
  // NextCr for a line of more than 64 bytes.
  size_t FarCr(size_t from) const;
  InputFile* file_;
  std::string buffer_;
  // Bit i % 64 of word i / 64 is set when buffer_[i] (i < end_) is a CR: a line's end is
  // found without a search whose length varies from line to line. Two words to spare.
  std::vector<uint64_t> crs_;
  // The same for the places where a pair of classes_ may start, when classes_ is set (a
  // place just before end_ is marked again once the byte after it is read).
  const PairClasses* classes_ = nullptr;
  std::vector<uint64_t> pairs_;
  size_t start_ = 0, end_ = 0;  // unread bytes are buffer_[start_, end_)
  uint64_t origin_ = 0;         // bytes moved out of the front of buffer_ so far
  bool altered_ = false;
  bool eof_ = false;     // the file has no more bytes
  bool ctrl_z_ = false;  // byte 26 seen: the text has ended
  bool failed_ = false;
  bool unended_ = false;
  std::string error_;
  size_t block_size_;
  bool keep_to_block_ = false;
  // Where a look-ahead began, and the state of the reading there.
  struct ReadMark {
    bool set = false;
    size_t keep = 0, start = 0, scanned = 0;
    bool skip_lf = false, fast = false, ended_by_lf = false, odd_end = false, unended = false;
  };
  ReadMark mark_;
  size_t scanned_ = 0;         // buffer_[start_, scanned_) holds no CR
  bool skip_lf_ = false;       // the last line ended in a CR: drop a LF that follows
  bool data_after_z_ = false;  // bytes other than CR, LF and 26 seen after the first 26
  bool lf_ends_ = false;       // a lone LF ends a line (crs_ marks LFs too)
  bool ended_by_lf_ = false;   // the line handed out last ended in a lone LF
  bool odd_end_ = false;       // unended_ || ended_by_lf_
  // The usual case of Next may be taken: the last line ended in a CR, and a lone LF ends
  // no line (with LF ends every line goes the general way).
  bool fast_ = false;
};

// The lines of a whole text held in memory, by the same rules as LineReader.
std::vector<std::string> SplitTextLines(std::string_view bytes);

// Writes items and CR LF line ends to an open file through a large buffer. The first
// failure is kept; later writes do nothing.
class TextWriter {
 public:
  explicit TextWriter(OutputFile* file, size_t buffer_size = 1 << 20);
  void Item(std::string_view text);
  void EndLine();  // CR LF
  void Line(std::string_view text) {
    // The usual case, a line that fits in the buffer, is one copy.
    if (ok_ && !finished_ && text.size() + 2 <= buffer_size_ - used_) {
      char* at = buffer_.get() + used_;
      if (!text.empty()) memcpy(at, text.data(), text.size());  // an empty view may be null
      at[text.size()] = '\r';
      at[text.size() + 1] = '\n';
      used_ += text.size() + 2;
      return;
    }
    Item(text);
    EndLine();
  }
  // Writes out what is buffered, optionally syncs, and closes. False on any failure.
  bool Finish(bool sync, std::string* err);
  // Writes out what is buffered and keeps the file open. False (with `err`) once anything
  // failed.
  bool Flush(std::string* err);
  // A write made to the file past the writer failed: kept as the writer's own failure.
  void Fail(std::string_view err);
  // What is buffered and not yet written to the file.
  std::string_view Buffered() const { return std::string_view(buffer_.get(), used_); }
  // Starts again, as new, with what is buffered dropped and the buffer kept.
  void Restart() {
    used_ = 0;
    ok_ = true;
    finished_ = false;
    error_.clear();
  }
  bool ok() const { return ok_; }
  // Takes back the CR LF that the Line just before wrote, which waits in the buffer (a
  // buffer of more than two bytes holds it).
  void TakeBackLineEnd();

 private:
  bool FlushBuffer();
  OutputFile* file_;
  std::unique_ptr<char[]> buffer_;  // buffer_size_ bytes, used_ of them filled
  size_t used_ = 0;
  size_t buffer_size_;
  bool ok_ = true;
  bool finished_ = false;
  std::string error_;
};

// Writes `line`, which the last Next of `reader` returned, to `to` as it stood: the file's
// unended last line gets no line end, so what its writer adds to the file later continues
// it. Nothing may be written to `to` after that line.
inline void CopyLine(const LineReader& reader, std::string_view line, TextWriter* to) {
  // Written whole and taken back when rare: a second way to write the line would make
  // every caller larger.
  to->Line(line);
  if (reader.odd_end()) [[unlikely]] {
    to->TakeBackLineEnd();
    // A log with Unix line ends keeps them.
    if (!reader.unended()) to->Item("\n");
  }
}
