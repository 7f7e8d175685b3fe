// Tests of the log archive: months, order, compression, every failing write, and what a
// killed run left.
#include "analysis/log_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "testing/log_fixture.h"

namespace {

// Lines before the first date line, two months before the window and a call inside it.
const std::vector<std::string> kLog = {"stray line before any date",
                                       CompactDate("30 Dec 93"),
                                       Compact("10:00:00", "Old Caller on-line at"),
                                       Compact("10:30:00", "off-line"),
                                       CompactDate("02 Jan 94"),
                                       Compact("09:00:00", "Jan Caller on-line at"),
                                       Compact("09:10:00", "off-line"),
                                       CompactDate("14 Jan 94"),
                                       Compact("04:00:00", "SORT run"),
                                       Compact("12:00:00", "New Caller on-line at"),
                                       Compact("13:00:00", "off-line")};
const std::vector<std::string> kDecember(kLog.begin(), kLog.begin() + 4);
const std::vector<std::string> kJanuary(kLog.begin() + 4, kLog.begin() + 7);
const std::vector<std::string> kKept = {kLog[7], kLog[9], kLog[10]};
// Node k's log: node 2's lines before its first date line would take the date node 1 ends
// with, so it has none.
std::vector<std::string> LogOf(int node) {
  return node == 1 ? kLog : std::vector<std::string>(kLog.begin() + 1, kLog.end());
}
// What node k's archive holds once its log is trimmed.
std::string ArchiveOf(int node) {
  return LogText(kDecember).substr(node == 1 ? 0 : kLog[0].size() + 2) + LogText(kJanuary);
}

// Every gzip member of `bytes`, inflated one after another as zcat does; "?" when broken.
std::string Gunzip(const std::string& bytes) {
  std::string out;
  size_t at = 0;
  while (at < bytes.size()) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "?";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    z.avail_in = static_cast<uInt>(bytes.size() - at);
    int result = Z_OK;
    while (result == Z_OK) {
      char block[4096];
      z.next_out = reinterpret_cast<Bytef*>(block);
      z.avail_out = sizeof block;
      result = inflate(&z, Z_NO_FLUSH);
      out.append(block, sizeof block - z.avail_out);
    }
    at = bytes.size() - z.avail_in;
    inflateEnd(&z);
    if (result != Z_STREAM_END) return "?";
  }
  return out;
}

struct ArchiveBoard : Board {
  explicit ArchiveBoard(bool compress = false) {
    settings.overwrite = true;
    settings.archive_dir = "ARCHIVE";
    settings.archive_compress = compress;
    plan.node_count = 2;
    AddLog(1, LogOf(1));
    AddLog(2, LogOf(2));
  }
  // What node k's archive holds, its months in order.
  std::string Archived(int node) const {
    std::string all;
    for (const char* month : {"199312", "199401"}) all += Month(month, node);
    return all;
  }
  std::string Month(const std::string& month, int node) const {
    const std::string bytes =
        host.Contents("/work/ARCHIVE/" + month + "/RA" + std::to_string(node) +
                      (settings.archive_compress ? ".LOG.GZ" : ".LOG"));
    return settings.archive_compress && !bytes.empty() ? Gunzip(bytes) : bytes;
  }
  std::string Log(int node) const {
    return host.Contents("/c/ra/RA" + std::to_string(node) + ".LOG");
  }
  bool RecordLeft() const {
    for (const std::string& path : host.AllFiles())
      if (path.find(".ARC") != std::string::npos) return true;
    return false;
  }
};

TEST(LogArchive, MonthsInOrderOnceAcrossRuns) {
  for (bool compress : {false, true}) {
    for (int workers : {1, 3}) {
      SCOPED_TRACE(std::to_string(compress) + " workers " + std::to_string(workers));
      ArchiveBoard board(compress);
      board.workers = workers;
      board.piece_bytes = 64;
      board.Run();
      EXPECT_EQ(board.warnings.count(), 0);
      for (int k : {1, 2}) {
        EXPECT_EQ(board.Month("199312", k), LogText(kDecember).substr(k == 1 ? 0 : 28));
        EXPECT_EQ(board.Month("199401", k), LogText(kJanuary));
        EXPECT_EQ(board.Log(k), LogText(kKept));
      }
      EXPECT_FALSE(board.RecordLeft());
      // A second run the same night has nothing more to archive.
      board.Run();
      for (int k : {1, 2}) EXPECT_EQ(board.Archived(k), ArchiveOf(k));
      EXPECT_EQ(board.Log(1), LogText(kKept));
      EXPECT_EQ(board.warnings.count(), 0);
    }
  }
}

