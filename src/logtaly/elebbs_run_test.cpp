// Whole runs of LOGTALY on EleBBS boards: the node count of a shared log, its calls
// counted node by node, and the warning a Compact shared log gives.
#include <gtest/gtest.h>

#include <string>

#include "logtaly/run_driver.h"
#include "platform/dos_file_system.h"
#include "testing/faulty_file_system.h"
#include "testing/ra_files.h"
#include "testing/test_board.h"

namespace {

const char kEleBbsConfig[] =
    "BBS_TYPE=ELEBBS\r\nNUMBER_OF_DAYS=7\r\nOVERWRITE=TRUE\r\nOUTPUT_NAME=ACT\r\n"
    "GRAPH_FILE=GRAPH\r\nLOGTALY_LOG_MODE=SUMMARY\r\nPROGRESS_DISPLAY=NONE\r\n";

// An EleBBS board whose CONFIG.RA names one log, C:\ELE\ELEBBS.LOG, for every node.
struct EleBoard : FakeBoard {
  explicit EleBoard(const std::string& config = kEleBbsConfig) {
    env.Set("PATH", "/bin");
    env.Set("RA", "C:\\ELE");
    env.Set("LOGTALY_DRIVE_C", "/c");
    StartIn("/board");
    clock.now = {2026, 12, 22, 22, 59, 0};
    host.AddFile("/board/LOGTALY.CFG", config);
    host.AddFile("/c/ELE/CONFIG.RA", ConfigRaBytes("", "C:\\ELE\\ELEBBS.LOG"));
  }
};

TEST(EleBbsRun, ASharedExpandedLogCountsItsNodesByTheirTags) {
  const std::string log =
      "> 21-Dec 10:00:00 EL01 Ann on-line using telnet (10.0.0.1)\n"
      "> 21-Dec 10:05:00 EL03 Cy on-line at 33600 BPS\n"
      "> 21-Dec 10:06:00 EL01 Download [Zmodem]: C:\\FILES\\GONE.ZIP, 5600 CPS\n"
      "! 21-Dec 10:20:00 EL01 User off-line\n"
      "> 21-Dec 10:25:00 EL03 Lost carrier\n"
      "! 21-Dec 10:25:00 EL03 User off-line\n";
  EleBoard b;
  b.host.AddFile("/c/ELE/ELEBBS.LOG", log);
  EXPECT_EQ(RunLogtaly(b.platform), 0);
  EXPECT_NE(b.console.output_.find("BBS Type is ELEBBS, with 3 nodes."), std::string::npos);
  const std::string run_log = b.host.Contents("/board/logtaly.log");
  EXPECT_NE(run_log.find("Ann on node 1 from 10:00:00 to 10:20:00 for a total of 20 minutes.\r\n"
                         "Cy on node 3 from 10:05:00 to 10:25:00 for a total of 20 minutes.\r\n"),
            std::string::npos)
      << run_log;
  EXPECT_NE(run_log.find("1 download(s) had no size: the file was not found.\r\n"),
            std::string::npos);
  // Trimmed once, as one file: the line after the lost carrier stands outside any call.
  EXPECT_EQ(b.host.Contents("/c/ELE/ELEBBS.LOG"), log.substr(0, log.rfind("! 21-Dec 10:25")));
  EXPECT_TRUE(b.console.errors_.empty());
}

TEST(EleBbsRun, AHistorysFirstRunCountsTheSharedLogsEarlierDaysNodeByNode) {
  // 10 Dec lies before the week's window: the history has it by the nodes' tags, as the
  // window's days, not every call of the log on every node.
  const std::string log =
      "> 10-Dec 09:00:00 EL01 Ann on-line at 33600 BPS\n"
      "> 10-Dec 09:02:00 EL03 Cy on-line at 33600 BPS\n"
      "! 10-Dec 09:10:00 EL01 User off-line\n"
      "! 10-Dec 09:32:00 EL03 User off-line\n"
      "> 21-Dec 10:00:00 EL03 Cy on-line at 33600 BPS\n"
      "! 21-Dec 10:05:00 EL03 User off-line\n";
  EleBoard b(std::string(kEleBbsConfig) + "HISTORY_FILE=HIST\r\n");
  b.host.AddFile("/c/ELE/ELEBBS.LOG", log);
  EXPECT_EQ(RunLogtaly(b.platform), 0);
  EXPECT_EQ(b.host.Contents("/board/HIST.CSV"),
            "date,node,calls,minutes,downloads,bytes,chat_requests\r\n"
            "2026-12-10,1,1,10,0,0,0\r\n"
            "2026-12-10,3,1,30,0,0,0\r\n"
            "2026-12-21,3,1,5,0,0,0\r\n");
  EXPECT_TRUE(b.console.errors_.empty());
}

// The board, its run working through a file system that fails the calls it is told to.
struct FaultyEleBoard : EleBoard {
  FaultyFileSystem faulty{&host};
  DosFileSystem faulty_files{&faulty, &env};
  FaultyEleBoard() { platform.files = &faulty_files; }
};

// Whether a path is one of the temporaries a shared log's lines are sorted through.
bool IsSortingTemporary(const std::string& path) {
  return path.rfind("/c/ELE/RA1-", 0) == 0 && path.size() > 4 &&
         path.compare(path.size() - 4, 4, ".SHR") == 0;
}

// Every failing call on the temporaries: the log stays as it was, the warning names the
// temporary and the reason, and no temporary (nor the copy) stays behind.
TEST(EleBbsRun, AFailingTemporaryOfASharedLogLeavesItAsItWasWithAWarning) {
  const std::string log =
      "> 21-Dec 10:00:00 EL01 Ann on-line using telnet (10.0.0.1)\n"
      "> 21-Dec 10:05:00 EL02 Cy on-line at 33600 BPS\n"
      "! 21-Dec 10:20:00 EL01 User off-line\n"
      "> 21-Dec 10:25:00 EL02 Lost carrier\n"
      "! 21-Dec 10:25:00 EL02 User off-line\n";
  FaultyEleBoard clean;
  clean.host.AddFile("/c/ELE/ELEBBS.LOG", log);
  ASSERT_EQ(RunLogtaly(clean.platform), 0);
  ASSERT_NE(clean.host.Contents("/c/ELE/ELEBBS.LOG"), log);
  int failed_temporaries = 0;
  for (const Fault& fault : EveryFault(clean.faulty, "No space left on device")) {
    FaultyEleBoard b;
    b.host.AddFile("/c/ELE/ELEBBS.LOG", log);
    b.faulty.SetFault(fault);
    const int status = RunLogtaly(b.platform);
    const std::vector<std::string> failed = b.faulty.failed_paths();
    if (failed.empty() || !IsSortingTemporary(failed[0])) continue;
    ++failed_temporaries;
    SCOPED_TRACE(DescribeFault(fault) + " " + failed[0]);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(b.host.Contents("/c/ELE/ELEBBS.LOG"), log);
    bool warned = false;
    for (const std::string& line : b.console.errors_) {
      const bool names = line.find("can't read C:\\ELE\\ELEBBS.LOG node by node: /c/ELE/RA1-") !=
                         std::string::npos;
      const bool tells =
          line.find(": No space left on device; left as it was") != std::string::npos;
      warned = warned || (names && tells);
    }
    EXPECT_TRUE(warned);
    // A temporary that could not be removed stays, and is warned of.
    if (fault.kind == FaultKind::kRemove) continue;
    for (const std::string& path : b.host.AllFiles())
      EXPECT_FALSE(IsSortingTemporary(path) || path == "/c/ELE/RA1.TMP") << path;
  }
  EXPECT_GT(failed_temporaries, 0);
}

TEST(EleBbsRun, ACompactSharedLogOfSeveralNodesIsReadAsOnesWithAWarning) {
  std::string config = kEleBbsConfig;
  config += "LAST_NODE=2\r\n";
  EleBoard b(config);
  const std::string log =
      "\n----------  Mon 21 Dec 26, EleBBS/LNX v0.11.b1 line #1\n"
      "> 10:00:00  Ann on-line using telnet (10.0.0.1)\n"
      "! 10:20:00  User off-line\n";
  b.host.AddFile("/c/ELE/ELEBBS.LOG", log);
  EXPECT_EQ(RunLogtaly(b.platform), 2);
  ASSERT_FALSE(b.console.errors_.empty());
  EXPECT_EQ(b.console.errors_[0],
            "LOGTALY: 2 nodes share the log C:\\ELE\\ELEBBS.LOG in Compact style, whose lines "
            "name no node: their calls can't be told apart and are read as one node's");
  EXPECT_NE(b.host.Contents("/board/logtaly.log")
                .find("Ann on node 1 from 10:00:00 to 10:20:00 for a total of 20 minutes."),
            std::string::npos);
  EXPECT_EQ(b.host.Contents("/c/ELE/ELEBBS.LOG"), log.substr(1));
}

// EleBBS-Go with no log path in CONFIG.RA: its logs are elebbs<N>.log in the system
// directory, in its one layout.
TEST(EleBbsRun, EleBbsGoLogsByTheirDefaultNames) {
  std::string config = kEleBbsConfig;
  config.replace(config.find("ELEBBS"), 6, "ELEGO");
  EleBoard b(config);
  b.host.AddFile("/c/ELE/CONFIG.RA", ConfigRaBytes("", ""));
  const std::string node1 =
      "12-21-2026 10:00:00  >  Gus on-line using ssh (10.0.0.3)\r\n"
      "12-21-2026 10:20:00  -  Gus logged off\r\n";
  const std::string node2 =
      "12-21-2026 11:00:00  >  Local Sysop on-line\r\n"
      "12-21-2026 11:10:00  >  Inactivity timeout\r\n";
  b.host.AddFile("/c/ELE/elebbs1.log", node1);
  b.host.AddFile("/c/ELE/elebbs2.log", node2);
  EXPECT_EQ(RunLogtaly(b.platform), 0);
  EXPECT_NE(b.console.output_.find("BBS Type is ELEGO, with 2 nodes."), std::string::npos);
  EXPECT_NE(b.console.output_.find("Using EleBBS-Go style log."), std::string::npos);
  const std::string run_log = b.host.Contents("/board/logtaly.log");
  EXPECT_NE(run_log.find("Gus on node 1 from 10:00:00 to 10:20:00 for a total of 20 minutes.\r\n"
                         "Local Sysop on node 2 from 11:00:00 to 11:10:00 for a total of 10 "
                         "minutes.\r\n"),
            std::string::npos)
      << run_log;
  EXPECT_EQ(b.host.Contents("/c/ELE/elebbs1.log"), node1);
  EXPECT_EQ(b.host.Contents("/c/ELE/elebbs2.log"), node2);
}

}  // namespace
