// Finding the node logs through RA and CONFIG.RA, and probing their style.
#include "run/node_discovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/test_board.h"

namespace {

// The first `size` bytes of a CONFIG.RA whose log path field holds `log_path`.
std::string ConfigRaRecord(const std::string& log_path, size_t size = 1491) {
  // The default size ends exactly where DiscoverNodes stops needing bytes, so a record one byte
  // shorter is already refused.
  return ConfigRaBytes("", log_path).substr(0, size);
}

struct Board : FakeBoard {
  Settings settings;
  NodePlan plan;

  Board() {
    env.Set("LOGTALY_DRIVE_C", "/c");
    env.Set("RA", "C:\\RA");
    StartIn("/board");
    settings.bbs_type = "RA2";
    settings.bbs_type_valid = true;
  }
  // The plan stays in the fixture after the call, so a test can pass it on to ProbeLogStyle or
  // NodeLogName. Warnings end up in console.errors_, the "Can't run!" lines in console.output_.
  bool Discover(bool earlier_failed = false) {
    Warnings warnings(&console, &files);
    return DiscoverNodes(settings, earlier_failed, platform, &warnings, &plan);
  }
};

const char kRaMessage[] =
    "Can't run!  Can't find RA environment variable.  Do SET RA=<ra_directory>!\n";

TEST(DiscoverNodes, CountsLogsUpToTheFirstGap) {
  Board b;
  // Names on disk in any case; RA5.LOG after the gap is not counted.
  b.host.AddFile("/c/ra/config.ra", ConfigRaRecord("C:\\RA\\RA*N.LOG"));
  b.host.AddFile("/c/ra/RA1.LOG", "x");
  b.host.AddFile("/c/ra/ra2.log", "x");
  b.host.AddFile("/c/ra/Ra3.Log", "x");
  // One number past the gap at 4, so within the eight that WarnOfGap looks at: the count stays at
  // 3, but the warning appears.
  b.host.AddFile("/c/ra/RA5.LOG", "x");
  EXPECT_FALSE(b.Discover());
  EXPECT_EQ(b.console.output_, "");
  EXPECT_EQ(
      b.console.errors_,
      std::vector<std::string>{
          "LOGTALY: node 4's log C:\\RA\\RA4.LOG is missing, so node 5 and up were not read"});
  EXPECT_EQ(b.plan.node_count, 3);
  EXPECT_TRUE(b.plan.found_through_config);
  EXPECT_EQ(b.plan.log_path, "C:\\RA\\RA*N.LOG");
  // Counted from 1: "C:\RA\RA" takes eight characters, so the "*" is the ninth. NodeLogName
  // subtracts the 1 again before it replaces the two characters.
  EXPECT_EQ(b.plan.macro_position, 9);
  EXPECT_EQ(b.plan.first_log, "C:\\RA\\RA1.LOG");
  EXPECT_EQ(NodeLogName(b.plan, 2), "C:\\RA\\RA2.LOG");
  // The number may be longer than one digit; it takes the place of both characters of "*N",
  // whatever its length.
  EXPECT_EQ(NodeLogName(b.plan, 10), "C:\\RA\\RA10.LOG");
}

TEST(DiscoverNodes, MacroInADirectoryAndDirectoriesAsNames) {
  Board b;
  b.host.AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("C:\\RA\\NODE*N\\RA.LOG"));
  b.host.AddFile("/c/ra/node1/ra.log", "x");
  b.host.AddFile("/c/ra/NODE2/RA.LOG", "x");
  b.host.AddDirectory("/c/ra/NODE3/RA.LOG");  // not a log, but it counts: the pass skips it
  b.host.AddSpecial("/c/ra/NODE4/RA.LOG");    // a FIFO or device, likewise
  b.host.AddFile("/c/ra/NODE5/RA.LOG", "x");
  b.host.AddFile("/c/ra/NODE7/RA.LOG", "x");
  EXPECT_FALSE(b.Discover());
  // LogIsThere asks only whether the name exists, so the directory at 3 and the special file at 4
  // don't end the count. The missing NODE6 does, and NODE7 behind it brings the warning.
  EXPECT_EQ(b.plan.node_count, 5);
  EXPECT_EQ(b.console.errors_,
            std::vector<std::string>{"LOGTALY: node 6's log C:\\RA\\NODE6\\RA.LOG is missing, so "
                                     "node 7 and up were not read"});
  EXPECT_EQ(NodeLogName(b.plan, 2), "C:\\RA\\NODE2\\RA.LOG");
}

