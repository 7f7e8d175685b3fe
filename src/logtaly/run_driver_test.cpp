// Whole runs of LOGTALY on the fakes, and the settings summary.
#include "logtaly/run_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/test_board.h"

namespace {

// A configuration that passes the checks as it stands. Tests that need trimming replace the 15
// characters of OVERWRITE=FALSE in a copy, so that setting must keep its exact spelling and stay
// in the text once.
const char kComplete[] =
    "; made by hand\r\nBBS_TYPE=TBBS\r\nLAST_NODE=2\r\nNUMBER_OF_DAYS=7\r\nOVERWRITE=FALSE\r\n"
    "OUTPUT_NAME=ACT\r\nGRAPH_FILE=GRAPH\r\nLOGTALY_LOG_MODE=NONE\r\nPROGRESS_DISPLAY=BATON\r\n";

// One message for each missing setting, in the order the checks print them. The tests pick
// messages by index (1 is the number of days, 6 the progress display), so a new check must go in
// at its printed place and the indexes below must move with it. A row holds 80 bytes with its
// closing zero; a longer text doesn't compile.
const char kMessages[][80] = {
    "Can't run!  BBS_TYPE not specified.  Enter RA2 or TBBS on BBS_TYPE line.\n",
    "Can't run!  'Number_of_Days' not found in LOGTALY.CFG.\n",
    "Can't run!  'Overwrite' not found in LOGTALY.CFG\n",
    "Can't run!  'Output_Name' not found in LOGTALY.CFG\n",
    "Can't run!  Graph_File not found in LOGTALY.CFG\n",
    "Can't run!  'LOGTALY_Log_Mode' not found in LOGTALY.CFG\n",
    "Can't run!  'Progress_Display' not found in LOGTALY.CFG\n",
};

// The output expected when a configuration is read but gives no settings: a run doesn't stop at
// its first failed check, it prints every message in turn.
std::string AllMessages() {
  std::string text;
  for (const char* m : kMessages) text += m;
  return text;
}

// Printed for a missing and for a zero-byte configuration alike. It comes before the messages of
// the checks, which are made once the set-up program has been tried.
const char kNotFound[] =
    "LOGTALY.CFG not found.\n\nLoading LOGTSET.EXE to make your config file...\n";

// A fake machine with the current directory at /board and no files yet. Each test adds what it
// needs, calls Run or Check once, then looks at the console, the files and the launcher's count.
struct Board : FakeBoard {
  Board() {
    // The run log copies this variable out, so CompleteRun expects the line PATH=/bin.
    env.Set("PATH", "/bin");
    StartIn("/board");
    // The hour matters as well as the date: a run at 22:59 leaves today out of the counts, while
    // one at 23:59:50 counts it. With seven days the window is 12-16 to 12-22. Moving this clock
    // changes the expected summary, the web page and what trimming keeps.
    clock.now = {2026, 12, 22, 22, 59, 0};
  }
  // The smallest logs a TBBS board with two nodes can run on. Node 1 has a date line but no calls,
  // and node 2 is empty, which gives no warning.
  void AddLogs() {
    host.AddFile("/board/RA1.LOG", "---------- Tue 22 Dec 26, LOGTALY test\r\n");
    // Lower case on purpose: a run looks for RA2.LOG and has to find it whatever the case of its
    // name on the host.
    host.AddFile("/board/ra2.log", "");
  }
  int Run() { return RunLogtaly(platform); }
  int Check() { return CheckLogtaly(platform); }
  // Every file and its bytes: what "writes nothing" is checked against.
  std::map<std::string, std::string> Files() const {
    // Comparing two of these maps shows a file added, removed or changed, which a list of names
    // alone would not.
    std::map<std::string, std::string> files;
    for (const std::string& path : host.AllFiles()) files[path] = host.Contents(path);
    return files;
  }
};

// Leaves out the number of days and Overwrite, and expects both messages: the checks collect their
// failures before the run stops.
TEST(RunLogtaly, FailedChecksStopWithAnEmptyRunLog) {
  Board b;
  b.host.AddFile("/board/LOGTALY.CFG",
                 "BBS_TYPE=TBBS\r\nOUTPUT_NAME=A\r\nGRAPH_FILE=G\r\nLOGTALY_LOG_MODE=NONE\r\n"
                 "PROGRESS_DISPLAY=BAR\r\n");
  b.AddLogs();
  EXPECT_EQ(b.Run(), 1);
  EXPECT_EQ(b.console.output_, std::string(kMessages[1]) + kMessages[2]);
  EXPECT_EQ(b.launcher.runs, 0);
  // The run log is created before the checks are made but gets no text when they fail, so a
  // stopped run leaves a file of zero bytes.
  EXPECT_TRUE(b.host.Exists("/board/logtaly.log"));
  EXPECT_EQ(b.host.Contents("/board/logtaly.log"), "");
  // The names come in byte order, capitals before small letters, so logtaly.log stands between
  // RA1.LOG and ra2.log. The run log is the one file added.
  EXPECT_EQ(b.host.AllFiles(), (std::vector<std::string>{"/board/LOGTALY.CFG", "/board/RA1.LOG",
                                                         "/board/logtaly.log", "/board/ra2.log"}));
  EXPECT_TRUE(b.console.errors_.empty());
}

// A run without a usable configuration starts the set-up program once, waits for it, and then
// makes its checks on whatever file is there. The three blocks differ in what the checks find
// afterwards.
TEST(RunLogtaly, MissingOrEmptyConfigurationStartsTheSetUpProgram) {
  {
    // Missing, and the set-up program can't start: the file is not made here.
    Board b;
    EXPECT_EQ(b.Run(), 1);
    EXPECT_EQ(b.launcher.runs, 1);
    // The failed start doesn't end the run at once: the checks still go over the absent settings,
    // so all seven messages follow the notice.
    EXPECT_EQ(b.console.output_, kNotFound + AllMessages());
    EXPECT_EQ(b.console.errors_,
              std::vector<std::string>{"LOGTALY: can't start logtset: No such file or directory"});
    EXPECT_FALSE(b.host.Exists("/board/logtaly.cfg"));
    EXPECT_EQ(b.host.Contents("/board/logtaly.log"), "");
  }
  {
    // Zero bytes: the same; the set-up program is waited for and its file read.
    Board b;
    b.host.AddFile("/board/logtaly.cfg", "");
    // Plays the set-up program: it replaces the empty file with one setting and reports success.
    // The run has to read the file after this returns, or it would still complain about BBS_TYPE.
    b.launcher.run = [&b](std::string*) {
      b.host.AddFile("/board/logtaly.cfg", "BBS_TYPE=RA2\r\n");
      return true;
    };
    EXPECT_EQ(b.Run(), 1);
    EXPECT_EQ(b.launcher.runs, 1);
    std::string want = kNotFound;
    // Starts at 1 because the new file gives BBS_TYPE, so message 0 must be gone. Choosing RA2
    // brings one more check, the RA variable, which this board doesn't set.
    for (int i = 1; i < 7; ++i) want += kMessages[i];
    want += "Can't run!  Can't find RA environment variable.  Do SET RA=<ra_directory>!\n";
    EXPECT_EQ(b.console.output_, want);
    EXPECT_TRUE(b.console.errors_.empty());
  }
  {
    // Only comments: read as it is.
    Board b;
    // Not a zero-byte file, so the set-up program isn't started even though no setting is in it.
    b.host.AddFile("/board/logtaly.cfg", "; nothing yet\r\n");
    EXPECT_EQ(b.Run(), 1);
    EXPECT_EQ(b.launcher.runs, 0);
    EXPECT_EQ(b.console.output_, AllMessages());
  }
}

TEST(RunLogtaly, ConfigurationThatCantBeUsedStopsBeforeAnything) {
  // Not started, nothing written: a FIFO or device, a directory, a file over 1 MiB, one
  // that can't be read.
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem*)> make;
    // The first line of the warning. The second, with the host path, is built from it in the loop
    // below.
    const char* warning;
  };
  const Case cases[] = {
      {"a FIFO", [](MemoryFileSystem* h) { h->AddSpecial("/board/logtaly.cfg"); },
       "LOGTALY: can't read logtaly.cfg: not a regular file"},
      {"a directory", [](MemoryFileSystem* h) { h->AddDirectory("/board/logtaly.cfg"); },
       "LOGTALY: can't read logtaly.cfg: not a regular file"},
      {"1 MiB and a byte",
       [](MemoryFileSystem* h) {
         // 1 << 20 is 1,048,576 bytes, so this file is one byte over the limit. Made of
         // semicolons, it would read as a single comment line if the size were let through.
         h->AddFile("/board/logtaly.cfg", std::string((1 << 20) + 1, ';'));
       },
       "LOGTALY: can't read logtaly.cfg: too large (more than 1 MiB)"},
      // A file that fails to open or read is never an empty one.
      {"unreadable",
       [](MemoryFileSystem* h) {
         h->AddFile("/board/logtaly.cfg", "BBS_TYPE=RA2\r\n");
         h->MakeUnreadable("/board/logtaly.cfg");
       },
       "LOGTALY: can't read logtaly.cfg: Permission denied"},
      {"a failed read",
       [](MemoryFileSystem* h) {
         h->AddFile("/board/logtaly.cfg", "BBS_TYPE=RA2\r\n");
         // Unlike the case before, the file opens and then fails while being read. Taking that for
         // an empty file would start the set-up program over a configuration that exists.
         h->FailReadsOf("/board/logtaly.cfg");
       },
       "LOGTALY: can't read logtaly.cfg: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    c.make(&b.host);
    // Taken before the run, to show that not even the run log is created here. That differs from
    // failed checks, which leave an empty one.
    const std::vector<std::string> before = b.host.AllFiles();
    EXPECT_EQ(b.Run(), 1);
    EXPECT_EQ(b.launcher.runs, 0);
    // The warning, then the host path and the reason.
    const std::string warning = c.warning;
    // The reason is cut from the last colon on: from "can't read logtaly.cfg: Permission denied"
    // comes ": Permission denied", put after the host path. A reason that held a colon itself
    // would be cut too short.
    EXPECT_EQ(b.console.errors_,
              (std::vector<std::string>{
                  warning, "    /board/logtaly.cfg" + warning.substr(warning.rfind(':'))}));
    EXPECT_EQ(b.console.output_, "");
    EXPECT_EQ(b.host.AllFiles(), before);
  }
  // Exactly 1 MiB is read.
  Board b;
  // The limit itself is allowed: the file is read as one long comment, so the checks report every
  // setting as missing.
  b.host.AddFile("/board/logtaly.cfg", std::string(1 << 20, ';'));
  EXPECT_EQ(b.Run(), 1);
  EXPECT_EQ(b.console.output_, AllMessages());
}

