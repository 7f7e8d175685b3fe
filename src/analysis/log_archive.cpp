// Keeps what trimming removes from a node log: its lines before the window, appended month
// by month to the archive directory, and synced, before the log is replaced.
#include "analysis/log_archive.h"

#include <zlib.h>

#include <charconv>
#include <functional>
#include <memory>

#include "analysis/gzip_output.h"
#include "analysis/log_range.h"
#include "analysis/log_trimmer.h"
#include "common/number_reader.h"
#include "common/text_file.h"
#include "platform/ascii_case.h"

namespace {

// The archive's readers and writers: small, as the nodes' writer threads archive side by
// side, each beside its copy's buffers (a reader grows for a longer line).
constexpr size_t kBlockBytes = 64 << 10;
const char kRecordHeader[] = "LOGTALY ARCHIVE RECORD";
const char kRecordEnd[] = "END";

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

// "YYYYMM" of a year and month.
std::string MonthText(int year, int month) { return std::to_string(year) + TwoDigits(month); }

// The month of a date text ("dd Mon ..." or "dd-mm-..."), 0 when it names none.
int MonthOfText(std::string_view text) {
  static const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string_view month = text.size() >= 6 ? text.substr(3, 3) : std::string_view();
  for (int m = 0; m < 12; ++m)
    if (EqualIgnoringCase(month, kMonths[m])) return m + 1;
  if (text.size() >= 5) {
    const std::string_view digits = text.substr(3, 2);
    for (int m = 1; m <= 12; ++m)
      if (digits == TwoDigits(m)) return m;
  }
  return 0;
}

// A date's year is two digits placed by the century of the run's year (-4 read in 2026
// is 1996).
std::string MonthOf(const LogArchive& archive, const LogDate& date) {
  const int century = archive.today.year - archive.today.year % 100;
  const std::string_view text(date.text, date.size);
  // EleBBS-Go's dates are "MM-DD-YYYY".
  const int month = archive.dates->style == LogStyle::kEleGo
                        ? MonthOfText(std::string("01-") + std::string(text.substr(0, 2)))
                        : MonthOfText(text);
  return MonthText(century + date.year, month);
}

// The bytes that end the line a reader handed out last, as the trimmed copy keeps them.
std::string_view LineEnd(const LineReader& reader) {
  return reader.ended_by_lf() ? std::string_view("\n") : std::string_view("\r\n");
}

// A reader of a log's lines as the pass reads them.
void ReadAsThePass(const LogArchive& archive, LineReader* reader) {
  if (archive.lf_ends) reader->EndLinesAtLf();
}

// A name joined to a DOS directory text, with one separator between them.
std::string JoinDos(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == '/' || dir.back() == ':')
    return dir + name;
  return dir + "\\" + name;
}

// The log's name without its directory (or drive).
std::string BareName(const std::string& log_name) {
  const size_t last = log_name.find_last_of("\\/:");
  return last == std::string::npos ? log_name : log_name.substr(last + 1);
}

uint32_t AddCrc(uint32_t crc, std::string_view bytes) {
  return static_cast<uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Hands each line of the archived part to `visit`, with the month it is archived under
// (`first_month` before the log's first date line), the way the pass reads the log: a
// line lies before the window when the date of the last date line read (this one's, for
// a date line) is older than the window's first day.
using LineVisit = std::function<void(std::string_view line, const std::string& month)>;
bool WalkArchivedPart(const LogArchive& archive, LogDate date, const std::string& first_month,
                      const LineVisit& visit, LineReader* reader, std::string* err) {
  const DateRules& dates = *archive.dates;
  bool dated = false;  // a date line of the log itself was read
  std::string month = first_month;
  std::string_view line;
  while (reader->Next(&line)) {
    if (dates.IsDateLine(line)) {
      dates.TakeDateLine(line, &date);
      dated = true;
      month = MonthOf(archive, date);
    }
    if (!(date.day_number + archive.days_back < dates.today_number) || reader->unended()) break;
    visit(line, dated ? month : first_month);
  }
  if (reader->failed()) {
    *err = reader->error();
    return false;
  }
  return true;
}

}  // namespace

void SetUpArchive(const Settings& settings, FileSystem* fs, const DateRules* dates,
                  const LocalTime& today, LogArchive* archive) {
  archive->fs = fs;
  archive->dir = settings.archive_dir;
  archive->compress = settings.archive_compress;
  archive->lf_ends = settings.dialect != LogDialect::kRa;
  archive->dates = dates;
  archive->days_back = static_cast<double>(settings.number_of_days) - 1;
  archive->today = today;
}

