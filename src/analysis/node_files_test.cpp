// Tests of what trimming leaves of a node's files: the logs it may not replace, and the
// trimmed copies an earlier run left beside them.
#include "analysis/node_files.h"

#include <gtest/gtest.h>

#include "common/number_reader.h"
#include "testing/log_fixture.h"

namespace {

// One worker, and several with pieces of a line or two and of a few lines.
struct Pass {
  int workers;
  uint64_t piece_bytes;
};
const Pass kPasses[] = {{1, kPieceBytes}, {2, 61}, {3, 200}};

std::string PassName(const Pass& pass) {
  return std::to_string(pass.workers) + " workers, pieces of " + std::to_string(pass.piece_bytes);
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::vector<std::string> TmpFiles(const MemoryFileSystem& host) {
  std::vector<std::string> tmp;
  for (const std::string& path : host.AllFiles())
    if (path.size() > 4 && ToCapitals(path.substr(path.size() - 4)) == ".TMP") tmp.push_back(path);
  return tmp;
}

// Node 1's log ends on a day before the window, whose date node 2's lines would take when
// node 2's log shows none: trimmed by it, they would all go.
TEST(NodeFiles, LogsTrimmingMustLeaveAsTheyWere) {
  const std::vector<std::string> compact_calls = {
      Compact("09:00:00", "C D on-line at 2400"), Compact("09:10:00", "C D off-line"),
      Compact("10:00:00", "E F on-line at 2400"), Compact("10:20:00", "E F off-line")};
  const std::vector<std::string> expanded_calls = {Expanded("09:00:00", "C D on-line at 2400"),
                                                   Expanded("09:10:00", "C D off-line")};
  std::vector<std::string> dated = {CompactDate("01 Jan 94"), compact_calls[0], compact_calls[1],
                                    CompactDate("14 Jan 94"), compact_calls[2], compact_calls[3]};
  const std::vector<std::string> kept = {dated[3], dated[4], dated[5]};
  std::vector<std::string> lone_lf = dated;
  lone_lf[4] += "\n";  // a LF amid CR LF lines stays in its line
  const std::string left = "; left as it was";
  struct Case {
    const char* what;
    LogStyle style;
    std::string log;  // node 2's
    bool read_only;
    std::string warning;  // "": none, and the log trimmed to `trimmed`
    std::string trimmed;
  };
  const Case cases[] = {
      {"no date line", LogStyle::kCompact, LogText(compact_calls), false,
       "LOGTALY: C:\\RA\\RA2.LOG holds no Compact date lines" + left, ""},
      {"no date line, Expanded", LogStyle::kExpanded, LogText(expanded_calls), false,
       "LOGTALY: C:\\RA\\RA2.LOG holds no Expanded date lines" + left, ""},
      {"Unix line ends", LogStyle::kCompact, Joined(dated, "\n"), false,
       "LOGTALY: C:\\RA\\RA2.LOG has Unix line ends" + left, ""},
      {"Unix line ends, no last one", LogStyle::kCompact, dated[0] + "\n" + dated[1], false,
       "LOGTALY: C:\\RA\\RA2.LOG has Unix line ends" + left, ""},
      {"Unix line ends and a byte 26", LogStyle::kCompact, Joined(compact_calls, "\n") + "\x1a",
       false, "LOGTALY: C:\\RA\\RA2.LOG has Unix line ends" + left, ""},
      {"Unix line ends ended by a CR", LogStyle::kCompact, Joined(dated, "\n") + "\r\n", false,
       "LOGTALY: C:\\RA\\RA2.LOG has Unix line ends" + left, ""},
      {"read-only", LogStyle::kCompact, LogText(dated), true,
       "LOGTALY: C:\\RA\\RA2.LOG is read-only" + left, ""},
      {"blank lines only", LogStyle::kCompact, "   \r\n\r\n  \r\n", false, "", ""},
      {"a lone LF amid CR LF lines", LogStyle::kCompact, LogText(lone_lf), false, "",
       LogText({kept[0], lone_lf[4], kept[2]})},
      {"a date line", LogStyle::kCompact, LogText(dated), false, "", LogText(kept)},
  };
  for (const Case& c : cases) {
    for (bool overwrite : {true, false}) {
      for (const Pass& pass : kPasses) {
        SCOPED_TRACE(std::string(c.what) + (overwrite ? ", trimming, " : ", copy kept, ") +
                     PassName(pass));
        Board board;
        board.settings.overwrite = overwrite;
        board.workers = pass.workers;
        board.piece_bytes = pass.piece_bytes;
        board.plan.style = c.style;
        board.plan.node_count = 2;
        const bool compact = c.style == LogStyle::kCompact;
        board.AddLog(1, {compact ? CompactDate("01 Jan 94") : ExpandedDate("01 Jan"),
                         compact ? Compact("08:00:00", "A B on-line at 2400")
                                 : Expanded("08:00:00", "A B on-line at 2400")});
        board.host.AddFile("/c/ra/RA2.LOG", c.log);
        if (c.read_only) board.host.MakeReadOnly("/c/ra/RA2.LOG");
        Board tallied;  // the same board, copies kept: what the log's calls tally
        tallied.plan = board.plan;
        tallied.host.AddFile("/c/ra/RA1.LOG", board.host.Contents("/c/ra/RA1.LOG"));
        tallied.host.AddFile("/c/ra/RA2.LOG", c.log);
        tallied.Run();
        board.Run();
        EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"),
                  overwrite ? "" : tallied.host.Contents("/c/ra/RA1.LOG"));
        const bool leave = overwrite && !c.warning.empty();
        EXPECT_EQ(board.host.Contents("/c/ra/RA2.LOG"), leave || !overwrite ? c.log : c.trimmed);
        if (leave)
          EXPECT_EQ(board.console.errors_, std::vector<std::string>{c.warning});
        else
          EXPECT_EQ(board.console.errors_, std::vector<std::string>{});
        EXPECT_EQ(board.warnings.count(), leave ? 1 : 0);
        EXPECT_EQ(TmpFiles(board.host).size(), overwrite ? 0u : 2u);
        EXPECT_EQ(board.tallies.nodes[2].calls, tallied.tallies.nodes[2].calls);
        EXPECT_EQ(board.tallies.nodes[2].minutes, tallied.tallies.nodes[2].minutes);
      }
    }
  }
}

// A trimmed copy (RA<n>.TMP) an earlier run with Overwrite off left goes once its log is
// replaced; one beside a log left as it was, or no regular file, stays.
TEST(NodeFiles, TrimmedCopyLeftBeforeGoesOnceTheLogIsReplaced) {
  const std::vector<std::string> log = {CompactDate("01 Jan 94"),
                                        Compact("10:00:00", "Old Caller on-line at"),
                                        Compact("10:30:00", "off-line"),
                                        CompactDate("14 Jan 94"),
                                        Compact("12:00:00", "New Caller on-line at"),
                                        Compact("13:00:00", "off-line")};
  const std::vector<std::string> kept = {log[3], log[4], log[5]};
  for (const Pass& pass : kPasses) {
    SCOPED_TRACE(PassName(pass));
    Board board;
    board.settings.overwrite = true;
    board.workers = pass.workers;
    board.piece_bytes = pass.piece_bytes;
    board.plan.node_count = 3;
    for (int node : {1, 3}) board.AddLog(node, log);
    board.AddLog(2, {log[4], log[5]});  // no date line: left as it was
    for (int node : {1, 2}) board.host.AddFile("/c/ra/RA" + std::to_string(node) + ".TMP", "old");
    board.host.AddDirectory("/c/ra/RA3.TMP");
    board.Run();
    EXPECT_FALSE(board.host.Exists("/c/ra/RA1.TMP"));
    EXPECT_EQ(board.host.Contents("/c/ra/RA2.TMP"), "old");
    EXPECT_TRUE(board.host.Exists("/c/ra/RA3.TMP"));
    for (int node : {1, 3})
      EXPECT_EQ(board.host.Contents("/c/ra/RA" + std::to_string(node) + ".LOG"), LogText(kept));
    EXPECT_EQ(board.warnings.count(), 1);  // RA2.LOG's
  }
}

}  // namespace