TEST(RunLogtaly, CaseVariantsOfTheConfiguration) {
  // The exact name first, else the first variant in byte order; a warning names it.
  struct Case {
    std::vector<const char*> names;
    // The file that must be read. It is the one that gets contents below; the others are made
    // empty.
    const char* used;
    // Null when there is a single variant and so nothing to warn about.
    const char* warning;
  };
  // In the first case the exact name logtaly.cfg wins although LOGTALY.CFG sorts before it. In the
  // second there is no exact name, so byte order decides: capital O sorts before small o, which
  // puts LOGTALY.CFG ahead of LogTaly.cfg. The warning lists the names in that order, not in the
  // order they were added.
  const Case cases[] = {
      {{"LOGTALY.CFG", "logtaly.cfg"},
       "logtaly.cfg",
       "LOGTALY: several configuration files differ only in case (LOGTALY.CFG, logtaly.cfg); using "
       "logtaly.cfg"},
      {{"LogTaly.cfg", "LOGTALY.CFG", "logtaly.CFG"},
       "LOGTALY.CFG",
       "LOGTALY: several configuration files differ only in case (LOGTALY.CFG, LogTaly.cfg, "
       "logtaly.CFG); using LOGTALY.CFG"},
      {{"Logtaly.Cfg"}, "Logtaly.Cfg", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    Board b;
    for (const char* name : c.names)
      b.host.AddFile(std::string("/board/") + name,
                     name == std::string(c.used) ? "; only comments\r\n" : "");
    EXPECT_EQ(b.Run(), 1);
    // Shows which file was read: the unused variants have zero bytes, and reading one of those
    // would have started the set-up program.
    EXPECT_EQ(b.launcher.runs, 0);
    EXPECT_EQ(b.console.output_, AllMessages());
    EXPECT_EQ(b.console.errors_,
              c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  }
}

TEST(RunLogtaly, TyposAndSettingsInSectionsStopBeforeAnyLog) {
  // With trimming on, "3O" days or a setting read as a door would trim the logs by what
  // the sysop never meant: the run stops, status 1, and no log is touched.
  const std::string kTrimming =
      "BBS_TYPE=TBBS\r\nLAST_NODE=2\r\nOVERWRITE=TRUE\r\nOUTPUT_NAME=ACT\r\nGRAPH_FILE=GRAPH\r\n"
      "LOGTALY_LOG_MODE=NONE\r\nPROGRESS_DISPLAY=BATON\r\n";
  // Each configuration has one mistake and is otherwise complete, so the message must be the whole
  // output. The first ends its number with the letter O. The second has a valid Overwrite line
  // before the section and a second one inside it, which must stop the run and not be taken for a
  // door.
  struct Case {
    std::string cfg;
    const char* message;
  };
  const Case cases[] = {
      {kTrimming + "NUMBER_OF_DAYS=3O\r\n",
       "Can't run!  Number_of_Days=3O is not a whole number.\n"},
      {kTrimming + "NUMBER_OF_DAYS=30\r\n[Type_7_Games]\r\nDOOR.BAT=Door\r\nOverwrite=False\r\n",
       "Can't run!  Overwrite=False stands inside [Type_7_Games]: settings go before the "
       "sections, or after an empty line.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Board b;
    b.host.AddFile("/board/logtaly.cfg", c.cfg);
    b.AddLogs();
    // Kept to compare after the run, since Overwrite is on and a run that went past the checks
    // could rewrite this log.
    const std::string log1 = b.host.Contents("/board/RA1.LOG");
    EXPECT_EQ(b.Run(), 1);
    EXPECT_EQ(b.console.output_, c.message);
    EXPECT_EQ(b.host.Contents("/board/RA1.LOG"), log1);
    EXPECT_EQ(b.host.AllFiles(),
              (std::vector<std::string>{"/board/RA1.LOG", "/board/logtaly.cfg",
                                        "/board/logtaly.log", "/board/ra2.log"}));
  }
}

// The board has no configuration, yet neither the set-up program starts nor a run log appears. So
// the lock must be taken before anything is read or made; otherwise a second run could disturb the
// first one's files.
TEST(RunLogtaly, AnotherRunHoldsTheDirectory) {
  Board b;
  b.host.LockElsewhere("/board");
  EXPECT_EQ(b.Run(), 1);
  EXPECT_EQ(b.console.output_, "LOGTALY is already running in this directory.\n");
  EXPECT_EQ(b.launcher.runs, 0);
  EXPECT_TRUE(b.host.AllFiles().empty());
}

TEST(RunLogtaly, CompleteRun) {
  Board b;
  b.host.AddFile("/board/logtaly.cfg", kComplete);
  b.AddLogs();
  EXPECT_EQ(b.Run(), 0);
  EXPECT_TRUE(b.console.errors_.empty());
  // Compared as the start of the output, because more is printed after it. The space behind each
  // \xFE is part of the text and also ends the escape: without it, the letters B, C or D that
  // follow would be read as more hex digits.
  std::string summary =
      "\n"
      "LOGTALY v1.4 BBS Activity Reporter and Log Trimmer\n"
      "\n"
      "  \xFE BBS Type is TBBS, with 2 nodes.\n"
      "  \xFE Process last 7 days' activities, but don't trim log files.  \n"
      "  \xFE Don't count todays' activity.\n"
      "  \xFE Using Compact style log.\n"
      "  \xFE Report output to ACT.A??\n"
      "  \xFE Graph output to GRAPH.A?? using Portrait layout.\n"
      "  \xFE Logging mode is None\n";
  EXPECT_EQ(b.console.output_.substr(0, summary.size()), summary);
  // Logging mode NONE still writes the settings and the time taken; it shows as 2, a value the
  // label's own key doesn't list. The numbers have a space on both sides, and the time is 0
  // because the fake clock stands still.
  EXPECT_EQ(b.host.Contents("/board/logtaly.log"),
            "BBS Type=TBBS\r\n"
            "Number of days= 7 \r\n"
            "Last node= 2 \r\n"
            "Overwrite =  0  (1=Yes, 0=No)\r\n"
            "Log Style= 1  (1=Compact, 0=Expanded)\r\n"
            "Output name=ACT\r\n"
            "LOGTALY Logging Mode= 2  (1=Debug, 0=Summary)\r\n"
            "Output Graph to: GRAPH\r\n"
            "PATH=/bin\r\n"
            "It took 0 seconds to run the program.\r\n");
  // The report is written with its headings even though the logs hold no requests.
  EXPECT_EQ(b.host.Contents("/board/chatrqst.rpt"), "Name             Reason\r\n\r\n");
  EXPECT_TRUE(b.host.Exists("/board/ACT.ASC"));
  EXPECT_TRUE(b.host.Exists("/board/GRAPH.ANS"));
}

// The date style is found out before trimming starts, and it decides which lines are kept. A log
// that can't be read at that point therefore stops the run with status 1, where one that fails
// later is a warning.
TEST(RunLogtaly, ALogTheStyleProbeCantReadStopsBeforeAnyLogIsTouched) {
  for (bool open_fails : {true, false}) {
    SCOPED_TRACE(open_fails);
    Board b;
    std::string config = kComplete;
    // Trimming has to be on, or the logs would stay unchanged whatever the run did.
    config.replace(config.find("OVERWRITE=FALSE"), 15, "OVERWRITE=TRUE");
    b.host.AddFile("/board/logtaly.cfg", config);
    const std::string log = "---------- Tue 22 Dec 26, LOGTALY test\r\n";
    b.host.AddFile("/board/RA1.LOG", log);
    b.host.AddFile("/board/RA2.LOG", log);
    if (open_fails) {
      b.host.MakeUnreadable("/board/RA1.LOG");
    } else {
      // Here the log opens and its first read fails, so both ways to fail must lead to the same
      // stop, each with its own reason.
      b.host.FailReadsFrom("/board/RA1.LOG", 0);
    }
    EXPECT_EQ(b.Run(), 1);
    const std::string reason = open_fails ? "Permission denied" : "Input/output error";
    // This goes out as a failed check on the normal output, not as a warning, but has the same two
    // lines: the log's name as the sysop knows it, then its host path.
    EXPECT_EQ(b.console.output_, "Can't run!  Can't read node 1's log RA1.LOG: " + reason +
                                     "\n    /board/RA1.LOG: " + reason + "\n");
    EXPECT_EQ(b.host.Contents("/board/RA1.LOG"), log);
    // Node 2's log could be read without trouble, and still must not be trimmed once node 1's has
    // failed.
    EXPECT_EQ(b.host.Contents("/board/RA2.LOG"), log);
    EXPECT_EQ(b.host.AllFiles(),
              (std::vector<std::string>{"/board/RA1.LOG", "/board/RA2.LOG", "/board/logtaly.cfg",
                                        "/board/logtaly.log"}));
  }
}

TEST(RunLogtaly, AnEmptyNode1LogLeavesTheStyleToNode2) {
  Board b;
  std::string config = kComplete;
  config.replace(config.find("OVERWRITE=FALSE"), 15, "OVERWRITE=TRUE");
  b.host.AddFile("/board/logtaly.cfg", config);
  // A day of the window: kept by trimming in Compact style, dropped in Expanded style.
  const std::string log =
      "----------  Mon 21 Dec 26\r\n+ 10:00:00  A B on-line at\r\n+ 10:20:00  off-line\r\n";
  // A blank line, so the log has bytes but no date line to tell the style from. The search must go
  // on to node 2 and not settle on a default.
  b.host.AddFile("/board/RA1.LOG", "\r\n");
  b.host.AddFile("/board/RA2.LOG", log);
  EXPECT_EQ(b.Run(), 0);
  EXPECT_NE(b.console.output_.find("\n  \xFE Using Compact style log.\n"), std::string::npos);
  // The proof that Compact was used for the trimming too, not just shown: 21 December lies in the
  // window from 12-16 to 12-22, so nothing is cut.
  EXPECT_EQ(b.host.Contents("/board/RA2.LOG"), log);
}

TEST(RunLogtaly, ALogThatCantBeOpenedIsANodeLeftAsItWas) {
  // Counted through "*N": node 2's log exists but can't be opened; node 3's is read and
  // trimmed, node 2's left as it was.
  Board b;
  // Maps drive C: to /c on the host, which is how C:\RA leads to the files made under /c/RA.
  b.env.Set("LOGTALY_DRIVE_C", "/c");
  b.env.Set("RA", "C:\\RA");
  // The log names come from this RA configuration: *N stands for the node number, giving RA1.LOG,
  // RA2.LOG and so on. There is no LAST_NODE line, so the number of nodes comes from the logs
  // found.
  b.host.AddFile("/c/RA/CONFIG.RA", ConfigRaBytes("", "C:\\RA\\RA*N.LOG"));
  b.host.AddFile("/board/logtaly.cfg",
                 "BBS_TYPE=RA2\r\nNUMBER_OF_DAYS=7\r\nOVERWRITE=TRUE\r\nOUTPUT_NAME=ACT\r\n"
                 "GRAPH_FILE=GRAPH\r\nLOGTALY_LOG_MODE=NONE\r\nPROGRESS_DISPLAY=BATON\r\n");
  const std::string old_day = "----------  Mon 01 Dec 26\r\n+ 10:00:00  A B on-line at\r\n";
  const std::string new_day = "----------  Mon 21 Dec 26\r\n+ 10:00:00  A B on-line at\r\n";
  for (const char* name : {"RA1.LOG", "RA2.LOG", "RA3.LOG"})
    b.host.AddFile(std::string("/c/RA/") + name, old_day + new_day);
  b.host.MakeUnreadable("/c/RA/RA2.LOG");
  EXPECT_EQ(b.Run(), 2);
  // Three nodes means the log that can't be opened was counted as present. Taken for a missing
  // file, it could have ended the count before node 3.
  EXPECT_NE(b.console.output_.find("with 3 nodes."), std::string::npos);
  EXPECT_EQ(b.console.errors_,
            (std::vector<std::string>{"LOGTALY: can't read C:\\RA\\RA2.LOG: Permission denied",
                                      "    /c/RA/RA2.LOG: Permission denied"}));
  EXPECT_EQ(b.host.Contents("/c/RA/RA2.LOG"), old_day + new_day);
  // 1 December is before the window and is cut; 21 December is kept. So the failure at node 2
  // doesn't keep the nodes after it from being trimmed.
  EXPECT_EQ(b.host.Contents("/c/RA/RA3.LOG"), new_day);
}

TEST(RunLogtaly, ElapsedTimeAcrossMidnight) {
  Board b;
  b.host.AddFile("/board/logtaly.cfg", kComplete);
  b.AddLogs();
  // Ten seconds before midnight. This is also late enough in the day for today to be counted, as
  // the summary line below shows.
  b.clock.now = {2026, 12, 22, 23, 59, 50};
  // The clock passes midnight while the reports are written.
  b.clock.advance = [&b](LocalTime* t) {
    // The jump hangs on a file the run makes, not on how often the clock is read, so more clock
    // reads elsewhere don't upset it. From 23:59:50 to 00:00:20 is 10 + 20 = 30 seconds; taking
    // the times of day alone would give 20 - 86390, a negative time.
    if (b.host.Exists("/board/GRAPH.ASC")) *t = {2026, 12, 23, 0, 0, 20};
  };
  EXPECT_EQ(b.Run(), 0);
  EXPECT_NE(b.console.output_.find("\n  \xFE Count today's activity.\n"), std::string::npos);
  std::string log = b.host.Contents("/board/logtaly.log");
  std::string last = "It took 30 seconds to run the program.\r\n";
  // Stops the test if the log is too short: the subtraction below is unsigned and would wrap to a
  // position past the end, where substr throws.
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST(RunLogtaly, FilesThatCannotBeWrittenAreWarnings) {
  struct Case {
    const char* blocked;  // a directory where the file should be
    const char* warning;
  };
  const Case cases[] = {
      {"/board/chatrqst.rpt", "LOGTALY: can't write chatrqst.rpt: "},
      {"/board/logtaly.log", "LOGTALY: can't write logtaly.log: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    Board b;
    b.host.AddFile("/board/logtaly.cfg", kComplete);
    b.AddLogs();
    // A directory of the same name makes the file impossible to write on an otherwise healthy
    // disk, so the rest of the run can be seen to go on.
    b.host.AddDirectory(c.blocked);
    EXPECT_EQ(b.Run(), 2);
    // Two lines but one warning: the message, and the indented host path with the reason.
    ASSERT_EQ(b.console.errors_.size(), 2u);
    EXPECT_EQ(b.console.errors_[0].substr(0, std::string(c.warning).size()), c.warning);
    EXPECT_EQ(b.console.errors_[1], std::string("    ") + c.blocked + ": Is a directory");
    EXPECT_TRUE(b.host.Exists("/board/ACT.ASC"));  // the run went on
  }
  // A full disk: the run log's failed writes are one warning at the end.
  Board b;
  b.host.AddFile("/board/logtaly.cfg", kComplete);
  b.AddLogs();
  // Every write fails from the start, so the other files give warnings as well. That is why the
  // loop below searches for the run log's line and doesn't compare the whole list.
  b.host.FailWritesFrom(0);
  EXPECT_EQ(b.Run(), 2);
  bool named = false;
  for (const std::string& e : b.console.errors_) {
    if (e == "LOGTALY: can't write logtaly.log: No space left on device") named = true;
  }
  EXPECT_TRUE(named);
}

// The web page and the JSON document: written after the reports, listed by a check, and
// their own failure a warning like a report's (the document tells of the page's).
TEST(RunLogtaly, WebPageAndJsonDocument) {
  // The page is named with a DOS directory and no extension: the run adds .HTM and .JSN and turns
  // WEB\STATS into a path below /board.
  const std::string config = std::string(kComplete) +
                             "Html_File=WEB\\STATS\r\nJson_File=STATS\r\n"
                             "Board_Name=Nord BBS\r\n";
  Board check;
  check.host.AddFile("/board/logtaly.cfg", config);
  check.AddLogs();
  const std::map<std::string, std::string> before = check.Files();
  // Status 0 although there is no WEB directory yet. A check doesn't try to write, so it can't
  // know of the failure that the last board here meets.
  EXPECT_EQ(check.Check(), 0);
  EXPECT_EQ(check.Files(), before);
  EXPECT_NE(
      check.console.output_.find("  \xFE Logging mode is None\n"
                                 "  \xFE Web page output to WEB\\STATS.HTM, titled Nord BBS.\n"
                                 "  \xFE JSON output to STATS.JSN.\n"),
      std::string::npos);

  Board b;
  b.host.AddFile("/board/logtaly.cfg", config);
  b.AddLogs();
  // Takes the place of the log from AddLogs. It has one call on 20 December and two on 21
  // December, all inside the window, which gives the two day rows and three calls expected below.
  b.host.AddFile("/board/RA1.LOG",
                 "----------  Sun 20 Dec 26\r\n"
                 "+ 11:00:05  New Caller on-line at 2400 baud\r\n"
                 "+ 11:10:00  New Caller off-line\r\n"
                 "----------  Mon 21 Dec 26\r\n"
                 "+ 12:00:05  Late Caller on-line at 2400 baud\r\n"
                 "+ 12:30:00  Late Caller off-line\r\n"
                 "+ 13:00:05  Later Caller on-line at 2400 baud\r\n"
                 "+ 13:30:00  Later Caller off-line\r\n");
  // The run doesn't make the page's directory itself, so it has to exist for the page to be
  // written.
  b.host.AddDirectory("/board/WEB");
  EXPECT_EQ(b.Run(), 0);
  const std::string page = b.host.Contents("/board/WEB/STATS.HTM");
  EXPECT_NE(page.find("<title>Nord BBS: BBS activity</title>"), std::string::npos);
  EXPECT_NE(page.find("The 7 days from 12-16-2026 to 12-22-2026, today not counted. Made on "
                      "12-22-2026 at 22:59:00."),
            std::string::npos);
  EXPECT_NE(page.find("BBS Activity Table"), std::string::npos);
  EXPECT_NE(page.find("BBS USAGE GRAPH"), std::string::npos);
  const std::string json = b.host.Contents("/board/STATS.JSN");
  EXPECT_NE(json.find("\"first_day\": \"2026-12-16\",\n    \"last_day\": \"2026-12-22\""),
            std::string::npos);
  EXPECT_NE(json.find("\"warnings\": []"), std::string::npos);
  // The window's day rows, each day once and in order, hold every call of the totals.
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  // Parsing was told not to throw, so bad JSON comes back as a discarded value; using that in the
  // checks below would make no sense.
  ASSERT_FALSE(doc.is_discarded());
  ASSERT_FALSE(doc["days"].empty());
  int64_t day_calls = 0;
  std::string last_day;
  for (const auto& day : doc["days"]) {
    // Dates written year first compare as text in the order of time. Strictly greater therefore
    // shows both that the rows are in order and that no day comes twice.
    EXPECT_GT(day["day"].get<std::string>(), last_day);
    EXPECT_GE(day["day"].get<std::string>(), "2026-12-16");
    EXPECT_LE(day["day"].get<std::string>(), "2026-12-22");
    last_day = day["day"].get<std::string>();
    day_calls += day["calls"].get<int64_t>();
  }
  // Two rows for a window of seven days: the days without calls get none.
  EXPECT_EQ(doc["days"].size(), 2u);
  EXPECT_EQ(day_calls, 3);
  EXPECT_EQ(day_calls, doc["totals"]["calls"].get<int64_t>());

  // No directory for the page: one warning, the document still written and telling of it.
  Board blocked;
  blocked.host.AddFile("/board/logtaly.cfg", config);
  blocked.AddLogs();
  EXPECT_EQ(blocked.Run(), 2);
  ASSERT_FALSE(blocked.console.errors_.empty());
  // Searching backwards from position 0 can match only at the start, so this asks whether the line
  // begins with the text, whatever reason follows.
  EXPECT_EQ(blocked.console.errors_[0].rfind("LOGTALY: can't write WEB\\STATS.HTM: ", 0), 0u);
  // The document can tell of the page's failure because it is written after the page. JSON doubles
  // the backslash in the name, and the C++ literal doubles each of those again.
  EXPECT_NE(
      blocked.host.Contents("/board/STATS.JSN").find("\"LOGTALY: can't write WEB\\\\STATS.HTM: "),
      std::string::npos);
}

// The screen is cleared before the reports: on a terminal the run's warnings are shown
// again at its end, under a count; off one they are not repeated.
TEST(RunLogtaly, WarningsShownAgainAtTheEndOnATerminal) {
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "no terminal");
    Board b;
    b.console.terminal_ = terminal;
    b.host.AddFile("/board/logtaly.cfg", kComplete);
    b.AddLogs();
    // Two blocked files, one of them a report, so that the repeated part holds more than one
    // warning and the count can be told from the number of lines.
    b.host.AddDirectory("/board/chatrqst.rpt");
    b.host.AddDirectory("/board/ACT.ASC");
    EXPECT_EQ(b.Run(), 2);
    ASSERT_GE(b.console.errors_.size(), 2u);
    std::vector<std::string> given = b.console.errors_;
    // On a terminal, n lines are followed by the count and the same n lines again, 2n + 1 in all.
    // Two warnings make 4 lines, so 9 in total, and (9 - 1) / 2 = 4 gives back the first part.
    if (terminal) given.resize((given.size() - 1) / 2);  // the lines before the count
    std::vector<std::string> want = given;
    if (terminal) {
      // Each warning is repeated with its host path line, but counted once.
      want.push_back("LOGTALY: " + std::to_string(given.size() / 2) + " warnings:");
      want.insert(want.end(), given.begin(), given.end());
    }
    EXPECT_EQ(b.console.errors_, want);
    EXPECT_EQ(b.console.errors_[0].rfind("LOGTALY: can't write chatrqst.rpt: ", 0), 0u);
    EXPECT_EQ(b.console.errors_[1], "    /board/chatrqst.rpt: Is a directory");
  }
}

// Settings built by hand, without a configuration file, so the summary can be tested apart from
// the reading and checking. Only the fields the summary shows are filled in.
Settings SummarySettings() {
  Settings s;
  s.bbs_type = "RA2";
  s.number_of_days = 7;
  s.overwrite = true;
  s.output_name = "C:\\RA\\ACT";
  s.graph_file = "C:\\RA\\GRAPH";
  s.run_log_mode = RunLogMode::kDebug;
  s.game_file_15 = "DOORS15";
  // This flag, not the file name, decides whether the door lines appear: clearing it in Variants
  // removes both while the names stay set.
  s.game_file_15_given = true;
  s.game_file_7 = "DOORS7";
  // The summary prints just the number of entries, so they can stay empty.
  s.type15.resize(2);
  s.type7.resize(1);
  return s;
}

// Two nodes' logs, each with a call of a day before a 7-day window and one inside it.
const char kOldAndNew1[] =
    "----------  Tue 01 Dec 26\r\n"
    "+ 10:00:05  Old Caller on-line at 2400 baud\r\n"
    "+ 10:10:00  Old Caller off-line\r\n"
    "----------  Mon 21 Dec 26\r\n"
    "+ 11:00:05  New Caller on-line at 2400 baud\r\n"
    "+ 11:10:00  New Caller off-line\r\n";
// Neither caller goes off-line here, so both days end in an open call. The old day takes 72 bytes
// (27 for the date line, 45 for the call) and the day to keep 73, which makes the 145 and 73 that
// the check must show.
const char kOldAndNew2[] =
    "----------  Wed 02 Dec 26\r\n"
    "+ 09:00:05  Old Caller on-line at 2400 baud\r\n"
    "----------  Tue 22 Dec 26\r\n"
    "+ 12:00:05  Late Caller on-line at 2400 baud\r\n";

// A board whose run trims both logs, with a killed run's temporary copy beside node 1's.
void MakeTrimmingBoard(Board* b, bool overwrite) {
  std::string cfg = kComplete;
  if (overwrite) cfg.replace(cfg.find("OVERWRITE=FALSE"), 15, "OVERWRITE=TRUE");
  b->host.AddFile("/board/logtaly.cfg", cfg);
  b->host.AddFile("/board/RA1.LOG", kOldAndNew1);
  b->host.AddFile("/board/ra2.log", kOldAndNew2);
  // A run removes this leftover; a check has to leave it, though it sees the same directory.
  b->host.AddFile("/board/RA1-7-000001.TMP", "a killed run's copy");
}

// A check writes nothing, whatever a run would write, remove or replace (its run log,
// cdchk.zzz, chatrqst.rpt, the reports, the copies, a killed run's temporary), and the
// kept sizes it shows are those of the logs a run leaves.
TEST(CheckLogtaly, WritesNothingAndShowsWhatARunWouldKeep) {
  for (const bool overwrite : {true, false}) {
    SCOPED_TRACE(overwrite ? "Overwrite=TRUE" : "Overwrite=FALSE");
    Board b;
    MakeTrimmingBoard(&b, overwrite);
    const std::map<std::string, std::string> before = b.Files();
    EXPECT_EQ(b.Check(), 0);
    EXPECT_EQ(b.Files(), before);
    EXPECT_EQ(b.launcher.runs, 0);
    EXPECT_TRUE(b.console.errors_.empty());
    // With Overwrite off the logs stay whole and the trimmed text goes to a copy. The sizes are
    // the same either way and just the wording changes.
    const std::string keep = overwrite ? "trimming" : "its trimmed copy";
    // Node 1's log has two days of 105 bytes each, a date line of 27 and calls of 45 and 33, so
    // 105 of 210 remain. The window includes today, whose calls trimming keeps even though they
    // aren't counted.
    const std::string want =
        "  \xFE Node 1's log RA1.LOG is /board/RA1.LOG, 210 bytes.\n"
        "  \xFE Node 2's log RA2.LOG is /board/ra2.log, 145 bytes.\n"
        "  \xFE Date window: 12-16-2026 to 12-22-2026; today's calls are kept but not counted.\n"
        "  \xFE Node 1: Compact date lines; " +
        keep + " would keep 105 of its 210 bytes.\n  \xFE Node 2: Compact date lines; " + keep +
        " would keep 73 of its 145 bytes.\n"
        "Nothing was written: a run's warnings about the files it writes can't be known "
        "here.\n";
    const std::string& out = b.console.output_;
    ASSERT_GE(out.size(), want.size());
    EXPECT_EQ(out.substr(out.size() - want.size()), want);

    // A run (a new process: the check's directory lock is gone) keeps what it said.
    Board run;
    MakeTrimmingBoard(&run, overwrite);
    EXPECT_EQ(run.Run(), 0);
    // The sizes of the files a real run leaves must match the check's figures, so the two can't
    // drift apart unnoticed. With Overwrite on, the log itself is the result; otherwise it is the
    // .TMP copy, named in capitals even for ra2.log.
    EXPECT_EQ(run.host.Contents(overwrite ? "/board/RA1.LOG" : "/board/RA1.TMP").size(), 105u);
    EXPECT_EQ(run.host.Contents(overwrite ? "/board/ra2.log" : "/board/RA2.TMP").size(), 73u);
    EXPECT_FALSE(run.host.Exists("/board/RA1-7-000001.TMP"));
  }
}

// With an archive, a check names the archive files a run appends each log's old lines to,
// and writes none of them.
TEST(CheckLogtaly, ShowsTheArchiveFilesARunWouldWrite) {
  const auto make = [](Board* b) {
    MakeTrimmingBoard(b, true);
    // Adding a file under an existing name replaces it, so the old text is read back and the two
    // archive settings are put behind it.
    b->host.AddFile("/board/logtaly.cfg", b->host.Contents("/board/logtaly.cfg") +
                                              "Archive_Dir=ARC\r\nArchive_Compress=True\r\n");
  };
  Board b;
  make(&b);
  const std::map<std::string, std::string> before = b.Files();
  EXPECT_EQ(b.Check(), 0);
  EXPECT_EQ(b.Files(), before);
  const std::string& out = b.console.output_;
  // The directory is the year and month, December 2026, and .GZ comes from Archive_Compress. The
  // check shows the DOS name; the run below makes the same file under /board, along with the
  // directories it needs.
  EXPECT_NE(out.find("would keep 105 of its 210 bytes.\n"
                     "    What it would lose goes to the archive: ARC\\202612\\RA1.LOG.GZ.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    What it would lose goes to the archive: ARC\\202612\\RA2.LOG.GZ.\n"),
            std::string::npos);
  Board run;
  make(&run);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_TRUE(run.host.Exists("/board/ARC/202612/RA1.LOG.GZ"));
  EXPECT_TRUE(run.host.Exists("/board/ARC/202612/RA2.LOG.GZ"));
}

// A check ends as a run would (0, 1 or 2), with the run's warnings, and never starts the
// set-up program: without a configuration it only says a run would.
TEST(CheckLogtaly, EndsAsARunWouldAndStartsNothing) {
  // Each case sets up its own board and gives the status a run would end with. The files before
  // and after must match in every one, whatever the status.
  struct Case {
    const char* what;
    std::function<void(Board*)> make;
    int status;
    const char* output;   // the console's output ends so
    const char* warning;  // the only warning, or ""
  };
  const Case cases[] = {
      {"no configuration", [](Board*) {}, 1,
       "LOGTALY.CFG not found: a run would start LOGTSET to make it.\n", ""},
      {"an empty configuration", [](Board* b) { b->host.AddFile("/board/logtaly.cfg", ""); }, 1,
       "LOGTALY.CFG not found: a run would start LOGTSET to make it.\n", ""},
      {"failed checks",
       [](Board* b) {
         // Six settings are missing and the output has six messages; since its end is what gets
         // compared, the last message is enough here.
         b->host.AddFile("/board/logtaly.cfg", "BBS_TYPE=TBBS\r\n");
         b->AddLogs();
       },
       1, kMessages[6], ""},
      {"another run here", [](Board* b) { b->host.LockElsewhere("/board"); }, 1,
       "LOGTALY is already running in this directory.\n", ""},
      {"a read-only log",
       [](Board* b) {
         std::string cfg = kComplete;
         cfg.replace(cfg.find("OVERWRITE=FALSE"), 15, "OVERWRITE=TRUE");
         b->host.AddFile("/board/logtaly.cfg", cfg);
         b->host.AddFile("/board/RA1.LOG", kOldAndNew1);
         b->host.AddFile("/board/ra2.log", kOldAndNew2);
         // A log that can't be changed is a warning, not a stop: the status is 2, and the line for
         // node 2 says that nothing would be trimmed.
         b->host.MakeReadOnly("/board/ra2.log");
       },
       2, "  \xFE Node 2: Compact date lines; nothing would be trimmed.\n",
       "LOGTALY: RA2.LOG is read-only; left as it was"},
      {"a log that can't be read",
       [](Board* b) {
         MakeTrimmingBoard(b, false);
         // The date style can still be taken from node 1, so the failure at node 2 is a warning,
         // unlike a failed read while the style is being looked for.
         b->host.FailReadsOf("/board/ra2.log");
       },
       2, "  \xFE Node 2: not read.\n", "LOGTALY: can't read RA2.LOG: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    c.make(&b);
    const std::map<std::string, std::string> before = b.Files();
    EXPECT_EQ(b.Check(), c.status);
    EXPECT_EQ(b.Files(), before);
    EXPECT_EQ(b.launcher.runs, 0);
    const std::string& out = b.console.output_;
    const std::string want = c.output;
    const std::string tail =
        "Nothing was written: a run's warnings about the files it writes "
        "can't be known here.\n";
    // The closing notice comes only when the check got through the logs. With status 1 it stops
    // earlier, and its message is the last thing printed.
    const std::string end = c.status == 1 ? want : want + tail;
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    // Tests for an empty text by its first character. The warnings are compared as a whole list,
    // so an extra line would fail the case.
    if (*c.warning)
      EXPECT_EQ(b.console.errors_, std::vector<std::string>{c.warning});
    else
      EXPECT_TRUE(b.console.errors_.empty());
  }
}

// Shared by both consoles below, so the lines have no line ends: the plain text adds them, and the
// screen is compared row by row. The two blanks that end the trimming line are really printed.
const char kSummaryLines[][80] = {
    "",
    "LOGTALY v1.4 BBS Activity Reporter and Log Trimmer",
    "",
    "  \xFE BBS Type is RA2, with 3 nodes.",
    "  \xFE Process last 7 days' activities, and trim log files.  ",
    "  \xFE Don't count todays' activity.",
    "  \xFE Using Expanded style log.",
    "  \xFE Report output to C:\\RA\\ACT.A??",
    "  \xFE Graph output to C:\\RA\\GRAPH.A?? using Portrait layout.",
    "  \xFE Logging mode is Debug",
    "  \xFE Processing  2 Type 15's and printing results to DOORS15.A??",
    "  \xFE Processing  1 Type 7's and printing results to DOORS7.A??",
};

TEST(ShowSettingsSummary, PlainAndOnScreen) {
  NodePlan plan;
  plan.node_count = 3;
  std::string want;
  for (const char* line : kSummaryLines) want += std::string(line) + "\n";
  // Not a terminal: the summary goes out as plain lines of text. The second console is a screen,
  // where the same lines must land on rows 1 to 12.
  FakeConsole plain(false);
  ShowSettingsSummary(SummarySettings(), plan, false, &plain);
  EXPECT_EQ(plain.output_, want);

  FakeConsole screen(true);
  ShowSettingsSummary(SummarySettings(), plan, false, &screen);
  for (int row = 1; row <= 12; ++row) {
    SCOPED_TRACE(row);
    std::string line = kSummaryLines[row - 1];
    // A screen row has no trailing blanks, so they are cut from the expected line as well, which
    // matters for row 5. For an empty line the search gives npos, and npos + 1 wraps to 0, leaving
    // an empty text.
    EXPECT_EQ(screen.Row(row), line.substr(0, line.find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(screen.Row(13), "");
}

// Takes the other branch of each choice in the summary: landscape, no trimming, today counted,
// Compact style, and the two remaining logging modes.
TEST(ShowSettingsSummary, Variants) {
  NodePlan plan;
  plan.node_count = 12;
  plan.style = LogStyle::kCompact;
  Settings s = SummarySettings();
  s.bbs_type = "TBBS";
  // A fraction has to show as 7.5, while whole days show as 7 without a decimal point.
  s.number_of_days = 7.5;
  s.overwrite = false;
  s.orientation = GraphOrientation::kLandscape;
  s.run_log_mode = RunLogMode::kSummary;
  // The count is printed two columns wide, as in " 2" above. 100 doesn't fit and comes out in full
  // with a % before it.
  s.type15.resize(100);
  // An empty list still gets its line, with a count of 0, as long as the flag for the door files
  // is set.
  s.type7.clear();
  FakeConsole plain(false);
  ShowSettingsSummary(s, plan, true, &plain);
  EXPECT_EQ(plain.output_,
            "\n"
            "LOGTALY v1.4 BBS Activity Reporter and Log Trimmer\n"
            "\n"
            "  \xFE BBS Type is TBBS, with 12 nodes.\n"
            "  \xFE Process last 7.5 days' activities, but don't trim log files.  \n"
            "  \xFE Count today's activity.\n"
            "  \xFE Using Compact style log.\n"
            "  \xFE Report output to C:\\RA\\ACT.A??\n"
            "  \xFE Graph output to C:\\RA\\GRAPH.A?? using Landscape layout.\n"
            "  \xFE Logging mode is Summary\n"
            "  \xFE Processing %100 Type 15's and printing results to DOORS15.A??\n"
            "  \xFE Processing  0 Type 7's and printing results to DOORS7.A??\n");

  // Clearing the one flag drops the Type 7 line along with the Type 15 line, so the logging mode
  // becomes the last line of the summary.
  s.game_file_15_given = false;
  s.run_log_mode = RunLogMode::kNone;
  FakeConsole without(false);
  ShowSettingsSummary(s, plan, true, &without);
  std::string text = without.output_;
  std::string last = "\n  \xFE Logging mode is None\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_EQ(text.find("Processing"), std::string::npos);
}

}  // namespace
