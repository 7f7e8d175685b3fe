// Tests of trimming: end states, failures at every write, changed, linked and unreadable logs.
#include "analysis/log_trimmer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/number_reader.h"
#include "testing/log_fixture.h"

namespace {

// A log with lines outside the window, utility noise and one call inside the window.
const std::vector<std::string> kOld = {CompactDate("01 Jan 94"),
                                       Compact("10:00:00", "Old Caller on-line at"),
                                       Compact("10:30:00", "off-line"),
                                       CompactDate("14 Jan 94"),
                                       Compact("04:00:00", "SORT run"),
                                       Compact("12:00:00", "New Caller on-line at"),
                                       Compact("12:45:00", "Reason for chat : hi"),
                                       Compact("13:00:00", "off-line"),
                                       Compact("13:05:00", "Unable to open file")};
const std::vector<std::string> kKept = {kOld[3], kOld[5], kOld[6], kOld[7]};

std::vector<std::string> TmpFiles(const MemoryFileSystem& host) {
  std::vector<std::string> tmp;
  // Finished copies and tagged temporaries both end in .TMP, so an empty result shows that neither
  // kind was left behind. Case is ignored because the tests use lower-case names too.
  for (const std::string& path : host.AllFiles())
    if (path.size() > 4 && ToCapitals(path.substr(path.size() - 4)) == ".TMP") tmp.push_back(path);
  return tmp;
}

// The whole line must match, but its place among the errors does not matter.
bool HasError(const Board& board, const std::string& line) {
  for (const std::string& e : board.console.errors_)
    if (e == line) return true;
  return false;
}

TEST(Trimming, EndStates) {
  // Without overwriting, the log keeps its bytes and the copy stays as RA1.TMP; with it, the copy
  // has become the log and no .TMP remains.
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    Board board;
    board.settings.overwrite = overwrite;
    board.plan.node_count = 2;
    board.AddLog(1, kOld);
    board.AddLog(2, kOld);
    board.Run();
    for (int k : {1, 2}) {
      const std::string n = std::to_string(k);
      EXPECT_EQ(board.host.Contents("/c/ra/RA" + n + ".LOG"), LogText(overwrite ? kKept : kOld));
      // Contents gives an empty string for a missing file as well, so the count of .TMP files
      // below is what proves that the copy is gone.
      EXPECT_EQ(board.host.Contents("/c/ra/RA" + n + ".TMP"), overwrite ? "" : LogText(kKept));
      EXPECT_EQ(board.tallies.nodes[k].calls, 1);
      // The call from 12:00 to 13:00; the 30 minutes of 1 Jan lie outside the window and are not
      // counted.
      EXPECT_EQ(board.tallies.nodes[k].minutes, 60);
    }
    EXPECT_EQ(TmpFiles(board.host).size(), overwrite ? 0u : 2u);
    EXPECT_EQ(board.warnings.count(), 0);
  }
}

TEST(Trimming, FailingWriteLeavesLogIntact) {
  // A run without failures first counts the writes, so the loop below can make the failure start
  // at each of them in turn.
  Board clean;
  clean.settings.overwrite = true;
  clean.plan.node_count = 2;
  clean.AddLog(1, kOld);
  clean.AddLog(2, kOld);
  clean.Run();
  const int writes = clean.host.writes();
  // Guards against a loop that would hardly test anything because few writes were counted.
  ASSERT_GT(writes, 2);
  for (int n = 0; n <= writes; ++n) {
    SCOPED_TRACE(n);
    Board board;
    board.settings.overwrite = true;
    board.plan.node_count = 2;
    board.AddLog(1, kOld);
    board.AddLog(2, kOld);
    board.host.FailWritesFrom(n);
    board.Run();
    for (int k : {1, 2}) {
      const std::string name = "C:\\RA\\RA" + std::to_string(k);
      const std::string log = board.host.Contents("/c/ra/RA" + std::to_string(k) + ".LOG");
      // Each log must be wholly old, with a warning, or wholly new; a mixture fails both branches.
      // The nodes are judged apart, since node 1 may be replaced before the writes for node 2
      // begin to fail.
      if (log == LogText(kOld)) {
        EXPECT_TRUE(
            HasError(board, "LOGTALY: can't write " + name + ".TMP: No space left on device"));
      } else {
        EXPECT_EQ(log, LogText(kKept));
      }
      EXPECT_EQ(board.tallies.nodes[k].calls, 1);  // still read and tallied
    }
    EXPECT_TRUE(TmpFiles(board.host).empty());
    // With writes failing from the first one no log can be replaced. This shows that the failure
    // really takes effect, which the either-or check above would not notice.
    if (n == 0) {
      EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"), LogText(kOld));
    }
  }
}

// Changes the node log while the pass reads it, as a node still writing would.
struct MeddlingConsole : FakeConsole {
  std::function<void()> meddle;
  void MoveTo(int row, int column) override {
    FakeConsole::MoveTo(row, column);
    if (meddle) {
      // Runs at the first cursor move and is then cleared, so the log is changed once and not at
      // each progress update.
      meddle();
      meddle = nullptr;
    }
  }
};