// Makes the hand-over's temporary at its first line. False when there is none to write
// to: a check, or a failure already kept in `error`.
bool OpenHandOverFile(ArchiveHandOver* hand_over) {
  if (!hand_over->fs || !hand_over->error.empty()) return false;
  if (hand_over->writer) return true;
  if (!hand_over->file) {
    hand_over->file = CreateLockedTemporary(hand_over->fs, hand_over->prefix, kArchivePartSuffix,
                                            &hand_over->path, &hand_over->error);
    if (!hand_over->file) {
      if (hand_over->error.empty()) hand_over->error = "it could not be made";
      return false;
    }
  }
  hand_over->writer = std::make_unique<TextWriter>(hand_over->file.get(), kBlockBytes);
  return true;
}

bool ArchiveHandOver::TakeDateLine(const LogDate& date) {
  month = MonthOf(*archive, date);
  if (first_month.empty()) first_month = month;
  return !closed;
}

void ArchiveHandOver::TakeLine(std::string_view line, bool ended_by_lf) {
  if (closed) return;
  const std::string_view end = ended_by_lf ? std::string_view("\n") : std::string_view("\r\n");
  ++part.lines;
  part.crc = AddCrc(AddCrc(part.crc, line), end);
  if (stretches.empty() || stretches.back().month != month) {
    stretches.push_back({month, 0});
    bool known = month.empty();
    for (const std::string& seen : part.months) known = known || seen == month;
    if (!known) part.months.push_back(month);
  }
  stretches.back().bytes += line.size() + end.size();
  if (!OpenHandOverFile(this)) return;
  writer->Item(line);
  writer->Item(end);
}

void StartPieceHandOver(const ArchiveHandOver& node, const LogDate* date, ArchiveHandOver* piece) {
  *piece = ArchiveHandOver();
  piece->archive = node.archive;
  piece->fs = node.fs;
  piece->prefix = node.prefix;
  if (date) piece->month = MonthOf(*node.archive, *date);
}

void EndPieceHandOver(ArchiveHandOver* piece) {
  if (piece->writer && !piece->writer->Finish(false, &piece->error) && piece->error.empty())
    piece->error = "it could not be written";
  piece->writer.reset();
}

void MergeHandOver(ArchiveHandOver* into, ArchiveHandOver* piece, Warnings* warnings) {
  if (piece->part.lines > 0) {
    uint64_t bytes = 0;
    for (const ArchiveStretch& stretch : piece->stretches) {
      bytes += stretch.bytes;
      if (into->stretches.empty() || into->stretches.back().month != stretch.month)
        into->stretches.push_back({stretch.month, 0});
      into->stretches.back().bytes += stretch.bytes;
    }
    into->part.crc = static_cast<uint32_t>(
        crc32_combine(into->part.crc, piece->part.crc, static_cast<z_off_t>(bytes)));
    into->part.lines += piece->part.lines;
    for (const std::string& month : piece->part.months) {
      bool known = false;
      for (const std::string& seen : into->part.months) known = known || seen == month;
      if (!known) into->part.months.push_back(month);
    }
    if (into->error.empty()) into->error = piece->error;
    // The piece's lines follow the node's in its one temporary, in the log's order.
    if (into->fs && OpenHandOverFile(into)) {
      std::unique_ptr<InputFile> input = into->fs->OpenRead(piece->path, &into->error);
      std::unique_ptr<char[]> block(new char[kBlockBytes]);
      for (uint64_t left = bytes; input && left > 0;) {
        const size_t want = left < kBlockBytes ? static_cast<size_t>(left) : kBlockBytes;
        const int64_t got = input->Read(block.get(), want, &into->error);
        if (got <= 0) {
          if (got == 0) into->error = "it ended early";
          break;
        }
        into->writer->Item(std::string_view(block.get(), static_cast<size_t>(got)));
        left -= static_cast<uint64_t>(got);
      }
    }
  }
  if (!piece->month.empty()) into->month = piece->month;
  if (into->first_month.empty()) into->first_month = piece->first_month;
  into->closed = into->closed || piece->closed;
  DropHandOver(piece, warnings);
}