// Lines before node 2's first date line take node 1's last date, inside the window: the
// old lines after them would leave the log from its middle, where the archive, which
// keeps a log's first lines, can't take them in order. The log stays, whole.
TEST(LogArchive, LogWhoseDatesGoBackIsLeft) {
  // In turn; in pieces, one a log (read by a worker before node 1's last date is known)
  // and small ones.
  for (uint64_t piece_bytes : {0, 1 << 20, 64}) {
    SCOPED_TRACE(piece_bytes);
    ArchiveBoard board;
    board.workers = piece_bytes ? 3 : 1;
    board.piece_bytes = piece_bytes ? piece_bytes : kPieceBytes;
    board.AddLog(2, kLog);
    board.Run();
    EXPECT_EQ(board.Log(1), LogText(kKept));
    EXPECT_EQ(board.Log(2), LogText(kLog));
    EXPECT_EQ(board.Archived(2), "");
    EXPECT_EQ(board.console.errors_,
              (std::vector<std::string>{
                  "LOGTALY: C:\\RA\\RA2.LOG left as it was: its dates go back, so what trimming "
                  "would remove is not all at its start for the archive to keep"}));
  }
}

// A board built for Unix (EleBBS) ends lines with a lone LF: its archive keeps them so,
// as its trimmed log does.
TEST(LogArchive, LinesKeepTheirLoneLfEnds) {
  const auto joined = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  };
  ArchiveBoard board;
  board.settings.dialect = LogDialect::kEleBbs;
  board.plan.node_count = 1;
  board.host.AddFile("/c/ra/RA1.LOG", joined(kLog));
  board.Run();
  EXPECT_EQ(board.warnings.count(), 0);
  EXPECT_EQ(board.Month("199312", 1), joined(kDecember));
  EXPECT_EQ(board.Month("199401", 1), joined(kJanuary));
  EXPECT_EQ(board.Log(1), joined(kKept));
}

// The pass hands the archive the lines it reads before the window: keeping the archive
// reads no byte of the log more than trimming alone does, which in one thread reads each
// once (small pieces read bytes near their cuts again to find them).
TEST(LogArchive, LogIsReadOnce) {
  struct Case {
    bool compress;
    int workers;
    uint64_t piece_bytes;  // small: the part is handed over piece by piece
  };
  const Case cases[] = {{false, 1, kPieceBytes},
                        {true, 1, kPieceBytes},
                        {false, 3, 64},
                        {true, 3, 64},
                        {false, 3, 1 << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.compress) + " workers " + std::to_string(c.workers) + " pieces " +
                 std::to_string(c.piece_bytes));
    uint64_t read[2] = {0, 0};  // without the archive, with it
    for (bool archived : {false, true}) {
      ArchiveBoard board(c.compress);
      if (!archived) board.settings.archive_dir = "";
      board.workers = c.workers;
      board.piece_bytes = c.piece_bytes;
      board.plan.node_count = 1;
      board.Run();
      EXPECT_EQ(board.warnings.count(), 0);
      EXPECT_EQ(board.Archived(1), archived ? ArchiveOf(1) : "");
      EXPECT_EQ(board.Log(1), LogText(kKept));
      read[archived] = board.host.BytesReadOf("/c/ra/RA1.LOG");
      // Nothing the hand-over was written through stays.
      for (const std::string& path : board.host.AllFiles())
        EXPECT_EQ(path.find(".ARP"), std::string::npos) << path;
    }
    EXPECT_EQ(read[1], read[0]);
    if (c.workers == 1) {
      EXPECT_EQ(read[1], LogText(kLog).size());
    }
  }
}

TEST(LogArchive, NothingArchivedWithoutOverwriteOrBeforeTheWindow) {
  ArchiveBoard off;
  off.settings.overwrite = false;
  off.Run();
  EXPECT_FALSE(off.host.Exists("/work/ARCHIVE"));
  EXPECT_EQ(off.Log(1), LogText(kLog));
  // A log wholly inside the window (as the one trimmed already) gives no archive file.
  ArchiveBoard trimmed;
  trimmed.AddLog(1, kKept);
  trimmed.AddLog(2, kKept);
  trimmed.Run();
  EXPECT_EQ(trimmed.Archived(1), "");
  EXPECT_EQ(trimmed.warnings.count(), 0);
}