TEST(Trimming, LogChangedBeforeRename) {
  // The two rounds cover both halves of the check before the rename: an added line changes the
  // size, while Touch leaves the bytes alone, so the time has to give the change away.
  for (bool grow : {false, true}) {
    SCOPED_TRACE(grow);
    Board board;
    board.settings.overwrite = true;
    board.AddLog(1, kOld);
    MeddlingConsole console;
    console.meddle = [&] {
      if (grow) {
        board.host.nodes_["/c/ra/RA1.LOG"].bytes += "late line\r\n";
      } else {
        board.host.Touch("/c/ra/RA1.LOG");
      }
    };
    // Put in after the board is built and before Run, so that the pass draws its progress through
    // this console. The warnings are still looked up in board.console.
    board.platform.console = &console;
    board.Run();
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"), LogText(kOld) + (grow ? "late line\r\n" : ""));
    EXPECT_TRUE(TmpFiles(board.host).empty());
    EXPECT_TRUE(HasError(
        board,
        "LOGTALY: can't trim C:\\RA\\RA1.LOG: it changed while it was read; left as it was"));
    EXPECT_EQ(board.tallies.nodes[1].calls, 1);
  }
}

TEST(Trimming, ReadOnlyDirectory) {
  // A copy is written in both modes, so both meet the same error, and the log stays whole either
  // way.
  for (bool overwrite : {false, true}) {
    Board board;
    board.settings.overwrite = overwrite;
    board.AddLog(1, kOld);
    board.host.MakeReadOnlyDirectory("/c/ra");
    board.Run();
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"), LogText(kOld));
    EXPECT_TRUE(TmpFiles(board.host).empty());
    EXPECT_TRUE(HasError(board, "LOGTALY: can't write C:\\RA\\RA1.TMP: Permission denied"));
    EXPECT_EQ(board.tallies.nodes[1].calls, 1);
    // The chat report is complete although no copy could be made: reading and tallying do not
    // depend on the trimming.
    EXPECT_EQ(board.chat_text, "New Caller               hi\r\n");
  }
}

TEST(Trimming, SymlinkedLogReplacesItsTarget) {
  Board board;
  board.settings.overwrite = true;
  board.host.AddFile("/data/logs/node1.log", LogText(kOld));
  board.host.AddSymlink("/c/ra/RA1.LOG", "/data/logs/node1.log");
  board.Run();
  // A rename over the link's own path would have turned it into a plain file and left the target
  // untrimmed.
  EXPECT_EQ(board.host.nodes_["/c/ra/RA1.LOG"].kind, MemoryFileSystem::Node::kSymlink);
  EXPECT_EQ(board.host.Contents("/data/logs/node1.log"), LogText(kKept));
  EXPECT_TRUE(TmpFiles(board.host).empty());
  EXPECT_EQ(board.warnings.count(), 0);
}

TEST(Trimming, UnreadableLogsLeftUntouched) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem*)> spoil;
    const char* warning;
  };
  const Case cases[] = {
      {"no permission", [](MemoryFileSystem* h) { h->MakeUnreadable("/c/ra/RA1.LOG"); },
       "LOGTALY: can't read C:\\RA\\RA1.LOG: Permission denied"},
      {"a directory",
       [](MemoryFileSystem* h) {
         std::string err;
         // The log added by AddLog has to go first, so that something of another kind can take its
         // name.
         h->Remove(HostPath("/c/ra/RA1.LOG"), &err);
         h->AddDirectory("/c/ra/RA1.LOG");
       },
       "LOGTALY: can't read C:\\RA\\RA1.LOG: not a regular file"},
      {"a FIFO or device",
       [](MemoryFileSystem* h) {
         std::string err;
         h->Remove(HostPath("/c/ra/RA1.LOG"), &err);
         h->AddSpecial("/c/ra/RA1.LOG");
       },
       "LOGTALY: can't read C:\\RA\\RA1.LOG: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.settings.overwrite = true;
    board.plan.node_count = 2;
    board.AddLog(1, kOld);
    board.AddLog(2, kOld);
    // Only node 1 is spoiled. Node 2 is there to show that one bad log does not keep the next from
    // being read, tallied and replaced.
    c.spoil(&board.host);
    board.Run();
    EXPECT_TRUE(HasError(board, c.warning));
    EXPECT_EQ(board.tallies.nodes[1].calls, 0);
    EXPECT_EQ(board.tallies.nodes[2].calls, 1);
    EXPECT_EQ(board.host.Contents("/c/ra/RA2.LOG"), LogText(kKept));
    EXPECT_TRUE(TmpFiles(board.host).empty());
    if (std::string(c.what) == "no permission") {
      // Looks at the stored bytes directly, because the file has been made unreadable.
      EXPECT_EQ(board.host.nodes_["/c/ra/RA1.LOG"].bytes, LogText(kOld));
    }
    if (std::string(c.what) == "a FIFO or device") {
      // Replacing a FIFO or device by a plain file would destroy it, so its kind has to survive
      // the pass.
      EXPECT_EQ(board.host.nodes_["/c/ra/RA1.LOG"].kind, MemoryFileSystem::Node::kSpecial);
    }
  }
}

TEST(Trimming, StrayEndOfFileByte) {
  // A full call placed after byte 26. It must not be tallied, so the expected count stays at 1 in
  // the cases that append it.
  const std::string later =
      LogText({Compact("14:00:00", "Late Caller on-line at"), Compact("14:10:00", "off-line")});
  struct Case {
    const char* what;
    bool overwrite;
    std::string tail;
    bool replaced;
    int calls;
  };
  // Reading ends at the first byte 26. Replacing the log would lose any real data behind it, so
  // the log is replaced only in the two cases where nothing but line ends and further such bytes
  // follow.
  const Case cases[] = {
      {"data after the byte", true, "\x1a" + later, false, 1},
      {"log merely ends in the byte", true, "\x1a", true, 1},
      {"byte then line ends", true, "\x1a\r\n\x1a", true, 1},
      {"trimming off: the copy stops at the byte", false, "\x1a" + later, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board;
    board.settings.overwrite = c.overwrite;
    const std::string original = LogText(kOld) + c.tail;
    board.host.AddFile("/c/ra/RA1.LOG", original);
    board.Run();
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"), c.replaced ? LogText(kKept) : original);
    EXPECT_EQ(board.tallies.nodes[1].calls, c.calls);
    // With trimming off the copy is kept, and it holds the lines from before the byte, without the
    // late call.
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), c.overwrite ? "" : LogText(kKept));
    const bool warned =
        HasError(board,
                 "LOGTALY: can't trim C:\\RA\\RA1.LOG: data follows its end-of-file byte (26); "
                 "left as it was");
    // The warning belongs to a replacement that was asked for and refused. The last case has data
    // after the byte too, but asked for none, so it stays silent.
    EXPECT_EQ(warned, c.overwrite && !c.replaced);
  }
}