TEST(DiscoverNodes, OnlyAMissingLogEndsTheCount) {
  // A log that exists but can't be opened, or can't even be looked at, counts: the pass
  // names it and leaves it as it was, and the nodes after it are read.
  struct Case {
    const char* what;
    const char* log_path;
    std::function<void(MemoryFileSystem*)> fault;
    int nodes;
  };
  const Case cases[] = {
      {"node 2 can't be opened", "C:\\RA\\RA*N.LOG",
       [](MemoryFileSystem* fs) { fs->MakeUnreadable("/c/ra/RA2.LOG"); }, 3},
      {"node 1 can't be opened", "C:\\RA\\RA*N.LOG",
       [](MemoryFileSystem* fs) { fs->MakeUnreadable("/c/ra/RA1.LOG"); }, 3},
      {"node 2 can't be looked at", "C:\\RA\\RA*N.LOG",
       [](MemoryFileSystem* fs) {
         // A link to itself makes Stat fail instead of reporting a missing file, which is the
         // difference this case is about. The plain file has to go first to free the name.
         fs->Unlink("/c/ra/RA2.LOG");
         fs->AddSymlink("/c/ra/RA2.LOG", "/c/ra/RA2.LOG");
       },
       3},
      {"the one log can't be opened", "C:\\RA\\RA1.LOG",
       [](MemoryFileSystem* fs) { fs->MakeUnreadable("/c/ra/RA1.LOG"); }, 1},
      {"a log that can't be looked at, in a directory of its own", "C:\\RA\\NODE*N\\RA.LOG",
       [](MemoryFileSystem* fs) {
         // The three RA logs play no part under this pattern. Node 1's Stat fails and counts, node
         // 2 exists and node 3 is missing, which gives 2.
         fs->AddSymlink("/c/ra/NODE1/RA.LOG", "/c/ra/NODE1/RA.LOG");
         fs->AddFile("/c/ra/NODE2/RA.LOG", "x");
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    b.host.AddFile("/c/ra/CONFIG.RA", ConfigRaRecord(c.log_path));
    for (const char* name : {"RA1.LOG", "RA2.LOG", "RA3.LOG"})
      b.host.AddFile("/c/ra/" + std::string(name), "x");
    // The fault comes after the logs are added, because it works on files that must already be
    // there.
    c.fault(&b.host);
    EXPECT_FALSE(b.Discover());
    EXPECT_EQ(b.plan.node_count, c.nodes);
    EXPECT_EQ(b.console.output_, "");
    // No warning is due in these cases: where the count stops, none of the next eight numbers has
    // a log.
    EXPECT_TRUE(b.console.errors_.empty());
  }
  // Names that all fail to be looked at (a drive not mapped) end the count at 255 nodes;
  // the style probe then stops the run.
  Board b;
  // With D: unmapped, each Stat fails and so counts as a log that is there. The loop ends only
  // when k reaches 256, and WarnOfGap is skipped because no missing log was met.
  b.host.AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("D:\\RA\\RA*N.LOG"));
  EXPECT_FALSE(b.Discover());
  EXPECT_EQ(b.plan.node_count, 255);
  EXPECT_TRUE(ProbeLogStyle(b.platform, &b.plan));
  EXPECT_EQ(b.console.output_,
            "Can't run!  Can't read node 1's log D:\\RA\\RA1.LOG: drive D: is not mapped\n");
}

TEST(DiscoverNodes, AGapBeforeALogOfThePattern) {
  // Eight numbers past the missing log are looked at.
  struct Case {
    std::vector<int> logs;
    const char* warning;  // "" for none
  };
  // With node 3 missing, numbers 4 to 11 are looked at: a log at 11 is the last that brings the
  // warning, and one at 12 goes unnoticed. The count is 2 in each case, as the warning doesn't
  // change it.
  const Case cases[] = {
      {{1, 2, 11},
       "LOGTALY: node 3's log C:\\RA\\RA3.LOG is missing, so node 4 and up were not read"},
      {{1, 2, 4},
       "LOGTALY: node 3's log C:\\RA\\RA3.LOG is missing, so node 4 and up were not read"},
      {{1, 2, 12}, ""},
      {{1, 2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    Board b;
    b.host.AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("C:\\RA\\RA*N.LOG"));
    for (int k : c.logs) b.host.AddFile("/c/ra/RA" + std::to_string(k) + ".LOG", "x");
    EXPECT_FALSE(b.Discover());
    EXPECT_EQ(b.plan.node_count, 2);
    EXPECT_EQ(b.console.output_, "");
    if (c.warning[0]) {
      EXPECT_EQ(b.console.errors_, std::vector<std::string>{c.warning});
    } else {
      EXPECT_TRUE(b.console.errors_.empty());
    }
  }
}

TEST(DiscoverNodes, ConfigRaUnderAWrongDriveMapping) {
  // LOGTALY_DRIVE_C names the emulator's directory, not the drive's: the second line shows
  // where CONFIG.RA was looked for.
  Board b;
  // The tree sits one level below the directory that the mapping set further down names, so
  // C:\RA\CONFIG.RA is looked for at /dosbox/RA/CONFIG.RA and missed.
  b.host.AddFile("/dosbox/c/ra/CONFIG.RA", ConfigRaRecord("C:\\RA\\RA*N.LOG"));
  b.host.AddFile("/dosbox/c/ra/RA1.LOG", "x");
  b.host.AddDirectory("/dosbox/c");
  // Replaces the mapping to /c that the fixture's constructor made.
  b.env.Set("LOGTALY_DRIVE_C", "/dosbox");
  EXPECT_TRUE(b.Discover());
  EXPECT_EQ(b.console.output_,
            "Can't run!  Can't read the log file path from C:\\RA\\CONFIG.RA.\n"
            "    /dosbox/RA/CONFIG.RA: No such file or directory\n");
  EXPECT_TRUE(b.console.errors_.empty());
}

TEST(DiscoverNodes, NoMacro) {
  // Without "*N" (a small n is no macro) the path itself is the one node's log.
  for (const char* path : {"C:\\RA\\RA.LOG", "C:\\RA\\RA*n.LOG"}) {
    SCOPED_TRACE(path);
    Board b;
    b.host.AddFile("/c/ra/CONFIG.RA", ConfigRaRecord(path));
    // RA1.LOG and RA2.LOG are there to catch a wrong reading: if "*n" were taken for the macro
    // under this dialect, the count would be 2 instead of 1.
    b.host.AddFile("/c/ra/RA1.LOG", "x");
    b.host.AddFile("/c/ra/RA2.LOG", "x");
    // Skipping six characters drops "C:\RA\" and leaves the bare file name, so the log exists
    // under the literal name, asterisk included.
    b.host.AddFile(std::string("/c/ra/") + (path + 6), "x");
    EXPECT_FALSE(b.Discover());
    EXPECT_EQ(b.plan.node_count, 1);
    EXPECT_EQ(b.plan.macro_position, 0);
    EXPECT_EQ(b.plan.first_log, path);
    EXPECT_EQ(NodeLogName(b.plan, 1), path);
  }
}

// Each case makes DiscoverNodes return true, and the whole output is compared, so a second message
// or a lost detail line fails the test too.
TEST(DiscoverNodes, ConfigRaOutcomes) {
  struct Case {
    const char* what;
    const char* ra;
    std::function<void(MemoryFileSystem*)> board;
    std::string message;
    const char* error;  // on standard error, "" for none
  };
  // Each stop is followed by the host path it looked at and why it failed there.
  const std::string unreadable =
      "Can't run!  Can't read the log file path from C:\\RA\\CONFIG.RA.\n";
  // The cases follow the order of the checks: first CONFIG.RA can't be read, then it is too short,
  // then it names no log, and last the log it names is missing. The host path in the detail line
  // shows the case found on disk where the file exists, and the case asked for where it doesn't.
  const Case cases[] = {
      {"missing", "C:\\RA", [](MemoryFileSystem*) {},
       unreadable + "    /c/RA/CONFIG.RA: No such file or directory\n", ""},
      {"a directory", "C:\\RA", [](MemoryFileSystem* fs) { fs->AddDirectory("/c/ra/config.ra"); },
       unreadable + "    /c/ra/config.ra: Is a directory\n", ""},
      {"unreadable", "C:\\RA",
       [](MemoryFileSystem* fs) {
         fs->AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("C:\\RA\\RA*N.LOG"));
         fs->MakeUnreadable("/c/ra/CONFIG.RA");
       },
       unreadable + "    /c/ra/CONFIG.RA: Permission denied\n", ""},
      {"one byte short", "C:\\RA",
       [](MemoryFileSystem* fs) {
         // One byte fewer than needed. The read itself succeeds, so the reason comes from
         // ConfigRaFailure's length check and not from a file error.
         fs->AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("RA*N.LOG", 1490));
       },
       unreadable +
           "    /c/ra/CONFIG.RA: only 1490 bytes, fewer than the 1491 the log path needs\n",
       ""},
      {"empty log path", "C:\\RA",
       [](MemoryFileSystem* fs) { fs->AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("")); },
       unreadable + "    /c/ra/CONFIG.RA: it names no log file\n", ""},
      {"named exactly as built", "C:\\RA\\",
       [](MemoryFileSystem* fs) { fs->AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("")); },
       "Can't run!  Can't read the log file path from C:\\RA\\\\CONFIG.RA.\n"
       "    /c/ra/CONFIG.RA: it names no log file\n",
       ""},
      {"an unmapped drive", "D:\\RA", [](MemoryFileSystem*) {},
       "Can't run!  Can't read the log file path from D:\\RA\\CONFIG.RA.\n",
       "Drive D: is not mapped: set LOGTALY_DRIVE_D to its host directory."},
      {"node 1's log missing", "C:\\RA",
       [](MemoryFileSystem* fs) {
         fs->AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("C:\\RA\\RA*N.LOG"));
         // Node 2's log can't save the run: the count stops at node 1 with nothing counted, which
         // is a stop and not a gap, so no warning is expected either.
         fs->AddFile("/c/ra/RA2.LOG", "x");
       },
       "Can't run!  Can't find node 1's log C:\\RA\\RA1.LOG.\n    /c/ra/RA1.LOG: no such file\n",
       ""},
      {"the one log missing", "C:\\RA",
       [](MemoryFileSystem* fs) {
         fs->AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("C:\\RA\\RA.LOG"));
       },
       "Can't run!  Can't find node 1's log C:\\RA\\RA.LOG.\n    /c/ra/RA.LOG: no such file\n", ""},
      {"a host path in RA", "/c/ra",
       [](MemoryFileSystem* fs) {
         fs->AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("/c/ra/NODE*N.LOG"));
       },
       "Can't run!  Can't find node 1's log /c/ra/NODE1.LOG.\n    /c/ra/NODE1.LOG: no such file\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    b.env.Set("RA", c.ra);
    c.board(&b.host);
    // Taken after the case has set up its files, so the comparison at the end shows only what
    // DiscoverNodes itself would have added or removed.
    std::vector<std::string> files = b.host.AllFiles();
    EXPECT_TRUE(b.Discover());
    EXPECT_EQ(b.console.output_, c.message);
    if (c.error[0]) {
      EXPECT_EQ(b.console.errors_, std::vector<std::string>{c.error});
    } else {
      EXPECT_TRUE(b.console.errors_.empty());
    }
    EXPECT_EQ(b.host.AllFiles(), files);  // nothing created
  }
}