// Whatever fails, a node's log loses a line only once it is in the archive, and a clean
// run after sets right what the failing one left.
TEST(LogArchive, EveryFailureLeavesEachLineOnce) {
  ArchiveBoard clean;
  clean.Run();
  const int writes = clean.host.writes();
  for (int kind = 0; kind < 3; ++kind) {
    for (int n = 0; n <= writes + 2; ++n) {
      SCOPED_TRACE(std::to_string(kind) + " from " + std::to_string(n));
      ArchiveBoard board;
      if (kind == 0) board.host.FailWritesFrom(n);
      if (kind == 1) board.host.FailSyncsFrom(n);
      if (kind == 2) board.host.FailRenamesFrom(n);
      board.Run();
      for (int k : {1, 2}) {
        const std::string whole = LogText(LogOf(k));
        if (board.Log(k) == whole) {
          EXPECT_GT(board.warnings.count(), 0);
        } else {
          EXPECT_EQ(board.Log(k), LogText(kKept));
          EXPECT_EQ(board.Archived(k), ArchiveOf(k));
        }
        if (!board.RecordLeft()) {
          EXPECT_EQ(board.Archived(k), board.Log(k) == whole ? "" : ArchiveOf(k));
        }
      }
      board.host.FailWritesFrom(-1);
      board.host.FailSyncsFrom(-1);
      board.host.FailRenamesFrom(-1);
      board.Run();
      EXPECT_FALSE(board.RecordLeft());
      for (int k : {1, 2}) {
        EXPECT_EQ(board.Log(k), LogText(kKept));
        EXPECT_EQ(board.Archived(k), ArchiveOf(k));
      }
    }
  }
}

uint32_t CrcOf(const std::string& text) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// The record a run killed after its append and before its log's replacement leaves.
std::string KilledRunRecord(const std::string& sizes_dec, const std::string& sizes_jan,
                            bool whole = true) {
  const std::string part = LogText(kDecember) + LogText(kJanuary);
  return "LOGTALY ARCHIVE RECORD\r\nLINES 7\r\nCRC " + std::to_string(CrcOf(part)) + "\r\nFILE " +
         sizes_dec + " ARCHIVE\\199312\\RA1.LOG\r\nFILE " + sizes_jan +
         " ARCHIVE\\199401\\RA1.LOG\r\n" + (whole ? "END\r\n" : "");
}

TEST(LogArchive, WhatAKilledRunLeftIsSetRight) {
  const std::string dec = LogText(kDecember), jan = LogText(kJanuary);
  struct Case {
    const char* name;
    std::vector<std::string> log;  // node 1's log as the killed run left it
    std::string record;
    std::string dec_before, jan_before;  // the archive files as it left them
  };
  const Case cases[] = {
      // Appended to new files, log not replaced: the files go, and the run appends again.
      {"not replaced", kLog, KilledRunRecord("-1", "-1"), dec, jan},
      // Appended to files that held an earlier month's lines: cut back to them.
      {"not replaced, files there", kLog, KilledRunRecord("5", "-1"), "early" + dec, jan},
      // Half appended: the same.
      {"cut short", kLog, KilledRunRecord("-1", "-1"), dec.substr(0, 9), ""},
      // The log was replaced: the append stays, once.
      {"replaced", kKept, KilledRunRecord("-1", "-1"), dec, jan},
      // The record itself cut short: nothing had been appended.
      {"record cut short", kLog, KilledRunRecord("-1", "-1", false), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveBoard board;
    board.AddLog(1, c.log);
    board.host.AddFile("/work/ARCHIVE/NODE1.ARC", c.record);
    if (!c.dec_before.empty()) board.host.AddFile("/work/ARCHIVE/199312/RA1.LOG", c.dec_before);
    if (!c.jan_before.empty()) board.host.AddFile("/work/ARCHIVE/199401/RA1.LOG", c.jan_before);
    board.Run();
    EXPECT_EQ(board.warnings.count(), 0);
    EXPECT_FALSE(board.RecordLeft());
    const std::string early = c.dec_before.rfind("early", 0) == 0 ? "early" : "";
    EXPECT_EQ(board.Archived(1), early + dec + jan);
    EXPECT_EQ(board.Log(1), LogText(kKept));
  }
}

TEST(LogArchive, ArchiveThatCannotBeWrittenLeavesTheLog) {
  ArchiveBoard board;
  board.settings.archive_dir = "MISSING\\ARCHIVE";
  board.Run();
  EXPECT_EQ(board.Log(1), LogText(kLog));
  EXPECT_EQ(board.Log(2), LogText(LogOf(2)));
  ASSERT_GE(board.console.errors_.size(), 1u);
  EXPECT_EQ(board.console.errors_[0],
            "LOGTALY: can't write MISSING\\ARCHIVE: No such file or directory");
}

TEST(LogArchive, CheckTellsTheFilesAndWritesNone) {
  ArchiveBoard board(true);
  board.check_only = true;
  board.Run();
  ASSERT_EQ(board.checks.size(), 2u);
  EXPECT_EQ(
      board.checks[0].archive_files,
      (std::vector<std::string>{"ARCHIVE\\199312\\RA1.LOG.GZ", "ARCHIVE\\199401\\RA1.LOG.GZ"}));
  EXPECT_FALSE(board.host.Exists("/work/ARCHIVE"));
  EXPECT_EQ(board.Log(1), LogText(kLog));
}

}  // namespace