TEST(Trimming, DirectoryCaptureAndLogDirectory) {
  // A relative log path from CONFIG.RA names its files from the starting directory.
  Board board;
  board.settings.overwrite = true;
  board.plan.log_path = "LOGS\\RA*N.LOG";
  // "*" is the eighth character of log_path, after "LOGS\RA".
  board.plan.macro_position = 8;
  board.plan.node_count = 2;
  // Stored in lower case while log_path is in capitals, so the files are found only if case is
  // ignored.
  board.host.AddFile("/work/logs/ra1.log", LogText(kOld));
  board.host.AddFile("/work/logs/ra2.log", LogText(kOld));
  board.Run();
  EXPECT_EQ(board.host.Contents("/work/cdchk.zzz"), "/work\r\n");
  // The pass may change directory while it works, but has to end where it started.
  EXPECT_EQ(board.host.CurrentDirectory().text, "/work");
  EXPECT_EQ(board.host.Contents("/work/logs/ra1.log"), LogText(kKept));
  EXPECT_EQ(board.host.Contents("/work/logs/ra2.log"), LogText(kKept));
  EXPECT_TRUE(TmpFiles(board.host).empty());
  EXPECT_EQ(board.warnings.count(), 0);
}

TEST(Trimming, MacroInDirectoryName) {
  Board board;
  board.settings.overwrite = true;
  board.plan.log_path = "C:\\RA\\NODE*N\\RA.LOG";
  // "*" is the eleventh character, after "C:\RA\NODE". The file name is the same for both nodes
  // and the directory tells them apart, so each copy has to be made in its own node's directory.
  board.plan.macro_position = 11;
  board.plan.node_count = 2;
  board.host.AddFile("/c/ra/node1/ra.log", LogText(kOld));
  board.host.AddFile("/c/ra/node2/ra.log", LogText(kOld));
  board.Run();
  EXPECT_EQ(board.host.Contents("/c/ra/node1/ra.log"), LogText(kKept));
  EXPECT_EQ(board.host.Contents("/c/ra/node2/ra.log"), LogText(kKept));
  EXPECT_TRUE(TmpFiles(board.host).empty());
  EXPECT_EQ(board.warnings.count(), 0);
}

TEST(Trimming, MissingLogIsAWarningAndNotMade) {
  // The node counts zero and its log is not made: an empty one would hide a wrong name
  // or a lost log. The nodes after it are read as ever, on one worker or several.
  for (bool overwrite : {false, true}) {
    for (int workers : {1, 3}) {
      SCOPED_TRACE(std::to_string(overwrite) + " " + std::to_string(workers));
      Board board;
      board.settings.overwrite = overwrite;
      board.workers = workers;
      board.plan.found_through_config = false;
      board.plan.count_given = true;
      board.plan.node_count = 3;
      board.host.AddFile("/work/RA1.LOG", LogText(kOld));
      board.host.AddFile("/work/RA3.LOG", LogText(kOld));
      board.Run();
      EXPECT_FALSE(board.host.Exists("/work/RA2.LOG"));
      EXPECT_EQ(board.host.Contents("/work/RA1.LOG"), LogText(overwrite ? kKept : kOld));
      EXPECT_EQ(board.host.Contents("/work/RA3.LOG"), LogText(overwrite ? kKept : kOld));
      EXPECT_EQ(TmpFiles(board.host).size(), overwrite ? 0u : 2u);
      EXPECT_EQ(
          board.console.errors_,
          std::vector<std::string>{"LOGTALY: can't find node 2's log RA2.LOG (/work/RA2.LOG)"});
      EXPECT_EQ(board.warnings.count(), 1);
      EXPECT_EQ(board.tallies.nodes[2].calls, 0);
      EXPECT_EQ(board.tallies.nodes[3].calls, 1);
    }
  }
  // Named as the configuration names it, with the host path it was looked for at.
  struct Case {
    const char* log_path;
    const char* warning;
  };
  const Case cases[] = {
      {"C:\\RA\\Ra.Log", "LOGTALY: can't find node 1's log C:\\RA\\Ra.Log (/c/ra/Ra.Log)"},
      {"C:\\RA\\NODE1\\RA.LOG",
       "LOGTALY: can't find node 1's log C:\\RA\\NODE1\\RA.LOG (/c/ra/NODE1/RA.LOG)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_path);
    Board board;
    board.settings.overwrite = true;
    board.plan.log_path = c.log_path;
    board.plan.macro_position = 0;
    const std::vector<std::string> files = board.host.AllFiles();
    board.Run();
    EXPECT_EQ(board.console.errors_, std::vector<std::string>{c.warning});
    std::vector<std::string> after = board.host.AllFiles();
    std::erase_if(after, [](const std::string& path) { return path.rfind("/work/", 0) == 0; });
    EXPECT_EQ(after, files);
  }
}

TEST(Trimming, LogNamedLikeItsCopy) {
  Board board;
  board.settings.overwrite = true;
  // For node 1 the copy's name comes out as C:\RA\RA1.TMP, which is this very log once case is
  // ignored; creating the copy would empty it.
  board.plan.log_path = "C:\\RA\\ra1.tmp";
  // 0 goes with a path that holds no "*N".
  board.plan.macro_position = 0;
  board.host.AddFile("/c/ra/RA1.TMP", LogText(kOld));
  board.Run();
  EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(kOld));
  EXPECT_EQ(board.tallies.nodes[1].calls, 1);
  EXPECT_TRUE(HasError(board, "LOGTALY: can't write C:\\RA\\RA1.TMP: it is the node log itself"));
}