bool FinishHandOver(ArchiveHandOver* hand_over, std::string* err) {
  if (hand_over->part.lines == 0) return true;
  bool leading = false;
  for (ArchiveStretch& stretch : hand_over->stretches) {
    if (!stretch.month.empty()) continue;
    leading = true;
    // No date line at all (a log of blanks): the month the run is in.
    stretch.month = !hand_over->first_month.empty() ? hand_over->first_month
                                                    : MonthText(hand_over->archive->today.year,
                                                                hand_over->archive->today.month);
  }
  std::vector<std::string>& months = hand_over->part.months;
  if (leading && months.empty()) months.push_back(hand_over->stretches.front().month);
  if (!hand_over->fs) return true;
  if (hand_over->error.empty() && hand_over->writer &&
      !hand_over->writer->Finish(false, &hand_over->error) && hand_over->error.empty())
    hand_over->error = "it could not be written";
  hand_over->writer.reset();
  *err = hand_over->error;
  return err->empty();
}

void DropHandOver(ArchiveHandOver* hand_over, Warnings* warnings) {
  if (hand_over->path.text.empty()) return;
  hand_over->writer.reset();
  std::string err;
  FileInfo info;
  if (!hand_over->fs->Remove(hand_over->path, &err) &&
      !(hand_over->fs->Stat(hand_over->path, &info, &err) && !info.exists))
    warnings->Line("LOGTALY: can't remove " + hand_over->path.text + ": " + err, err);
  hand_over->file.reset();  // its lock goes with it, after the name
  hand_over->path = HostPath();
}

bool FindArchivedPart(const LogArchive& archive, InputFile* log, uint64_t size,
                      const LogDate& start, ArchivedPart* part, std::string* err) {
  *part = ArchivedPart();
  LogRange range(log, 0, size);
  LineReader reader(&range, kBlockBytes);
  ReadAsThePass(archive, &reader);
  bool leading = false;  // lines before the log's first date line are in the part
  const auto visit = [&](std::string_view line, const std::string& month) {
    ++part->lines;
    part->crc = AddCrc(AddCrc(part->crc, line), LineEnd(reader));
    if (month.empty()) {
      leading = true;
    } else if (part->months.empty() || part->months.back() != month) {
      bool known = false;
      for (const std::string& seen : part->months) known = known || seen == month;
      if (!known) part->months.push_back(month);
    }
  };
  if (!WalkArchivedPart(archive, start, "", visit, &reader, err)) return false;
  if (!leading) return true;
  // The lines before the first date line take its month: it may lie past the part.
  std::string first;
  if (!part->months.empty()) {
    first = part->months.front();
  } else {
    std::string_view line;
    while (first.empty() && reader.Next(&line)) {
      if (!archive.dates->IsDateLine(line)) continue;
      LogDate date;
      archive.dates->TakeDateLine(line, &date);
      first = MonthOf(archive, date);
    }
    if (reader.failed()) {
      *err = reader.error();
      return false;
    }
    // No date line at all (a log of blanks): the month the run is in.
    if (first.empty()) first = MonthText(archive.today.year, archive.today.month);
    part->months.insert(part->months.begin(), first);
  }
  return true;
}

std::string ArchiveFileName(const LogArchive& archive, const std::string& month,
                            const std::string& log_name) {
  return JoinDos(JoinDos(archive.dir, month),
                 ToCapitals(BareName(log_name)) + (archive.compress ? ".GZ" : ""));
}

std::string ArchiveRecordName(const LogArchive& archive, int node) {
  return JoinDos(archive.dir, "NODE" + std::to_string(node) + ".ARC");
}

