// Whole runs of LOGTALY that keep a daily history: the first run's fill-in, the nights
// after, and a history that can't be read.
#include "logtaly/history_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logtaly/run_driver.h"
#include "testing/test_board.h"

namespace {

const char kConfig[] =
    "BBS_TYPE=TBBS\r\nLAST_NODE=2\r\nNUMBER_OF_DAYS=3\r\nOVERWRITE=TRUE\r\n"
    "OUTPUT_NAME=ACT\r\nGRAPH_FILE=GRAPH\r\nLOGTALY_LOG_MODE=NONE\r\nPROGRESS_DISPLAY=NONE\r\n"
    "HISTORY_FILE=HIST\r\nHISTORY_REPORT=MONTHS\r\nGAME_FILE_15=G15\r\nGAME_FILE_7=G7\r\n"
    "[TYPE_15_GAMES]\r\n34=Dragon, \"the\" Hollow\r\n";

std::string Errors(const FakeConsole& console) {
  std::string text;
  for (const std::string& line : console.errors_) text += line + "\n";
  return text;
}

std::string Date(const char* date) { return std::string("----------  Sat ") + date + "\r\n"; }
std::string At(const char* time, const std::string& text) {
  return std::string("+ ") + time + "  " + text + "\r\n";
}
// A call of `minutes` (less than an hour) from `time`, with a download of `bytes`.
std::string Call(const char* time, const char* name, int minutes, int bytes) {
  std::string off(time);
  off[3] = static_cast<char>('0' + minutes / 10);
  off[4] = static_cast<char>('0' + minutes % 10);
  return At(time, std::string(name) + " on-line at 2400") + At(time, "Download [Zmodem] F.ZIP") +
         At(time, "F.ZIP (" + std::to_string(bytes) + " bytes, 2000 cps)") +
         At(off.c_str(), std::string(name) + " off-line");
}

struct Board : FakeBoard {
  Board() {
    env.Set("PATH", "/bin");
    StartIn("/board");
    host.AddFile("/board/LOGTALY.CFG", kConfig);
    clock.now = {2026, 12, 22, 22, 0, 0};
  }
  int Run() { return RunLogtaly(platform); }
  // The same board on another run (a process of its own, so the run lock is free).
  void CarryTo(Board* next) const {
    for (const std::string& path : host.AllFiles()) next->host.AddFile(path, host.Contents(path));
  }
  void Append(const std::string& path, const std::string& text) {
    host.AddFile(path, host.Contents(path) + text);
  }
};

const char kHeader[] = "date,node,calls,minutes,downloads,bytes,chat_requests\r\n";

TEST(HistoryRuns, FirstRunFillsInThenEachNightAddsItsDays) {
  Board b;
  // 15 Dec lies before the three days' window (20 to 22 Dec): trimmed away, but the first
  // run puts it in the history. The 21 Dec call past midnight belongs to 21 Dec; 22 Dec
  // is today, not counted before 23:00.
  b.host.AddFile("/board/RA1.LOG", Date("15 Dec 26") + Call("10:00:00", "Old One", 20, 1000) +
                                       At("10:30:00", "Old One on-line at 2400") +
                                       At("10:31:00", "Quitting to DOS, errorlevel 34") +
                                       At("10:41:00", "Old One back on-line") +
                                       At("10:45:00", "Old One off-line") + Date("21 Dec 26") +
                                       At("23:50:00", "Night Owl on-line at 2400") +
                                       At("23:51:00", "Reason for chat : a game") +
                                       Date("22 Dec 26") + At("00:10:00", "Night Owl off-line") +
                                       Date("22 Dec 26") + Call("09:00:00", "Today", 5, 7));
  b.host.AddFile("/board/ra2.log", Date("20 Dec 26") + Call("08:00:00", "Early", 30, 5000000));
  EXPECT_EQ(b.Run(), 0) << Errors(b.console);
  const std::string first = std::string(kHeader) +
                            "2026-12-15,1,2,35,1,1000,0\r\n"
                            "2026-12-20,2,1,30,1,5000000,0\r\n"
                            "2026-12-21,1,1,20,0,0,1\r\n";
  EXPECT_EQ(b.host.Contents("/board/HIST.CSV"), first);
  EXPECT_EQ(b.host.Contents("/board/HIST.DOR"),
            "date,type,key,name,uses,minutes\r\n"
            "2026-12-15,15,34,\"Dragon, \"\"the\"\" Hollow\",1,10\r\n");
  EXPECT_EQ(b.host.Contents("/board/RA1.LOG").find("15 Dec"), std::string::npos);
  EXPECT_NE(b.host.Contents("/board/MONTHS.ASC").find("since 12-15-2026"), std::string::npos);

  // Again the same night: nothing changes, though 15 Dec has left the logs.
  Board again;
  b.CarryTo(&again);
  const std::string log1 = b.host.Contents("/board/RA1.LOG");
  EXPECT_EQ(again.Run(), 0) << Errors(again.console);
  EXPECT_EQ(again.host.Contents("/board/HIST.CSV"), first);
  EXPECT_EQ(again.host.Contents("/board/HIST.DOR"), b.host.Contents("/board/HIST.DOR"));
  EXPECT_EQ(again.host.Contents("/board/RA1.LOG"), log1);

  // A wider window the same night covers 15 Dec, which the logs no longer hold: its rows
  // stay.
  Board wider;
  again.CarryTo(&wider);
  std::string config = kConfig;
  config.replace(config.find("NUMBER_OF_DAYS=3"), 16, "NUMBER_OF_DAYS=30");
  wider.host.AddFile("/board/LOGTALY.CFG", config);
  EXPECT_EQ(wider.Run(), 0) << Errors(wider.console);
  EXPECT_EQ(wider.host.Contents("/board/HIST.CSV"), first);
  EXPECT_EQ(wider.host.Contents("/board/HIST.DOR"), b.host.Contents("/board/HIST.DOR"));

  // The next night 22 Dec is complete: its row comes, and the rest stay.
  Board next;
  again.CarryTo(&next);
  next.clock.now = {2026, 12, 23, 22, 0, 0};
  next.Append("/board/ra2.log", Date("23 Dec 26") + Call("07:00:00", "Next", 9, 10));
  EXPECT_EQ(next.Run(), 0) << Errors(next.console);
  EXPECT_EQ(next.host.Contents("/board/HIST.CSV"), first + "2026-12-22,1,1,5,1,7,0\r\n");
}

TEST(HistoryRuns, TheFirstRunReadsTheLogsNoMoreThanAnyRun) {
  // The days before the window are counted as the pass reads them, not by a second
  // reading: the first run reads each log's bytes as often as a run with no history.
  const std::string log1 = Date("15 Dec 26") + Call("10:00:00", "Old One", 20, 1000) +
                           Date("21 Dec 26") + Call("11:00:00", "New One", 5, 7);
  const std::string log2 = Date("14 Dec 26") + Call("08:00:00", "Early", 30, 500);
  Board first, plain;
  std::string config = kConfig;
  config.erase(config.find("HISTORY_FILE"), std::string("HISTORY_FILE=HIST\r\n").size());
  config.erase(config.find("HISTORY_REPORT"), std::string("HISTORY_REPORT=MONTHS\r\n").size());
  plain.host.AddFile("/board/LOGTALY.CFG", config);
  for (Board* b : {&first, &plain}) {
    b->host.AddFile("/board/RA1.LOG", log1);
    b->host.AddFile("/board/ra2.log", log2);
    EXPECT_EQ(b->Run(), 0) << Errors(b->console);
  }
  EXPECT_EQ(first.host.Contents("/board/HIST.CSV"), std::string(kHeader) +
                                                        "2026-12-14,2,1,30,1,500,0\r\n"
                                                        "2026-12-15,1,1,20,1,1000,0\r\n"
                                                        "2026-12-21,1,1,5,1,7,0\r\n");
  EXPECT_FALSE(plain.host.Exists("/board/HIST.CSV"));
  for (const char* log : {"/board/RA1.LOG", "/board/ra2.log"}) {
    SCOPED_TRACE(log);
    EXPECT_GE(plain.host.BytesReadOf(log), 1u);
    EXPECT_EQ(first.host.BytesReadOf(log), plain.host.BytesReadOf(log));
  }
}

TEST(HistoryRuns, AHistoryThatCantBeReadIsLeftAsItIs) {
  const std::string bad[] = {
      "date,node,calls\r\n",                                    // another header
      std::string(kHeader) + "2026-12-15,1,2,35,1,1000\r\n",    // a column short
      std::string(kHeader) + "2026-02-30,1,2,35,1,1000,0\r\n",  // no such day
      std::string(kHeader) + "2026-12-15,1,-2,35,1,1000,0\r\n",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    Board b;
    b.host.AddFile("/board/RA1.LOG", Date("21 Dec 26") + Call("10:00:00", "A", 5, 1));
    b.host.AddFile("/board/HIST.CSV", text);
    EXPECT_EQ(b.Run(), 2);
    EXPECT_EQ(b.host.Contents("/board/HIST.CSV"), text);
    EXPECT_FALSE(b.host.Exists("/board/HIST.DOR"));
    ASSERT_FALSE(b.console.errors_.empty());
    EXPECT_EQ(b.console.errors_[0].rfind("LOGTALY: can't read HIST.CSV: ", 0), 0u)
        << b.console.errors_[0];
  }
}

// A log that can't be read leaves its node's rows, and the door rows (sums of all
// nodes), as they were; the node read whole gets its own.
TEST(HistoryRuns, ANodeNotReadWholeKeepsItsRows) {
  Board b;
  b.host.AddFile("/board/RA1.LOG", Date("21 Dec 26") + Call("10:00:00", "A", 5, 1));
  b.host.AddFile("/board/ra2.log", Date("21 Dec 26") + Call("11:00:00", "B", 6, 2));
  b.host.AddFile("/board/HIST.CSV", std::string(kHeader) +
                                        "2026-12-21,1,9,99,9,99,9\r\n"
                                        "2026-12-21,2,8,88,8,88,8\r\n");
  const std::string doors =
      "date,type,key,name,uses,minutes\r\n2026-12-21,15,34,Dragon Hollow,3,30\r\n";
  b.host.AddFile("/board/HIST.DOR", doors);
  b.host.FailReadsOf("/board/ra2.log");
  EXPECT_EQ(b.Run(), 2);
  EXPECT_EQ(b.host.Contents("/board/HIST.CSV"), std::string(kHeader) +
                                                    "2026-12-21,1,1,5,1,1,0\r\n"
                                                    "2026-12-21,2,8,88,8,88,8\r\n");
  EXPECT_EQ(b.host.Contents("/board/HIST.DOR"), doors);
}

TEST(HistoryRuns, ACheckShowsTheHistoryFilesAndWritesNothing) {
  Board b;
  b.host.AddFile("/board/RA1.LOG", Date("21 Dec 26") + Call("10:00:00", "A", 5, 1));
  b.host.AddFile("/board/RA2.LOG", "");
  EXPECT_EQ(CheckLogtaly(b.platform), 0) << Errors(b.console);
  EXPECT_NE(b.console.output_.find("  \xFE History: HIST.CSV and HIST.DOR would be made, with "
                                   "every day the logs hold up to 12-21-2026.\n"),
            std::string::npos)
      << b.console.output_;
  EXPECT_NE(b.console.output_.find(
                "  \xFE Monthly report: MONTHS.ANS and MONTHS.ASC would be written.\n"),
            std::string::npos);
  EXPECT_FALSE(b.host.Exists("/board/HIST.CSV"));
  b.host.AddFile("/board/HIST.CSV", std::string(kHeader) + "2026-12-01,1,1,1,1,1,1\r\n");
  Board again;
  b.CarryTo(&again);
  EXPECT_EQ(CheckLogtaly(again.platform), 0);
  EXPECT_NE(again.console.output_.find("would be replaced, with the rows of 12-20-2026 to "
                                       "12-21-2026 counted again (1 rows now).\n"),
            std::string::npos)
      << again.console.output_;
}

TEST(HistoryRuns, WithoutTheSettingsNothingIsAdded) {
  Board b;
  b.host.AddFile("/board/LOGTALY.CFG",
                 "BBS_TYPE=TBBS\r\nLAST_NODE=1\r\nNUMBER_OF_DAYS=3\r\nOVERWRITE=TRUE\r\n"
                 "OUTPUT_NAME=ACT\r\nGRAPH_FILE=GRAPH\r\nLOGTALY_LOG_MODE=NONE\r\n"
                 "PROGRESS_DISPLAY=NONE\r\n");
  b.host.AddFile("/board/RA1.LOG", Date("21 Dec 26") + Call("10:00:00", "A", 5, 1));
  EXPECT_EQ(b.Run(), 0);
  EXPECT_FALSE(b.host.Exists("/board/HIST.CSV"));
  EXPECT_FALSE(b.host.Exists("/board/HIST.DOR"));
}

}  // namespace