TEST(Trimming, LogInUseByAnotherRun) {
  // Past the wait the log is still tallied, but neither copied nor replaced.
  for (bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    Board board;
    board.settings.overwrite = overwrite;
    board.plan.node_count = 2;
    board.AddLog(1, kOld);
    board.AddLog(2, kOld);
    board.host.LockFileElsewhere("/c/ra/RA1.LOG");
    board.Run();
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"), LogText(kOld));
    // Looked for by existence and not by contents, as an empty copy would be wrong here too.
    EXPECT_FALSE(board.host.Exists("/c/ra/RA1.TMP"));
    EXPECT_EQ(board.host.Contents("/c/ra/RA2.LOG"), LogText(overwrite ? kKept : kOld));
    EXPECT_EQ(board.tallies.nodes[1].calls, 1);
    // The whole list is compared, so a further message, for instance about node 2, would fail the
    // test.
    EXPECT_EQ(board.console.errors_,
              std::vector<std::string>{
                  "LOGTALY: C:\\RA\\RA1.LOG is in use by another run; left as it was"});
    EXPECT_TRUE(board.host.file_locks_.size() == 1);  // only the other run's is left
  }
}

TEST(Trimming, CopiesLeftByAKilledRunAreRemoved) {
  Board board;
  board.settings.overwrite = false;
  board.AddLog(1, kOld);
  const std::string left = "/c/ra/ra1-" + TemporaryTag(4242, 0xabcdef) + ".tmp";
  board.host.AddFile(left, "half a copy");
  // A shared log's lines sorted by node, left as the copy was.
  const std::string left_sorted = "/c/ra/RA1-" + TemporaryTag(4242, 0xabcdef) + ".SHR";
  board.host.AddFile(left_sorted, "node 2's lines");
  // The lines before the window handed over for the archive, left as the copy was.
  const std::string left_archived = "/c/ra/RA1-" + TemporaryTag(4242, 0xabcdef) + ".ARP";
  board.host.AddFile(left_archived, "old lines");
  // Another board's live run, whose logs share the directory, is writing these.
  const std::string live = "/c/ra/RA1-" + TemporaryTag(4343, 0xabcdef) + ".TMP";
  const std::string live_sorted = "/c/ra/RA1-" + TemporaryTag(4343, 0xabcdef) + ".SHR";
  board.host.AddFile(live, "a copy being written");
  board.host.AddFile(live_sorted, "lines being sorted");
  board.host.LockFileElsewhere(live);
  board.host.LockFileElsewhere(live_sorted);
  const std::string live_archived = "/c/ra/RA1-" + TemporaryTag(4343, 0xabcdef) + ".ARP";
  board.host.AddFile(live_archived, "old lines being handed over");
  board.host.LockFileElsewhere(live_archived);
  board.host.AddFile("/c/ra/RA1-notours.TMP", "the operator's");
  board.host.AddFile("/c/ra/RA2-" + TemporaryTag(1, 1) + ".TMP", "node 2's, not ours to touch");
  board.Run();
  EXPECT_FALSE(board.host.Exists(left));
  EXPECT_FALSE(board.host.Exists(left_sorted));
  EXPECT_FALSE(board.host.Exists(left_archived));
  EXPECT_EQ(board.host.Contents(live_archived), "old lines being handed over");
  EXPECT_EQ(board.host.Contents(live), "a copy being written");
  EXPECT_EQ(board.host.Contents(live_sorted), "lines being sorted");
  EXPECT_TRUE(board.host.Exists("/c/ra/RA1-notours.TMP"));
  EXPECT_TRUE(board.host.Exists("/c/ra/RA2-" + TemporaryTag(1, 1) + ".TMP"));
  EXPECT_EQ(board.host.Contents("/c/ra/RA1.TMP"), LogText(kKept));
  EXPECT_EQ(board.warnings.count(), 0);
}

TEST(Trimming, TrimmedCopyNameTakenByAFifo) {
  Board board;
  board.settings.overwrite = false;
  board.AddLog(1, kOld);
  board.host.AddSpecial("/c/ra/RA1.TMP");
  board.Run();
  EXPECT_EQ(board.host.nodes_["/c/ra/RA1.TMP"].kind, MemoryFileSystem::Node::kSpecial);
  EXPECT_EQ(board.tallies.nodes[1].calls, 1);
  EXPECT_EQ(TmpFiles(board.host), std::vector<std::string>{});
  EXPECT_EQ(board.console.errors_,
            (std::vector<std::string>{"LOGTALY: can't write C:\\RA\\RA1.TMP: not a regular file",
                                      "    /c/ra/RA1.TMP: not a regular file"}));
}