TEST(DiscoverNodes, RaVariable) {
  for (bool empty : {false, true}) {
    Board b;
    if (empty) {
      b.env.Set("RA", "");
    } else {
      // Clearing takes the drive mapping away along with RA, so the mapping is put back and RA is
      // left as the only thing missing.
      b.env.strings.clear();
      b.env.Set("LOGTALY_DRIVE_C", "/c");
    }
    // Needed even with LAST_NODE, and checked after the configuration failed too.
    b.settings.node_count_given = true;
    b.settings.node_count = 4;
    // Passing true for the earlier failure shows the order of the checks: RA is tested before that
    // flag is looked at, so its message is printed all the same.
    EXPECT_TRUE(b.Discover(true));
    EXPECT_EQ(b.console.output_, kRaMessage);
  }
}

TEST(DiscoverNodes, NothingReadWhenGivenOrFailedOrTbbs) {
  {
    // LAST_NODE: CONFIG.RA stays closed (it would fail to read) and the logs are local.
    Board b;
    b.host.AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("C:\\RA\\RA*N.LOG"));
    // If CONFIG.RA were read in spite of the given count, the failure would show up as a "Can't
    // run!" line and a true result.
    b.host.MakeUnreadable("/c/ra/CONFIG.RA");
    b.settings.node_count_given = true;
    b.settings.node_count = 4;
    EXPECT_FALSE(b.Discover());
    EXPECT_EQ(b.console.output_, "");
    EXPECT_EQ(b.plan.node_count, 4);
    EXPECT_FALSE(b.plan.found_through_config);
    EXPECT_EQ(b.plan.first_log, "RA1.LOG");
    EXPECT_EQ(NodeLogName(b.plan, 4), "RA4.LOG");
  }
  {
    // Earlier checks failed: CONFIG.RA is not read, and no further message.
    Board b;
    // This board has no CONFIG.RA, so an attempt to read it would print a message. Returning false
    // means only that DiscoverNodes found nothing of its own to report.
    EXPECT_FALSE(b.Discover(true));
    EXPECT_EQ(b.console.output_, "");
  }
  {
    // TBBS without LAST_NODE: one node, RA1.LOG here; RA is not needed.
    Board b;
    // With another board type and RA's log dialect, DiscoverNodes returns before it asks for RA,
    // so an empty environment is no failure.
    b.env.strings.clear();
    b.settings.bbs_type = "TBBS";
    EXPECT_FALSE(b.Discover());
    EXPECT_EQ(b.console.output_, "");
    EXPECT_EQ(b.plan.node_count, 1);
    EXPECT_EQ(NodeLogName(b.plan, 1), "RA1.LOG");
  }
}