namespace {

// A record as written: what the append was cut from and the files' sizes before it.
struct ArchiveRecord {
  int64_t lines = 0;
  uint32_t crc = 0;
  std::vector<ArchiveFile> files;
};

std::string RecordText(const ArchiveRecord& record) {
  std::string text = std::string(kRecordHeader) + "\r\n";
  text += "LINES " + std::to_string(record.lines) + "\r\n";
  text += "CRC " + std::to_string(record.crc) + "\r\n";
  for (const ArchiveFile& file : record.files)
    text += "FILE " + std::to_string(file.size_before) + " " + file.name + "\r\n";
  return text + kRecordEnd + "\r\n";
}

bool ReadInteger(std::string_view text, int64_t* value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && at == end;
}

// False for a record cut short (the run died writing it, before any append) or not ours.
bool ParseRecord(std::string_view bytes, ArchiveRecord* record) {
  const std::vector<std::string> lines = SplitTextLines(bytes);
  if (lines.size() < 4 || lines.front() != kRecordHeader || lines.back() != kRecordEnd)
    return false;
  int64_t crc = 0;
  if (lines[1].rfind("LINES ", 0) != 0 || !ReadInteger(lines[1].substr(6), &record->lines) ||
      lines[2].rfind("CRC ", 0) != 0 || !ReadInteger(lines[2].substr(4), &crc))
    return false;
  record->crc = static_cast<uint32_t>(crc);
  for (size_t i = 3; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t blank = line.find(' ', 5);
    ArchiveFile file;
    if (line.rfind("FILE ", 0) != 0 || blank == std::string::npos ||
        !ReadInteger(std::string_view(line).substr(5, blank - 5), &file.size_before))
      return false;
    file.name = line.substr(blank + 1);
    record->files.push_back(file);
  }
  return true;
}

// Whether the log still begins with the lines the record's append was cut from: then it
// was not replaced, and the append must be undone.
bool LogStillHolds(const LogArchive& archive, InputFile* log, uint64_t size,
                   const ArchiveRecord& record, bool* holds, std::string* err) {
  LogRange range(log, 0, size);
  LineReader reader(&range, kBlockBytes);
  ReadAsThePass(archive, &reader);
  int64_t lines = 0;
  uint32_t crc = 0;
  std::string_view line;
  while (lines < record.lines && reader.Next(&line)) {
    if (reader.unended()) break;
    crc = AddCrc(AddCrc(crc, line), LineEnd(reader));
    ++lines;
  }
  if (reader.failed()) {
    *err = reader.error();
    return false;
  }
  *holds = lines == record.lines && crc == record.crc;
  return true;
}

// Cuts an archive file back to its size before an append: a copy of that much of it,
// synced, replaces it; one that was not there goes.
bool CutBack(FileSystem* fs, const ArchiveFile& file, std::string* err) {
  FileInfo info;
  if (!fs->Stat(file.name, &info, err)) return false;
  if (!info.exists) return true;
  if (file.size_before < 0) return fs->Remove(file.name, err);
  const uint64_t keep = static_cast<uint64_t>(file.size_before);
  // Shorter than it was: not this append's doing, and nothing of it to undo.
  if (info.size <= keep) return true;
  std::unique_ptr<InputFile> input = fs->OpenRead(file.name, err);
  if (!input) return false;
  std::string copy_name;
  std::unique_ptr<OutputFile> copy =
      fs->CreateTemporary(DirectoryPart(file.name) + "CUT-", ".TMP", &copy_name, err);
  if (!copy) return false;
  const int64_t copied = copy->CopyFrom(input.get(), keep, err);
  std::string ignored;
  if (copied != static_cast<int64_t>(keep)) {
    if (copied >= 0) *err = "it ended early";
    copy->Close(&ignored);
    fs->Remove(copy_name, &ignored);
    return false;
  }
  if (!copy->Sync(err) || !copy->Close(err) || !fs->Rename(copy_name, file.name, err)) {
    copy.reset();
    fs->Remove(copy_name, &ignored);
    return false;
  }
  return fs->SyncDirectory(DirectoryPart(file.name), err);
}

// Cuts every file back; false (with a warning for each failure) when one could not be.
bool CutAllBack(FileSystem* fs, const std::vector<ArchiveFile>& files, Warnings* warnings) {
  bool all = true;
  for (const ArchiveFile& file : files) {
    std::string err;
    if (!CutBack(fs, file, &err)) {
      warnings->CantWrite(file.name, err);
      all = false;
    }
  }
  return all;
}

bool RemoveRecord(FileSystem* fs, const std::string& name, Warnings* warnings) {
  std::string err;
  if (fs->Remove(name, &err)) return true;
  warnings->Line("LOGTALY: can't remove " + name + ": " + err, err);
  return false;
}

// Sets right what a run that died between its append and its log's replacement left.
bool Recover(LogArchive* archive, const ArchivedLog& log, const std::string& record_name,
             Warnings* warnings) {
  FileSystem* fs = archive->fs;
  std::string bytes, err;
  FileInfo info;
  if (!fs->Stat(record_name, &info, &err)) {
    warnings->CantRead(record_name, err);
    return false;
  }
  if (!info.exists) return true;
  if (!ReadWholeFileUpTo(fs, record_name, 1 << 20, &bytes, &err)) {
    warnings->CantRead(record_name, err);
    return false;
  }
  ArchiveRecord record;
  // A record cut short was being written when its run died: nothing had been appended.
  if (ParseRecord(bytes, &record)) {
    bool holds = false;
    if (!LogStillHolds(*archive, log.log, log.size, record, &holds, &err)) {
      warnings->CantRead(log.log_name, err);
      return false;
    }
    if (holds && !CutAllBack(fs, record.files, warnings)) return false;
  }
  return RemoveRecord(fs, record_name, warnings);
}

bool MakeDirectory(FileSystem* fs, const std::string& name, std::string* err) {
  HostPath path;
  return fs->Resolve(name, &path, err) && fs->host()->MakeDirectory(path, err);
}

bool WriteRecord(FileSystem* fs, const std::string& dir, const std::string& name,
                 const ArchiveRecord& record, std::string* err) {
  std::unique_ptr<OutputFile> file = fs->Create(name, err);
  if (!file) return false;
  TextWriter writer(file.get(), 4096);
  writer.Item(RecordText(record));
  return writer.Finish(true, err) && fs->SyncDirectory(dir, err);
}

// One month's archive file while the lines are appended.
struct MonthOutput {
  std::unique_ptr<OutputFile> file;
  std::unique_ptr<TextWriter> writer;
};

// The output of a month's lines among `files`, from `at`, the one last written to.
size_t OutputOf(const std::vector<ArchiveFile>& files, const std::string& month, size_t at) {
  if (files[at].month != month)
    for (at = 0; at + 1 < files.size() && files[at].month != month;) ++at;
  return at;
}

// Reads the archived part from the log itself, when the pass handed none over.
bool ReadAndAppend(const LogArchive& archive, const ArchivedLog& log, const ArchivedPart& part,
                   const std::vector<ArchiveFile>& files, std::vector<MonthOutput>* outputs,
                   std::string* err) {
  LogRange range(log.log, 0, log.size);
  LineReader reader(&range, kBlockBytes);
  ReadAsThePass(archive, &reader);
  size_t at = 0;  // the output of the month last written to
  const auto visit = [&](std::string_view line, const std::string& month) {
    at = OutputOf(files, month, at);
    // As the trimmed copy keeps the line's end: CR LF, or a lone LF.
    (*outputs)[at].writer->Item(line);
    (*outputs)[at].writer->Item(LineEnd(reader));
  };
  return WalkArchivedPart(archive, log.start, part.months.front(), visit, &reader, err);
}

// Copies the handed-over part from its temporary, stretch by stretch, to the months' files.
bool CopyHandedOver(const ArchiveHandOver& handed, const std::vector<ArchiveFile>& files,
                    std::vector<MonthOutput>* outputs, std::string* failed, std::string* err) {
  *failed = handed.path.text;
  std::unique_ptr<InputFile> input = handed.fs->OpenRead(handed.path, err);
  if (!input) return false;
  std::unique_ptr<char[]> block(new char[kBlockBytes]);
  size_t at = 0;
  for (const ArchiveStretch& stretch : handed.stretches) {
    at = OutputOf(files, stretch.month, at);
    for (uint64_t left = stretch.bytes; left > 0;) {
      const size_t want = left < kBlockBytes ? static_cast<size_t>(left) : kBlockBytes;
      const int64_t got = input->Read(block.get(), want, err);
      if (got < 0) return false;
      if (got == 0) {
        *err = "it ended early";
        return false;
      }
      (*outputs)[at].writer->Item(std::string_view(block.get(), static_cast<size_t>(got)));
      left -= static_cast<uint64_t>(got);
    }
  }
  return true;
}

// Appends the archived part to its files, each synced, with the directories made.
bool AppendPart(LogArchive* archive, const ArchivedLog& log, const ArchivedPart& part,
                const std::vector<ArchiveFile>& files, std::string* failed, std::string* err) {
  FileSystem* fs = archive->fs;
  std::vector<MonthOutput> outputs(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    *failed = files[i].name;
    const std::string month_dir = JoinDos(archive->dir, files[i].month);
    if (!MakeDirectory(fs, month_dir, err)) return false;
    std::unique_ptr<OutputFile> file = fs->OpenAppend(files[i].name, err);
    if (!file) return false;
    outputs[i].file =
        archive->compress ? std::make_unique<GzipOutput>(std::move(file)) : std::move(file);
    outputs[i].writer = std::make_unique<TextWriter>(outputs[i].file.get(), kBlockBytes);
  }
  if (log.handed) {
    if (!CopyHandedOver(*log.handed, files, &outputs, failed, err)) return false;
  } else {
    *failed = log.log_name;
    if (!ReadAndAppend(*archive, log, part, files, &outputs, err)) return false;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    *failed = files[i].name;
    if (!outputs[i].writer->Finish(true, err)) return false;
  }
  // The new files' and month directories' names reach the disk too.
  for (const ArchiveFile& file : files) {
    *failed = file.name;
    if (!fs->SyncDirectory(DirectoryPart(file.name), err)) return false;
  }
  *failed = archive->dir;
  return fs->SyncDirectory(archive->dir, err);
}

}  // namespace