TEST(Trimming, LinesAppendedDuringTheRenameAreKept) {
  // Every write failing in turn: the late line is kept, or a warning says it was not and
  // the next run keeps it.
  const std::string late = Compact("23:59:00", "Late Caller on-line at") + "\r\n";
  const std::string head = "LOGTALY: C:\\RA\\RA1.LOG grew while it was replaced; ";
  const std::string n = std::to_string(late.size());
  bool kept_seen = false, lost_seen = false;
  for (int fail_from = -1; !kept_seen || !lost_seen; ++fail_from) {
    SCOPED_TRACE(fail_from);
    ASSERT_LT(fail_from, 50);
    Board board;
    board.settings.overwrite = true;
    board.AddLog(1, kOld);
    board.host.AppendBeforeRenameOver("/c/ra/RA1.LOG", late);
    board.host.FailWritesFrom(fail_from);
    board.Run();
    const std::string log = board.host.Contents("/c/ra/RA1.LOG");
    if (log == LogText(kKept) + late) {
      kept_seen = true;
      EXPECT_TRUE(HasError(board, head + n + " bytes kept at its end"));
    } else if (log == LogText(kKept)) {
      lost_seen = true;
      EXPECT_TRUE(HasError(board, head + "can't keep the " + n +
                                      " bytes after its old end: No space left on device"));
      // The old log kept its name of ours: the next run carries the line over.
      board.host.FailWritesFrom(-1);
      board.Run();
      EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"), LogText(kKept) + late);
      EXPECT_TRUE(HasError(board, "LOGTALY: C:\\RA\\RA1.LOG grew while a killed run replaced it; " +
                                      n + " bytes kept at its end"));
    } else {
      EXPECT_EQ(log, LogText(kOld));  // the copy itself could not be written: no rename
    }
    EXPECT_TRUE(TmpFiles(board.host).empty());
    for (const std::string& path : board.host.AllFiles())
      EXPECT_EQ(path.find("/RA1-"), std::string::npos) << path;  // no old log nor record left
  }
}

// A line the node had begun when its log was read and finishes during the rename comes
// out whole: the trimmed log leaves it unended, and the rest kept after it completes it.
TEST(Trimming, LineFinishedDuringTheRenameComesOutWhole) {
  const std::string begun = Compact("23:59:00", "Late Caller on-line at 24");
  const std::string rest = "00 bps\r\n";
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    Board board;
    board.settings.overwrite = true;
    board.workers = workers;
    board.piece_bytes = 61;
    board.host.AddFile("/c/ra/RA1.LOG", LogText(kOld) + begun);
    board.host.AppendBeforeRenameOver("/c/ra/RA1.LOG", rest);
    board.Run();
    EXPECT_EQ(board.host.Contents("/c/ra/RA1.LOG"), LogText(kKept) + begun + rest);
    EXPECT_EQ(board.tallies.nodes[1].calls, 2);
  }
}

TEST(Trimming, CopyNames) {
  EXPECT_EQ(TrimmedCopyName("C:\\RA\\RA3.LOG", 3), "C:\\RA\\RA3.TMP");
  // The log's name holds no number, so the 3 comes from the node argument alone.
  EXPECT_EQ(TrimmedCopyName("c:\\ra\\node3\\ra.log", 3), "C:\\RA\\NODE3\\RA3.TMP");
  EXPECT_EQ(TrimmedCopyName("RA3.LOG", 3), "RA3.TMP");
  // A forward slash is kept as it is and not turned into a backslash.
  EXPECT_EQ(TrimmedCopyName("logs/ra12.log", 12), "LOGS/RA12.TMP");
}

}  // namespace

namespace {

// The memory file system as a process sees it that is killed after its first `budget`
// calls: every later call, of the file system or of a file it opened, fails and changes
// nothing, so the files are what they were at the kill.
struct KilledFileSystem : HostFileSystem {
  KilledFileSystem(MemoryFileSystem* host, int budget) : host_(host), budget_(budget) {}
  bool Alive(std::string* err) {
    if (calls_++ < budget_) return true;
    if (err) *err = "killed";
    return false;
  }
  struct Input : InputFile {
    KilledFileSystem* fs;
    std::unique_ptr<InputFile> file;
    int64_t Read(char* buffer, size_t size, std::string* err) override {
      return fs->Alive(err) ? file->Read(buffer, size, err) : -1;
    }
    int64_t ReadAt(uint64_t offset, char* buffer, size_t size, std::string* err) override {
      return fs->Alive(err) ? file->ReadAt(offset, buffer, size, err) : -1;
    }
  };
  struct Output : OutputFile {
    KilledFileSystem* fs;
    std::unique_ptr<OutputFile> file;
    bool Write(std::string_view bytes, std::string* err) override {
      return fs->Alive(err) && file->Write(bytes, err);
    }
    bool Sync(std::string* err) override { return fs->Alive(err) && file->Sync(err); }
    bool Close(std::string* err) override { return fs->Alive(err) && file->Close(err); }
  };
  std::unique_ptr<InputFile> Wrap(std::unique_ptr<InputFile> file) {
    if (!file) return nullptr;
    auto input = std::make_unique<Input>();
    input->fs = this;
    input->file = std::move(file);
    return input;
  }
  std::unique_ptr<OutputFile> Wrap(std::unique_ptr<OutputFile> file) {
    if (!file) return nullptr;
    auto output = std::make_unique<Output>();
    output->fs = this;
    output->file = std::move(file);
    return output;
  }
  std::unique_ptr<InputFile> OpenRead(const HostPath& path, std::string* err) override {
    return Alive(err) ? Wrap(host_->OpenRead(path, err)) : nullptr;
  }
  std::unique_ptr<OutputFile> Create(const HostPath& path, std::string* err) override {
    return Alive(err) ? Wrap(host_->Create(path, err)) : nullptr;
  }
  std::unique_ptr<OutputFile> OpenAppend(const HostPath& path, std::string* err) override {
    return Alive(err) ? Wrap(host_->OpenAppend(path, err)) : nullptr;
  }
  std::unique_ptr<OutputFile> CreateTemporary(const HostPath& prefix, const std::string& suffix,
                                              HostPath* path, std::string* err) override {
    return Alive(err) ? Wrap(host_->CreateTemporary(prefix, suffix, path, err)) : nullptr;
  }
  std::unique_ptr<FileLock> LockFile(const HostPath& path, int wait_ms, bool* held_elsewhere,
                                     std::string* err) override {
    return Alive(err) ? host_->LockFile(path, wait_ms, held_elsewhere, err) : nullptr;
  }
  bool Stat(const HostPath& path, FileInfo* info, std::string* err) override {
    return Alive(err) && host_->Stat(path, info, err);
  }
  bool Remove(const HostPath& path, std::string* err) override {
    return Alive(err) && host_->Remove(path, err);
  }
  bool Rename(const HostPath& from, const HostPath& to, std::string* err) override {
    if (!Alive(err) || !host_->Rename(from, to, err)) return false;
    if (after_rename) after_rename(to);
    return true;
  }
  bool HardLink(const HostPath& from, const HostPath& to, std::string* err) override {
    return Alive(err) && host_->HardLink(from, to, err);
  }
  bool SyncDirectory(const HostPath& dir, std::string* err) override {
    return Alive(err) && host_->SyncDirectory(dir, err);
  }
  bool MakeDirectory(const HostPath& dir, std::string* err) override {
    return Alive(err) && host_->MakeDirectory(dir, err);
  }
  bool CopyOwnerAndMode(const HostPath& from, const HostPath& to, std::string* err) override {
    return Alive(err) && host_->CopyOwnerAndMode(from, to, err);
  }
  bool RealPath(const HostPath& path, HostPath* real, std::string* err) override {
    return Alive(err) && host_->RealPath(path, real, err);
  }
  bool ListDirectory(const HostPath& dir, std::vector<std::string>* names,
                     std::string* err) override {
    return Alive(err) && host_->ListDirectory(dir, names, err);
  }
  HostPath CurrentDirectory() override { return host_->CurrentDirectory(); }
  bool ChangeDirectory(const HostPath& path, std::string* err) override {
    return Alive(err) && host_->ChangeDirectory(path, err);
  }
  bool LockDirectory(const HostPath& dir, bool* held_elsewhere, std::string* err) override {
    return Alive(err) && host_->LockDirectory(dir, held_elsewhere, err);
  }