TEST(ProbeLogStyle, LooksAtTwoHundredLines) {
  auto log_with_separator_at = [](int line) {
    std::string text;
    // Writes one line fewer than `line`, so the separator lands on that very line. At 200 it is
    // the last one ProbeLog reads; at 201 the loop has already ended and the style stays Expanded.
    for (int n = 1; n < line; ++n) text += "> 01-Jan-96 LOGTALY line\r\n";
    return text + "---------- Mon 01 Jan 96\r\nmore\r\n";
  };
  struct Case {
    const char* what;
    std::string log;
    LogStyle style;
  };
  const Case cases[] = {
      {"third line", "x\r\ny\r\n----------  Tue 02 Jan 96\r\n", LogStyle::kCompact},
      {"line 200", log_with_separator_at(200), LogStyle::kCompact},
      {"line 201", log_with_separator_at(201), LogStyle::kExpanded},
      {"short log without one", "> 01-Jan-96\r\nline\r\n", LogStyle::kExpanded},
      {"three dashes and another character", "---x\r\n", LogStyle::kExpanded},
      {"four dashes alone", "----", LogStyle::kCompact},
      {"empty", "", LogStyle::kExpanded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBoard board;
    // A plan not found through CONFIG.RA names RA1.LOG without a directory, and this board's
    // current directory is the root.
    board.host.AddFile("/RA1.LOG", c.log);
    NodePlan plan;
    EXPECT_FALSE(ProbeLogStyle(board.platform, &plan));
    EXPECT_EQ(plan.style, c.style);
    EXPECT_EQ(board.host.Contents("/RA1.LOG"), c.log);
  }
  FakeBoard none;
  NodePlan plan;
  // Set to the other style beforehand, so the check below proves that ProbeLogStyle resets it even
  // when there is no log to read.
  plan.style = LogStyle::kCompact;
  // A missing log is no error to the probe. It counts as a log without a line, and as no node is
  // left, the default style stands.
  EXPECT_FALSE(ProbeLogStyle(none.platform, &plan));
  EXPECT_EQ(plan.style, LogStyle::kExpanded);
  EXPECT_TRUE(none.host.AllFiles().empty());
  EXPECT_EQ(none.console.output_, "");
}

// EleBBS finds its log through CONFIG.RA as RA does, and a Linux build's log, whose
// lines end in LF alone, shows its style from its day separator all the same.
TEST(DiscoverNodes, EleBbsReadsConfigRaAndItsLfLog) {
  Board b;
  b.settings.bbs_type = "ELEBBS";
  b.settings.dialect = LogDialect::kEleBbs;
  b.host.AddFile("/c/ra/CONFIG.RA", ConfigRaRecord("C:\\RA\\ELEBBS.LOG"));
  // The separator is the third line only if LF ends a line, and the blank line before it must not
  // stop the search.
  const std::string log =
      "> 09:00:00  EleBBS/LNX v0.11.b1 system log created.\n\n"
      "----------  Fri 14 Jan 94, EleBBS/LNX v0.11.b1 line #1\n";
  b.host.AddFile("/c/ra/ELEBBS.LOG", log);
  EXPECT_FALSE(b.Discover());
  EXPECT_EQ(b.plan.node_count, 1);
  EXPECT_EQ(b.plan.first_log, "C:\\RA\\ELEBBS.LOG");
  EXPECT_EQ(b.plan.dialect, LogDialect::kEleBbs);
  // Any dialect but RA's makes ProbeLog call EndLinesAtLf, so the separator is seen at the start
  // of a line.
  EXPECT_FALSE(ProbeLogStyle(b.platform, &b.plan));
  EXPECT_EQ(b.plan.style, LogStyle::kCompact);
  // Read by RA's rules the same bytes are one line, with no separator at its start.
  b.plan.dialect = LogDialect::kRa;
  // Now nothing splits the text, so its one line starts with "> 09" and the four dashes further in
  // are not looked for.
  EXPECT_FALSE(ProbeLogStyle(b.platform, &b.plan));
  EXPECT_EQ(b.plan.style, LogStyle::kExpanded);
}

TEST(TaggedNode, TwoOrThreeDigitsAfterEl) {
  struct Case {
    const char* line;
    int node;
  };
  // The tag must start at the 19th character. "EL7" has too few digits, and "EL1234" has a fourth
  // digit where a space or the end is due. The Compact line does contain "EL01", but its 19th
  // character is the "t" of "Compact". "EL07" ends the line at 22 characters, the shortest that
  // can carry a tag.
  const Case cases[] = {
      {"> 14-Jan 10:00:00 EL01 Ann on-line using telnet (10.0.0.1)", 1},
      {"! 14-Jan 10:00:00 EL42 User off-line", 42},
      {"> 14-Jan 10:00:00 EL255 Cy on-line at 33600 BPS", 255},
      {"> 14-Jan 10:00:00 EL07", 7},
      {"> 14-Jan 10:00:00 EL7 Short tag", 0},
      {"> 14-Jan 10:00:00 EL1234 Too long", 0},
      {"> 14-Jan 10:00:00 ND01 RA's own tag", 0},
      {"+ 10:00:00  Compact line with EL01 in it", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TaggedNode(c.line), c.node) << c.line;
}

// EleBBS-Go takes "*n" for the node too, and with no log path names its logs
// elebbs<N>.log in the system directory; its one layout needs no probe.
TEST(DiscoverNodes, EleBbsGoLogNames) {
  struct Case {
    const char* log_path;
    const char* second_log;
  };
  const Case cases[] = {
      {"C:\\RA\\NODE*n.LOG", "C:\\RA\\NODE2.LOG"},
      {"C:\\RA\\NODE*N.LOG", "C:\\RA\\NODE2.LOG"},
      {"", "C:\\RA\\elebbs2.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_path);
    Board b;
    b.settings.bbs_type = "ELEGO";
    b.settings.dialect = LogDialect::kEleGo;
    b.host.AddFile("/c/ra/CONFIG.RA", ConfigRaRecord(c.log_path));
    // Both naming patterns get two logs in each case, so a count of 2 alone doesn't tell which was
    // used; the name of node 2's log does.
    b.host.AddFile("/c/ra/node1.log", "x");
    b.host.AddFile("/c/ra/node2.log", "x");
    b.host.AddFile("/c/ra/elebbs1.log", "x");
    b.host.AddFile("/c/ra/elebbs2.log", "x");
    EXPECT_FALSE(b.Discover());
    EXPECT_EQ(b.plan.node_count, 2);
    EXPECT_EQ(NodeLogName(b.plan, 2), c.second_log);
    // The style comes from the dialect alone and the logs aren't opened: their "x" would otherwise
    // leave the plan at Expanded.
    EXPECT_FALSE(ProbeLogStyle(b.platform, &b.plan));
    EXPECT_EQ(b.plan.style, LogStyle::kEleGo);
  }
}

// The plan of a board whose CONFIG.RA names C:\RA\RA*N.LOG, with `nodes` nodes.
NodePlan PlanThroughConfig(int nodes, const std::string& log_path = "C:\\RA\\RA*N.LOG") {
  // Builds by hand what DiscoverNodes would leave behind, so the probe can be tested without a
  // CONFIG.RA and with node counts that don't match the logs on disk.
  NodePlan plan;
  plan.node_count = nodes;
  plan.found_through_config = true;
  plan.log_path = log_path;
  plan.macro_position = static_cast<int>(log_path.find("*N")) + 1;
  // Has to come after the fields above, since NodeLogName works from found_through_config,
  // log_path and macro_position.
  plan.first_log = NodeLogName(plan, 1);
  return plan;
}

TEST(ProbeLogStyle, ALogThatCantBeReadStopsTheRun) {
  // The day separator stands past the failing place: read as an end, the log would be
  // taken as Expanded style and every Compact log trimmed to nothing.
  const std::string log = "> 01-Jan-96 LOGTALY line\r\n---------- Tue 02 Jan 96\r\n";
  struct Case {
    const char* what;
    const char* node1;  // "" for none
    std::function<void(MemoryFileSystem*)> fault;
    const char* message;
  };
  const Case cases[] = {
      {"can't be opened", "x", [](MemoryFileSystem* fs) { fs->MakeUnreadable("/c/ra/RA1.LOG"); },
       "Can't run!  Can't read node 1's log C:\\RA\\RA1.LOG: Permission denied\n"
       "    /c/ra/RA1.LOG: Permission denied\n"},
      {"first read fails", "x", [](MemoryFileSystem* fs) { fs->FailReadsFrom("/c/ra/RA1.LOG", 0); },
       "Can't run!  Can't read node 1's log C:\\RA\\RA1.LOG: Input/output error\n"
       "    /c/ra/RA1.LOG: Input/output error\n"},
      {"a later read fails", "x",
       [](MemoryFileSystem* fs) { fs->FailReadsFrom("/c/ra/RA1.LOG", 10); },
       "Can't run!  Can't read node 1's log C:\\RA\\RA1.LOG: Input/output error\n"
       "    /c/ra/RA1.LOG: Input/output error\n"},
      {"can't be looked at", "",
       [](MemoryFileSystem* fs) { fs->AddSymlink("/c/ra/RA1.LOG", "/c/ra/RA1.LOG"); },
       "Can't run!  Can't read node 1's log C:\\RA\\RA1.LOG: Too many levels of symbolic "
       "links\n"
       "    /c/ra/RA1.LOG: Too many levels of symbolic links\n"},
      {"node 2's, read after an empty node 1", "\r\n",
       [](MemoryFileSystem* fs) { fs->FailReadsFrom("/c/ra/RA2.LOG", 30); },
       "Can't run!  Can't read node 2's log C:\\RA\\RA2.LOG: Input/output error\n"
       "    /c/ra/RA2.LOG: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    // An "x" stands for the log above and other text is written as it is. With "" no file is made,
    // which leaves the name free for the link to itself.
    if (c.node1[0]) b.host.AddFile("/c/ra/RA1.LOG", c.node1[0] == 'x' ? log : c.node1);
    b.host.AddFile("/c/ra/RA2.LOG", log);
    c.fault(&b.host);
    b.plan = PlanThroughConfig(2);
    EXPECT_TRUE(ProbeLogStyle(b.platform, &b.plan));
    EXPECT_EQ(b.console.output_, c.message);
    // A failed probe must leave the other node's log as it was, since the run stops before
    // anything is trimmed.
    EXPECT_EQ(b.host.Contents("/c/ra/RA2.LOG"), log);
  }
  // On a drive that is not mapped, the hint follows.
  Board b;
  // The path has no host counterpart here, so the indented detail line is absent from the output
  // and the hint goes to standard error instead.
  b.plan = PlanThroughConfig(1, "D:\\RA\\RA*N.LOG");
  EXPECT_TRUE(ProbeLogStyle(b.platform, &b.plan));
  EXPECT_EQ(b.console.output_,
            "Can't run!  Can't read node 1's log D:\\RA\\RA1.LOG: drive D: is not mapped\n");
  EXPECT_EQ(b.console.errors_,
            std::vector<std::string>{
                "Drive D: is not mapped: set LOGTALY_DRIVE_D to its host directory."});
}

TEST(ProbeLogStyle, ALogWithoutALineLeavesTheStyleToTheNextNode) {
  const char* compact = "---------- Tue 02 Jan 96\r\n";
  const char* expanded = "> 02-Jan-96 LOGTALY line\r\n";
  const std::string blanks = "\r\n   \r\n\r\n";
  std::string late_separator;
  for (int n = 0; n < 300; ++n) late_separator += "  \r\n";
  late_separator += compact;
  struct Case {
    const char* what;
    std::vector<const char*> logs;  // nullptr: missing; "DIR": a directory
    LogStyle style;
  };
  // The results depend on order: the probe stops at the first log that holds a line, so in "",
  // expanded, compact the third log has no say. Logs that are empty, blank, missing or directories
  // are passed over without a message.
  const Case cases[] = {
      {"node 1 empty", {"", compact}, LogStyle::kCompact},
      {"node 1 blank lines only", {blanks.c_str(), compact}, LogStyle::kCompact},
      {"node 1 missing", {nullptr, compact}, LogStyle::kCompact},
      {"node 1 a directory", {"DIR", compact}, LogStyle::kCompact},
      {"the first log with a line decides", {"", expanded, compact}, LogStyle::kExpanded},
      {"three empty, then Compact", {"", blanks.c_str(), "", compact}, LogStyle::kCompact},
      {"every log empty", {"", blanks.c_str()}, LogStyle::kExpanded},
      {"blank lines don't use up the 200", {late_separator.c_str(), expanded}, LogStyle::kCompact},
      {"the nodes past the count are not read", {"", ""}, LogStyle::kExpanded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    for (size_t k = 1; k <= c.logs.size(); ++k) {
      const std::string path = "/c/ra/RA" + std::to_string(k) + ".LOG";
      // The null test comes before the comparison with "DIR", because a std::string can't be built
      // from a null pointer.
      if (!c.logs[k - 1]) continue;
      if (std::string(c.logs[k - 1]) == "DIR") {
        b.host.AddDirectory(path);
      } else {
        b.host.AddFile(path, c.logs[k - 1]);
      }
    }
    // A probe that went past node_count as far as this log would find Compact style, which the
    // cases with only empty logs would show.
    b.host.AddFile("/c/ra/RA9.LOG", compact);  // past the count
    std::vector<std::string> files = b.host.AllFiles();
    b.plan = PlanThroughConfig(static_cast<int>(c.logs.size()));
    // Starting from Compact makes the Expanded results meaningful: they can come only from
    // ProbeLogStyle setting the style anew.
    b.plan.style = LogStyle::kCompact;
    EXPECT_FALSE(ProbeLogStyle(b.platform, &b.plan));
    EXPECT_EQ(b.plan.style, c.style);
    EXPECT_EQ(b.console.output_, "");
    EXPECT_EQ(b.host.AllFiles(), files);
  }
}

}  // namespace