namespace {

std::mutex* MutexOf(LogArchive* archive, const std::string& log_name) {
  std::lock_guard<std::mutex> hold(archive->mutexes_mutex);
  std::unique_ptr<std::mutex>& mutex = archive->mutexes[ToCapitals(BareName(log_name))];
  if (!mutex) mutex = std::make_unique<std::mutex>();
  return mutex.get();
}

}  // namespace

bool ArchiveBeforeReplace(LogArchive* archive, const ArchivedLog& log, ArchivePending* pending,
                          Warnings* warnings) {
  FileSystem* fs = archive->fs;
  pending->hold = std::unique_lock<std::mutex>(*MutexOf(archive, log.log_name));
  const auto leave = [&] {
    warnings->Line("LOGTALY: " + log.log_name +
                       " left as it was: what trimming would remove is not safely archived",
                   "");
    pending->hold = std::unique_lock<std::mutex>();
    return false;
  };
  std::string err;
  if (!MakeDirectory(fs, archive->dir, &err)) {
    warnings->CantWrite(archive->dir, err);
    return leave();
  }
  const std::string record_name = ArchiveRecordName(*archive, log.node);
  if (!Recover(archive, log, record_name, warnings)) return leave();
  ArchivedPart part;
  if (log.handed) {
    if (!FinishHandOver(log.handed, &err)) {
      const HostPath& named = log.handed->path.text.empty() ? log.handed->prefix : log.handed->path;
      warnings->CantWrite(named.text, err);
      return leave();
    }
    part = log.handed->part;
  } else if (!FindArchivedPart(*archive, log.log, log.size, log.start, &part, &err)) {
    warnings->CantRead(log.log_name, err);
    return leave();
  }
  if (part.lines == 0) return true;
  ArchiveRecord record;
  record.lines = part.lines;
  record.crc = part.crc;
  for (const std::string& month : part.months) {
    ArchiveFile file;
    file.month = month;
    file.name = ArchiveFileName(*archive, month, log.log_name);
    FileInfo info;
    if (!fs->Stat(file.name, &info, &err)) {
      warnings->CantRead(file.name, err);
      return leave();
    }
    if (info.exists && !info.is_regular) {
      warnings->CantWrite(file.name, kNotRegularFile);
      return leave();
    }
    if (info.exists) file.size_before = static_cast<int64_t>(info.size);
    record.files.push_back(file);
  }
  if (!WriteRecord(fs, archive->dir, record_name, record, &err)) {
    warnings->CantWrite(record_name, err);
    std::string ignored;
    fs->Remove(record_name, &ignored);
    return leave();
  }
  pending->record_name = record_name;
  pending->files = record.files;
  std::string failed;
  if (!AppendPart(archive, log, part, record.files, &failed, &err)) {
    if (failed == log.log_name || (log.handed && failed == log.handed->path.text))
      warnings->CantRead(failed, err);
    else
      warnings->CantWrite(failed, err);
    // Undone at once; a failure to undo leaves the record, for the next run to finish.
    if (CutAllBack(fs, pending->files, warnings)) RemoveRecord(fs, record_name, warnings);
    return leave();
  }
  return true;
}

void FinishArchive(LogArchive* archive, bool replaced, ArchivePending* pending,
                   Warnings* warnings) {
  if (!pending->record_name.empty() &&
      (replaced || CutAllBack(archive->fs, pending->files, warnings)))
    RemoveRecord(archive->fs, pending->record_name, warnings);
  pending->hold = std::unique_lock<std::mutex>();
}