  void LetWritersFinish() override {
    if (between_rounds) between_rounds();
    between_rounds = nullptr;
  }

  std::function<void(const HostPath&)> after_rename;  // a node writing to the new file
  std::function<void()> between_rounds;               // the first wait for writers
  MemoryFileSystem* host_;
  int budget_;
  int calls_ = 0;
};

const char kLog[] = "/c/ra/RA1.LOG";

// What a node writes during a replace of RA1.LOG ("A", "B") by its trimmed copy ("B"): to
// the old log just before the rename, to the new one right after it, and, while the
// replace waits for writers between its rounds, to the new log and then to the old one
// (a node that opened it before the rename).
struct NodeWrites {
  const char* before_rename;
  const char* after_rename;
  const char* between_new;
  const char* between_old;
};

// The name the old log keeps during the replace, or "" when it has none.
std::string KeptOldLog(const MemoryFileSystem& host) {
  for (const std::string& path : host.AllFiles())
    if (path.size() > 4 && path.substr(path.size() - 4) == ".OLD") return path;
  return "";
}

const NodeWrites kLateAndNext = {"LATE\r\n", "NEXT\r\n", "", ""};

// The first run: the replace, killed after `budget` calls, while the node writes as
// `writes` says (what it writes after the rename all the same, once the run is killed).
// Returns the calls it made.
int ReplaceKilledAfter(MemoryFileSystem* host, int budget, const NodeWrites& writes) {
  host->AddFile(kLog, "A\r\nB\r\n");
  if (*writes.before_rename) host->AppendBeforeRenameOver(kLog, writes.before_rename);
  TrimFiles files{"C:\\RA\\RA1.LOG", "C:\\RA\\RA1.LOG", HostPath(kLog), "C:\\RA\\RA1.TMP",
                  HostPath("/c/ra/RA1.TMP")};
  std::string err;
  FileInfo opened;
  host->Stat(files.target_path, &opened, &err);
  std::unique_ptr<InputFile> old_log = host->OpenRead(files.target_path, &err);
  std::unique_ptr<OutputFile> copy = CreateCopyTemporary(host, 1, &files, &err);
  EXPECT_TRUE(copy && copy->Write("B\r\n", &err) && copy->Sync(&err) && copy->Close(&err));
  KilledFileSystem killed(host, budget);
  auto append = [host](const std::string& path, const char* bytes) {
    if (*bytes && !path.empty()) host->OpenAppend(HostPath(path), nullptr)->Write(bytes, nullptr);
  };
  killed.after_rename = [&](const HostPath& to) {
    if (to.text == kLog) append(kLog, writes.after_rename);
  };
  killed.between_rounds = [&] {
    append(kLog, writes.between_new);
    append(KeptOldLog(*host), writes.between_old);
  };
  std::vector<HeldWarning> held;
  Warnings warnings(&held);
  ReplaceLogByCopy(&killed, files, opened, &warnings, old_log.get());
  // The node goes on writing when the run was killed after the rename.
  if (killed.between_rounds && host->Contents(kLog).substr(0, 3) != "A\r\n")
    killed.between_rounds();
  return killed.calls_;
}

// A later run's opening of the node, killed after `budget` calls (-1: never). False when
// it ended before its budget did.
bool OpenKilledAfter(MemoryFileSystem* host, int budget, std::vector<HeldWarning>* held) {
  TrimFiles files{"C:\\RA\\RA1.LOG", "C:\\RA\\RA1.LOG", HostPath(kLog), "C:\\RA\\RA1.TMP",
                  HostPath("/c/ra/RA1.TMP")};
  KilledFileSystem killed(host, budget < 0 ? 1 << 30 : budget);
  Warnings warnings(held);
  FinishLeftCarryOvers(&killed, files, 1, &warnings);
  RemoveLeftCopies(&killed, files, 1, &warnings);
  return killed.calls_ > killed.budget_;
}

// The lines of `text` in order of their bytes: what a log holds, wherever each landed.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

// A run killed at any call of the replace, then a run killed at any call of its opening
// of the node, then one that ends: the log is the old one, or the trimmed one followed by
// every line the node wrote meanwhile, each once, and nothing else is left beside it.
TEST(Trimming, CarryOverOfAKilledRunFinishedOnce) {
  struct Case {
    NodeWrites writes;
    const char* clean;  // the log after a replace that is not killed
  };
  const Case cases[] = {
      {kLateAndNext, "B\r\nNEXT\r\nLATE\r\n"},
      {{"LATE\r\n", "", "NEXT\r\n", "LATER\r\n"}, "B\r\nLATE\r\nNEXT\r\nLATER\r\n"},
      // A line the node had begun when the rename came, finished in the old log.
      {{"LA", "", "", "TE\r\n"}, "B\r\nLATE\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clean);
    MemoryFileSystem clean;
    const int replace_calls = ReplaceKilledAfter(&clean, 1 << 30, c.writes);
    ASSERT_EQ(clean.Contents(kLog), c.clean);
    ASSERT_EQ(clean.AllFiles(), std::vector<std::string>{kLog});
    const std::vector<std::string> every_line = SortedLines(c.clean);
    bool finished_later = false;
    for (int first = 0; first <= replace_calls; ++first) {
      bool killed = true;
      for (int second = 0; killed; ++second) {
        SCOPED_TRACE(std::to_string(first) + " " + std::to_string(second));
        MemoryFileSystem host;
        ReplaceKilledAfter(&host, first, c.writes);
        const bool replaced = host.Contents(kLog).substr(0, 3) != "A\r\n";
        const bool carried = host.Contents(kLog) == c.clean;
        std::vector<HeldWarning> held;
        killed = OpenKilledAfter(&host, second, &held);
        OpenKilledAfter(&host, -1, &held);
        const std::string log = host.Contents(kLog);
        if (replaced)
          EXPECT_EQ(SortedLines(log), every_line) << log;
        else
          EXPECT_EQ(log, "A\r\nB\r\n");
        EXPECT_EQ(host.AllFiles(), std::vector<std::string>{kLog});
        if (replaced && !carried && second == 0) {
          finished_later = true;
          ASSERT_FALSE(held.empty());
          EXPECT_NE(held.back().line.find("LOGTALY: C:\\RA\\RA1.LOG grew while a killed run "
                                          "replaced it; "),
                    std::string::npos);
        }
      }
    }
    EXPECT_TRUE(finished_later);
  }
}

// A killed run's files as the next run finds them: what the log holds past the copy is
// matched line by line against what the old log holds past its cut, and only the rest is
// appended, once.
TEST(Trimming, LeftCarryOverAppendsWhatTheLogLacks) {
  struct Case {
    const char* log_tail;  // the log past the copy ("B")
    const char* growth;    // the old log past its cut ("A", "B")
    const char* want;      // the log past the copy once the carry-over is finished
  };
  const Case cases[] = {
      {"", "LATE\r\n", "LATE\r\n"},
      {"NEXT\r\n", "LATE\r\n", "NEXT\r\nLATE\r\n"},
      {"LATE\r\n", "LATE\r\n", "LATE\r\n"},
      {"LATE\r\nNEXT\r\n", "LATE\r\nLATER\r\n", "LATE\r\nNEXT\r\nLATER\r\n"},
      {"LATE\r\nNEXT\r\nLATER\r\n", "LATE\r\nLATER\r\n", "LATE\r\nNEXT\r\nLATER\r\n"},
      {"NEXT\r\nLATE\r\n", "LATE\r\nLATER\r\n", "NEXT\r\nLATE\r\nLATER\r\n"},
      // An append cut short by a power cut: the rest of its line completes it.
      {"LA", "LATE\r\nLATER\r\n", "LATE\r\nLATER\r\n"},
      // The node's unfinished last line, carried, then finished in the new log.
      {"at 24", "at 24", "at 24"},
      {"at 2400\r\n", "at 24", "at 2400\r\n"},
      {"", "at 24", "at 24"},
      {"NEXT\r\n", "", "NEXT\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.log_tail) + "|" + c.growth);
    MemoryFileSystem host;
    host.AddFile(kLog, std::string("B\r\n") + c.log_tail);
    host.AddFile("/c/ra/RA1-9-000001.OLD", std::string("A\r\nB\r\n") + c.growth);
    host.AddFile("/c/ra/RA1-9-000001.CRY", "6 3\n/c/ra/RA1.LOG\n");
    std::vector<HeldWarning> held;
    Warnings warnings(&held);
    TrimFiles files{"C:\\RA\\RA1.LOG", "C:\\RA\\RA1.LOG", HostPath(kLog), "C:\\RA\\RA1.TMP",
                    HostPath("/c/ra/RA1.TMP")};
    EXPECT_TRUE(FinishLeftCarryOvers(&host, files, 1, &warnings));
    EXPECT_EQ(host.Contents(kLog), std::string("B\r\n") + c.want);
    EXPECT_EQ(host.AllFiles(), std::vector<std::string>{kLog});
    const size_t added = strlen(c.want) - strlen(c.log_tail);
    EXPECT_EQ(held.size(), added ? 1u : 0u);
    if (added) {
      EXPECT_EQ(held[0].line, "LOGTALY: C:\\RA\\RA1.LOG grew while a killed run replaced it; " +
                                  std::to_string(added) + " bytes kept at its end");
    }
  }
}

// One of a carry-over's files without the other: a record without the old log's second
// name has nothing to carry; a second name beside the copy that was never renamed is the
// log itself; any other may hold the only copy of a line, and stays, with a warning.
TEST(Trimming, LeftCarryOverFileWithoutItsPartner) {
  const std::string old_log = "/c/ra/RA1-9-000001.OLD", record = "/c/ra/RA1-9-000001.CRY",
                    copy = "/c/ra/RA1-9-000001.TMP";
  struct Case {
    bool old_log, record, copy, torn;
    std::vector<std::string> left;  // besides the log
    const char* warning;
  };
  const Case cases[] = {
      {false, true, false, false, {}, nullptr},
      {false, true, true, false, {}, nullptr},  // the copy is RemoveLeftCopies's
      {false, true, false, true, {}, nullptr},
      {true, true, true, false, {}, nullptr},  // killed before the rename
      {true, false, true, false, {}, nullptr},
      {true,
       false,
       false,
       false,
       {old_log},
       "LOGTALY: C:\\RA\\RA1-9-000001.OLD holds an old C:\\RA\\RA1.LOG whose carry-over left no "
       "record; left as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.old_log) + std::to_string(c.record) + std::to_string(c.copy) +
                 std::to_string(c.torn));
    MemoryFileSystem host;
    host.AddFile(kLog, "A\r\nB\r\nLATE\r\n");
    std::string err;
    if (c.old_log) {
      ASSERT_TRUE(host.HardLink(HostPath(kLog), HostPath(old_log), &err));
    }
    if (c.record) host.AddFile(record, c.torn ? "6 3\n/c/ra/RA1" : "6 3\n/c/ra/RA1.LOG\n");
    if (c.copy) host.AddFile(copy, "B\r\n");
    std::vector<HeldWarning> held;
    Warnings warnings(&held);
    TrimFiles files{"C:\\RA\\RA1.LOG", "C:\\RA\\RA1.LOG", HostPath(kLog), "C:\\RA\\RA1.TMP",
                    HostPath("/c/ra/RA1.TMP")};
    EXPECT_TRUE(FinishLeftCarryOvers(&host, files, 1, &warnings));
    EXPECT_EQ(host.Contents(kLog), "A\r\nB\r\nLATE\r\n");
    std::vector<std::string> want = c.left;
    if (c.copy) want.push_back(copy);
    want.push_back(kLog);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(host.AllFiles(), want);
    EXPECT_EQ(held.size(), c.warning ? 1u : 0u);
    if (c.warning && !held.empty()) {
      EXPECT_EQ(held[0].line, c.warning);
    }
  }
}

// A carry-over that can't be finished (its old log unreadable) leaves the log as it is for
// the run, with the reason: trimming would move what the record counts on.
TEST(Trimming, UnfinishedCarryOverLeavesTheLog) {
  std::unique_ptr<Board> killed;
  for (int budget = 0; !killed || killed->host.Contents(kLog) == "A\r\nB\r\n"; ++budget) {
    killed = std::make_unique<Board>();
    ReplaceKilledAfter(&killed->host, budget, kLateAndNext);  // at last, just after the rename
  }
  Board& board = *killed;
  board.settings.overwrite = true;
  const std::string log = board.host.Contents(kLog);
  ASSERT_EQ(log, "B\r\nNEXT\r\n");
  std::string kept;
  for (const std::string& path : board.host.AllFiles())
    if (path.size() > 4 && path.substr(path.size() - 4) == ".OLD") kept = path;
  ASSERT_FALSE(kept.empty());
  board.host.MakeUnreadable(kept);
  board.Run();
  EXPECT_EQ(board.host.Contents(kLog), log);
  EXPECT_TRUE(
      HasError(board, "LOGTALY: can't read C:\\RA\\" + kept.substr(6) + ": Permission denied"));
  EXPECT_TRUE(board.host.Exists(kept));
}

// A check leaves a killed run's carry-over (the old log's second name and its record) for
// the next run, which then finishes it; it writes nothing of its own either.
TEST(Trimming, CheckLeavesACarryOverForTheRun) {
  std::unique_ptr<Board> killed;
  for (int budget = 0; !killed || killed->host.Contents(kLog) == "A\r\nB\r\n"; ++budget) {
    killed = std::make_unique<Board>();
    ReplaceKilledAfter(&killed->host, budget, kLateAndNext);  // at last, just after the rename
  }
  Board& board = *killed;
  board.settings.overwrite = true;
  ASSERT_EQ(board.host.Contents(kLog), "B\r\nNEXT\r\n");
  const std::vector<std::string> files = board.host.AllFiles();
  ASSERT_GT(files.size(), 1u);
  std::vector<std::string> contents;
  for (const std::string& path : files) contents.push_back(board.host.Contents(path));
  board.check_only = true;
  board.workers = 4;  // a check reads in turn all the same
  board.Run();
  EXPECT_EQ(board.host.AllFiles(), files);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(board.host.Contents(files[i]), contents[i]) << files[i];
  EXPECT_TRUE(board.checks[0].read);
  EXPECT_EQ(board.checks[0].size, 9u);

  board.check_only = false;
  board.Run();
  EXPECT_EQ(board.host.Contents(kLog).substr(0, 15), "B\r\nNEXT\r\nLATE\r\n");
}
