// Tests of the whole set-up dialogue: the questions, LOGTALY.CFG, its backup and its mends.
#include "logtset/run_setup.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "common/number_reader.h"
#include "run/settings.h"
#include "testing/test_board.h"

namespace {

// The lines expected at the head of LOGTALY.CFG when the node count was asked. Tests put
// "Last_Node=" and the count straight after them, and leave out both when the log path holds the
// *N macro and no question is due.
const std::vector<std::string> kNodeLines = {
    "; Because you're not using '*N' in your log filename setup in CONFIG.RA,",
    "; the next line MUST be included for Logtally to run and your",
    "; log filenames must be RA1.LOG, RA2.LOG, RA3.LOG, etc, up to the",
    "; number specified on the next line.",
};

// The settings lines after the node count, with the given values of questions 2 to 10.
std::vector<std::string> SettingsLines(const std::vector<std::string>& v) {
  // v must hold at least nine values, from v[0] for the days to v[8] for the log mode. The text is
  // compared with the written file byte for byte, trailing blanks included, so a change of wording
  // in the program has to be made here too. BbsTypeFromTheLogPath replaces elements 1 and 2 of the
  // result by index, so a line added above them shifts what that test changes.
  return {
      "; The next line is the type of system Logtally is dealing with.",
      "; Currently, the only valid entry here is RA2.",
      "BBS_Type=RA2",
      "",
      "; The next line determines how many days' activities to process from your",
      "; log files.  For example, a 30 here makes Logtally process the last",
      "; 30 days of activity.  Also, if you enable the trimming option, all",
      "; but the last 30 days' activities would be deleted from the logs.",
      "Number_of_Days=" + v[0],
      "",
      "; To use the Trimming feature of Logtally, put True on the next line.",
      "; Otherwise, put False.",
      "Overwrite=" + v[1],
      "",
      "; Use the following line to specify how Logtally should show its",
      "; progress.  Valid entries are Baton, Bar, Percent, or None.",
      "Progress_Display=" + v[2],
      "",
      "; The next line tells Logtally where to send its report.  Include",
      "; the path and filename, but NOT the extension.",
      "Output_Name=" + v[3],
      "",
      "; The next line tells Logtall where to make its Usage Graph.  Include",
      "; the path and filename, but NOT the extension.",
      "Graph_File=" + v[4],
      "",
      "; (Optional) Use the next line to give the name of the Type 15 Door Game",
      "; usage output file.",
      "Game_File_15=" + v[5],
      "",
      "; (Optional) Use the next line to give the name of the Type 7 Door Game",
      "; usage output file.",
      "Game_File_7=" + v[6],
      "",
      "; The next line is the orientation for the Usage Graph.  Use Landscape",
      "; to print the graph horizontally and Portrait for a vertical graph.",
      "; Personally, I think the Portrait is much prettier, but it's limited to",
      "; something like 20 nodes.",
      "Graph_Orientation=" + v[7],
      "",
      "; The next line specifies Logtally's logging method.  Use DEBUG if ",
      "; if you're having problems with the program, SUMMARY for a smaller",
      "; (but very useful) log, or NONE to disable logging.",
      "LOGTALY_Log_Mode=" + v[8],
      "",
  };
}

// What nine empty answers give, in the order in which SettingsLines takes its values. Tests that
// change a few answers copy this list and overwrite its first elements, so the order matters as
// much as the values.
const std::vector<std::string> kDefaults = {"30",
                                            "True",
                                            "Baton",
                                            "TXTFILES\\LOGTALY",
                                            "TXTFILES\\BBSGRAPH",
                                            "TXTFILES\\BBS15S",
                                            "TXTFILES\\BBS7S",
                                            "PORTRAIT",
                                            "NONE"};

// The section name comes last, so a test can append door lines such as "5=X" directly behind it.
// With no doors, the empty line added by CfgLines follows the section name at once.
const std::vector<std::string> kType15Header = {
    "; Enter all the errorlevel and names of your door games.  Logtally",
    "; will process all of your Type 15 exits here and report on them in the",
    "; file specified by 'Game_File', above.  If you used LOGTSET to put",
    "; these entries here, edit the name of each to what you want printed",
    "; in the report.  Simply delete any line that has an exit you don't",
    "; want to track.",
    "; Note that the text *after* the equals sign can be anything you want.",
    "; It will print in the Games Activity Table as you enter it here, so be",
    "; descriptive.  For example, if LOGTSET put '34=LORD', change it to",
    "; '34=Legend of the Red Dragon' or something similar.",
    "[Type_15_Games]",
};

// The first list is taken by value and extended, so shared constants such as kNodeLines stay
// unchanged when they are passed in, and calls can be nested to join several parts in file order.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The file LOGTSET writes: the lines, then the empty line that ends its last section.
std::string CfgLines(const std::vector<std::string>& lines) { return CrLfLines(lines) + "\r\n"; }

// What a run that created LOGTALY.CFG.new asks of Ctrl-C, whatever its end.
// Ctrl-C removed the unfinished file (a temporary of this dialogue's own) from its creation
// until it was in place.
void ExpectCleanupArmedThenCleared(const std::vector<std::string>& calls) {
  // Exactly two calls are allowed, one to arm the removal and one to clear it. ASSERT leaves this
  // helper when the count differs, which keeps the indexing below within the vector; the calling
  // test itself goes on.
  ASSERT_EQ(calls.size(), 2u);
  // Searching backwards from position 0 can match at the start only, so this is a prefix test.
  // Capitals let it fit a configuration found under another spelling, such as LogTaly.Cfg.
  EXPECT_EQ(ToCapitals(calls[0]).rfind("REMOVE LOGTALY.CFG.", 0), 0u) << calls[0];
  // The length is tested first because size() - 4 is unsigned: for a shorter text it would wrap
  // round and substr would throw instead of the check failing.
  EXPECT_TRUE(calls[0].size() > 4 && calls[0].substr(calls[0].size() - 4) == ".new") << calls[0];
  EXPECT_EQ(calls[1], "clear");
}

// Nine empty answers, then the batch file (missing, confirmed) and no Type 7.
const std::vector<std::string> kAllDefaults = {"", "", "", "", "", "", "", "", "", "", "y", "n"};

}  // namespace

// The node count is asked unless CONFIG.RA yields a log path with *N in either case. Each row runs
// the whole dialogue and compares the complete file, so the node lines must appear with the
// question and be absent without it.
TEST(RunSetup, NodeQuestionOnlyWithoutMacro) {
  struct Case {
    const char* log_path;
    bool asked;
    // How many bytes of CONFIG.RA the board gets. 1491 is enough for the path to count; the last
    // row gives 1490, one byte less, and the same path is then ignored.
    size_t size = 1491;
  };
  const Case cases[] = {
      {"C:\\RA\\RA*N.LOG", false},
      {"C:\\RA\\RA*n.LOG", false},
      {"C:\\RA\\RA.LOG", true},
      {"", true},
      // Too short for the record: all zeros, though the path lies within the bytes read.
      {"C:\\RA\\RA*N.LOG", true, 1451},
      {"C:\\RA\\RA*N.LOG", true, 1490},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.log_path) + " in " + std::to_string(c.size) + " bytes");
    TestBoard board;
    board.host.AddFile("/c/RA/CONFIG.RA",
                       ConfigRaBytes("C:\\RA\\MENUS\\", c.log_path).substr(0, c.size));
    // The node count is the first question, so its answer has to be queued ahead of the nine
    // settings answers.
    if (c.asked) board.Type({"4"});
    board.Type(kAllDefaults);
    ASSERT_EQ(RunSetup(board.platform), 0);
    std::vector<std::string> want = SettingsLines(kDefaults);
    if (c.asked) want = Concat(Concat(kNodeLines, {"Last_Node=4"}), want);
    EXPECT_EQ(board.host.Contents("/run/LOGTALY.CFG"), CfgLines(Concat(want, kType15Header)));
    // Each queued answer must have been used. A question that was skipped would leave one over,
    // while an extra question would run out of input and already fail the status check above.
    EXPECT_EQ(board.keyboard.next, board.keyboard.lines.size());
    EXPECT_EQ(board.console.output_.find("How many nodes") != std::string::npos, c.asked);
  }
}

// A log path that names EleBBS's default log makes the board an EleBBS one; any other
// stays RA2.
TEST(RunSetup, BbsTypeFromTheLogPath) {
  // The rows cover capitals, small letters and a name cut in two: in C:\ELE\EBBS*N.LOG the letters
  // of ELEBBS stand in order, but a backslash parts them, so the type stays RA2.
  struct Case {
    const char* log_path;
    bool elebbs;
  };
  const Case cases[] = {
      {"C:\\ELEBBS\\ELEBBS*N.LOG", true},
      {"C:\\BBS\\LOGS\\elebbs.log", true},
      {"C:\\RA\\RA*N.LOG", false},
      {"C:\\ELE\\EBBS*N.LOG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_path);
    TestBoard board;
    board.host.AddFile("/c/RA/CONFIG.RA", ConfigRaBytes("C:\\RA\\MENUS\\", c.log_path));
    // Looking for the asterisk alone is enough here, since each path in the table that has one has
    // it as *N. Only elebbs.log lacks it and brings the node question.
    const bool asked = std::string(c.log_path).find('*') == std::string::npos;
    if (asked) board.Type({"1"});
    board.Type(kAllDefaults);
    ASSERT_EQ(RunSetup(board.platform), 0);
    std::vector<std::string> want = SettingsLines(kDefaults);
    // This must come before the node lines are put in front: they add five elements, and indexes 1
    // and 2 would then point into kNodeLines instead of at the BBS_Type comment and setting.
    if (c.elebbs) {
      want[1] = "; RA2 for an RA board, ELEBBS for an EleBBS one, which logs in its own words.";
      want[2] = "BBS_Type=ELEBBS";
    }
    if (asked) want = Concat(Concat(kNodeLines, {"Last_Node=1"}), want);
    EXPECT_EQ(board.host.Contents("/run/LOGTALY.CFG"), CfgLines(Concat(want, kType15Header)));
  }
}

// A missing CONFIG.RA is no error: the dialogue asks for the node count, ends with 0 and reports
// nothing on the error output.
TEST(RunSetup, AllDefaultsWithoutConfigRa) {
  TestBoard board;  // CONFIG.RA missing: the node count is asked; it has no default
  // The empty answer is refused because this question has no default, so the 2 answers its
  // repetition.
  board.Type({"", "2"});
  board.Type(kAllDefaults);
  ASSERT_EQ(RunSetup(board.platform), 0);
  EXPECT_EQ(board.host.Contents("/run/LOGTALY.CFG"),
            CfgLines(Concat(Concat(Concat(kNodeLines, {"Last_Node=2"}), SettingsLines(kDefaults)),
                            kType15Header)));
  ExpectCleanupArmedThenCleared(board.interrupts.calls);
  // The complete list of files shows two things at once: no temporary is left behind, and no
  // backup is made when there was no earlier configuration.
  EXPECT_EQ(board.host.AllFiles(), std::vector<std::string>{"/run/LOGTALY.CFG"});
  EXPECT_TRUE(board.console.errors_.empty());
  const std::string& out = board.console.output_;
  EXPECT_NE(out.find("I've just created LOGTALY.CFG.\n"
                     "You need to double-check it, and edit the Type 15 and Type 7 entries.\n"
                     "Right now they have only what was pulled from your BAT file and menus\n"),
            std::string::npos);
  // The default stands in brackets in the prompt, and the test's empty answer takes it, which
  // gives Overwrite=True in the file.
  EXPECT_NE(out.find("Do you want Logtally to trim down your log files [YES] ? \n\n"),
            std::string::npos);
  EXPECT_NE(out.find("Enter the method you want Logtally to use to show its progress.\n"
                     "Enter BATON, BAR, PERCENT, or NONE, or just hit\n"
                     "Enter to use default of [BATON] \n\n"),
            std::string::npos);
}

// Runs the dialogue with odd spellings and checks what reaches the file. Blanks around an answer
// and enclosing quotes go, names and the orientation are put in capitals, the progress method
// keeps its case ("bar" stays "bar"), and the trimming answer becomes True or False.
TEST(RunSetup, AnswersAreNormalised) {
  struct Case {
    std::vector<std::string> answers;
    // May be shorter than nine: the values given replace the first defaults, and the rest of
    // kDefaults stands.
    std::vector<std::string> values;
  };
  // Each row answers the nine settings questions. The second holds ten answers, since its unquoted
  // C:\RPT\A,B is refused for the comma and the quoted form answers the same question again. In
  // the trimming rows "0" counts as no, like a leading N, and the quoted "  n" shows that blanks
  // inside the quotes are skipped too.
  const Case cases[] = {
      {{"  45  ", "y", "bar", "c:\\rpt\\daily", "g", "a", "b", "landscape", "debug"},
       {"45", "True", "bar", "C:\\RPT\\DAILY", "G", "A", "B", "LANDSCAPE", "DEBUG"}},
      // The refused comma answer is asked again and answered in quotes.
      {{"\"12\"", "YES", "", "C:\\RPT\\A,B", "\"C:\\RPT\\A,B\"", "", "", "", "", ""},
       {"12", "True", "Baton", "C:\\RPT\\A,B", "TXTFILES\\BBSGRAPH", "TXTFILES\\BBS15S",
        "TXTFILES\\BBS7S", "PORTRAIT", "NONE"}},
      {{"", "yes please", "", "", "", "", "", "", ""}, {"30", "True"}},
      // An answer whose first character other than a blank or a tab is N is no.
      {{"", "no way", "", "", "", "", "", "", ""}, {"30", "False"}},
      {{"", "nay", "", "", "", "", "", "", ""}, {"30", "False"}},
      {{"", "not yet", "", "", "", "", "", "", ""}, {"30", "False"}},
      {{"", "\"  n\"", "", "", "", "", "", "", ""}, {"30", "False"}},
      {{"", "N", "", "", "", "", "", "", ""}, {"30", "False"}},
      {{"", "0", "", "", "", "", "", "", ""}, {"30", "False"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[0] + " " + c.answers[1]);
    TestBoard board;
    board.SetConfigRa("C:\\RA\\RA*N.LOG");
    board.Type(c.answers);
    board.Type({"", "y", "n"});  // the batch file (missing), confirmed, no Type 7
    std::vector<std::string> values = kDefaults;
    // Overlays the row on the defaults. For {"30", "False"} only the days and the trimming value
    // are set, and the other seven keep their default.
    for (size_t i = 0; i < c.values.size(); ++i) values[i] = c.values[i];
    ASSERT_EQ(RunSetup(board.platform), 0);
    EXPECT_EQ(board.host.Contents("/run/LOGTALY.CFG"),
              CfgLines(Concat(SettingsLines(values), kType15Header)));
  }
}

// Each row queues its refused answers, then one accepted answer, then defaults for the rest. The
// written line shows which answer was taken, and the number of refusal messages shows that each
// bad answer was refused once.
TEST(RunSetup, NumberAnswersTakeWholeNumbersOnly) {
  // The node count from 1 to 255 (no default), the days from 1 to 9999 (Enter: 30), in
  // digits only: anything else is refused with one line, and the question comes again.
  struct Case {
    // Chooses which number is tested. When true, the board gets no CONFIG.RA, so the node count is
    // asked first; when false, a path with *N removes that question and the days come first.
    bool node_question;
    std::vector<std::string> refused;
    const char* accepted;
    const char* written;
  };
  // The rows sit on both sides of the limits: 0 and 10000 are refused and 9999 taken for the days,
  // 0 and 256 refused and 255 taken for the nodes. Blanks around a number are dropped but a tab is
  // not, so "3\t" is refused. "00000" is zero and refused, and a number of 23 digits is refused
  // rather than wrapped into the range.
  const Case cases[] = {
      {false,
       {"3o", "30X", "0", "10000", "-5", "1.5", "1e3", "&H10", "7 days", "3\t"},
       " 9999 ",
       "Number_of_Days=9999"},
      {false, {"00000"}, "", "Number_of_Days=30"},
      {false, {}, "\"1\"", "Number_of_Days=1"},
      {true, {"", "0", "256", "two", "4 nodes", "99999999999999999999999"}, "255", "Last_Node=255"},
      {true, {}, "  1", "Last_Node=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted);
    TestBoard board;
    if (!c.node_question) board.SetConfigRa("C:\\RA\\RA*N.LOG");
    board.Type(c.refused);
    board.Type({c.accepted});
    // The rest as defaults: the days' answer among them when the node count was asked.
    board.keyboard.lines.insert(board.keyboard.lines.end(),
                                kAllDefaults.begin() + (c.node_question ? 0 : 1),
                                kAllDefaults.end());
    ASSERT_EQ(RunSetup(board.platform), 0);
    EXPECT_EQ(board.keyboard.next, board.keyboard.lines.size());
    // The line ends on both sides make this match a whole line. Without the closing one,
    // Number_of_Days=1 would also be found in Number_of_Days=12.
    EXPECT_NE(
        board.host.Contents("/run/LOGTALY.CFG").find(std::string("\r\n") + c.written + "\r\n"),
        std::string::npos);
    const std::string& out = board.console.output_;
    const std::string refusal = "Please answer with a whole number.\n";
    size_t refusals = 0;
    // Counts the refusals by searching on from one character past the last hit; starting at the
    // hit itself would find it again for ever.
    for (size_t at = out.find(refusal); at != std::string::npos; at = out.find(refusal, at + 1))
      ++refusals;
    EXPECT_EQ(refusals, c.refused.size());
  }
  // The whole question again, its lead line too.
  TestBoard board;
  // A fresh board, so that the output holds this one refusal only. The expected text runs from the
  // end of the first prompt through the message into the start of the repeated question.
  board.SetConfigRa("C:\\RA\\RA*N.LOG");
  board.Type({"3o"});
  board.Type(kAllDefaults);
  ASSERT_EQ(RunSetup(board.platform), 0);
  EXPECT_NE(
      board.console.output_.find("or press enter to accept the default of [30] :\n"
                                 "Please answer with a whole number.\n"
                                 "Enter the number of days activity you want Logtally to process\n"
                                 "or press enter to accept the default of [30] :\n"),
      std::string::npos);
}

// An RA that is set but empty is treated like one that isn't set: both end with status 1 before
// anything is asked or written.
TEST(RunSetup, RaMissingTouchesNothing) {
  for (const char* value : std::vector<const char*>{"", nullptr}) {
    TestBoard board;
    // Clears the variables the board starts with, RA among them. The drive mapping is put back, so
    // that the missing RA is the one thing wrong.
    board.env.strings.clear();
    board.env.Set("LOGTALY_DRIVE_C", "/c");
    if (value) board.env.Set("RA", value);
    board.host.AddFile("/run/logtaly.cfg", "old");
    board.Type(kAllDefaults);
    EXPECT_EQ(RunSetup(board.platform), 1);
    EXPECT_EQ(board.console.bells_, 1);
    EXPECT_EQ(
        board.console.errors_,
        std::vector<std::string>{"Environment variable 'RA' not found.  I can't run without it."});
    EXPECT_EQ(board.host.AllFiles(), std::vector<std::string>{"/run/logtaly.cfg"});
    // No answer was read, so RA is checked before the dialogue starts.
    EXPECT_EQ(board.keyboard.next, 0u);
  }
}

// With RA on a drive that has no host directory, CONFIG.RA can't be reached. The dialogue names
// the missing variable once, asks the node count instead and still ends with 0.
TEST(RunSetup, RaOnAnUnmappedDriveIsNamed) {
  TestBoard board;
  board.env.Set("RA", "D:\\RA");
  board.Type({"2"});
  board.Type(kAllDefaults);
  EXPECT_EQ(RunSetup(board.platform), 0);
  EXPECT_EQ(board.console.errors_,
            std::vector<std::string>{
                "Drive D: is not mapped: set LOGTALY_DRIVE_D to its host directory."});
}

// Cuts the input short after each possible number of answers, from none to all but the last.
// Wherever it ends, the status is 2 and the directory is as it was.
TEST(RunSetup, EndOfInputKeepsTheOldConfiguration) {
  std::vector<std::string> answers = {"2"};
  // The full list has 15 answers: the node count, nine defaults, then a batch file that is turned
  // down with "n", the default batch file with "y", and "y" for Type 7. Turning down the first
  // name brings the question again, so the loop also cuts the input inside that repetition.
  answers =
      Concat(answers, {"", "", "", "", "", "", "", "", "", "C:\\NONE.BAT", "n", "", "y", "y"});
  // n stops one short of the full list, so the input runs out in each run. With n = 0 the very
  // first question finds no answer; with n = 14 only the Type 7 answer is missing.
  for (size_t n = 0; n < answers.size(); ++n) {
    SCOPED_TRACE(n);
    // The backup too stays as it was: it is made only when the new file goes in.
    TestBoard board;
    board.host.AddFile("/run/LogTaly.Cfg", "old settings\r\n");
    board.host.AddFile("/run/logtaly.z$5", "earlier backup\r\n");
    board.host.AddFile("/c/bbs/bbs.bat", "IF ERRORLEVEL 5 GOTO X\r\n");
    board.keyboard.lines.assign(answers.begin(), answers.begin() + n);
    EXPECT_EQ(RunSetup(board.platform), 2);
    EXPECT_EQ(board.console.errors_, std::vector<std::string>{"Set-up ended: no more input."});
    EXPECT_EQ(board.host.Contents("/run/LogTaly.Cfg"), "old settings\r\n");
    EXPECT_EQ(board.host.Contents("/run/logtaly.z$5"), "earlier backup\r\n");
    // The temporary must be gone as well. The next check shows that there was one, even for n = 0,
    // because it is created before the first question.
    EXPECT_EQ(board.host.AllFiles(),
              (std::vector<std::string>{"/c/bbs/bbs.bat", "/run/LogTaly.Cfg", "/run/logtaly.z$5"}));
    ExpectCleanupArmedThenCleared(board.interrupts.calls);
  }
}

// The directory is tried before anything is asked, so a user doesn't answer a dozen questions for
// a file that can't be written.
TEST(RunSetup, CantCreateStopsBeforeTheQuestions) {
  TestBoard board;
  board.host.MakeReadOnlyDirectory("/run");
  board.Type(kAllDefaults);
  EXPECT_EQ(RunSetup(board.platform), 1);
  EXPECT_EQ(board.keyboard.next, 0u);
  EXPECT_EQ(board.console.errors_,
            (std::vector<std::string>{"Can't write LOGTALY.CFG: Permission denied",
                                      "    /run/LOGTALY.CFG: Permission denied"}));
  // Creation failed, so there is no temporary and nothing to arm for Ctrl-C. This is why
  // ExpectCleanupArmedThenCleared isn't used here.
  EXPECT_TRUE(board.interrupts.calls.empty());
}

// The disk is full from the first write on. The old file stays, the temporary is removed, its
// Ctrl-C removal is cleared, and success isn't announced.
TEST(RunSetup, FailedWriteKeepsTheOldConfiguration) {
  TestBoard board;
  board.host.AddFile("/run/logtaly.cfg", "");  // empty: no backup, so the first write is ours
  board.host.FailWritesFrom(0);
  board.Type({"2"});
  board.Type(kAllDefaults);
  EXPECT_EQ(RunSetup(board.platform), 1);
  // The first line uses the fixed name LOGTALY.CFG, the second the host path with the spelling
  // found in the directory, here logtaly.cfg.
  EXPECT_EQ(board.console.errors_,
            (std::vector<std::string>{"Can't write LOGTALY.CFG: No space left on device",
                                      "    /run/logtaly.cfg: No space left on device"}));
  EXPECT_EQ(board.console.output_.find("I've just created"), std::string::npos);
  EXPECT_EQ(board.host.AllFiles(), std::vector<std::string>{"/run/logtaly.cfg"});
  ExpectCleanupArmedThenCleared(board.interrupts.calls);
}

// Two runs on one board. The first meets an empty configuration and must leave the earlier backup
// alone; the second meets the first one's output and must replace that backup with it.
TEST(RunSetup, BackupIsAByteCopyOfANonEmptyConfiguration) {
  TestBoard board;
  board.SetConfigRa("C:\\RA\\RA*N.LOG");
  board.host.AddFile("/run/logtaly.z$5", "earlier backup");
  board.host.AddFile("/run/logtaly.cfg", "");
  board.Type(kAllDefaults);
  ASSERT_EQ(RunSetup(board.platform), 0);
  // An empty configuration is not backed up; the new one keeps the old one's name.
  EXPECT_EQ(board.host.Contents("/run/logtaly.z$5"), "earlier backup");
  const std::string first = board.host.Contents("/run/logtaly.cfg");
  EXPECT_EQ(first, CfgLines(Concat(SettingsLines(kDefaults), kType15Header)));
  // Writing under the fixed capital name would have left two configurations on a file system that
  // tells case apart.
  EXPECT_FALSE(board.host.Exists("/run/LOGTALY.CFG"));

  // A second run backs up what the first one wrote, byte for byte.
  board.keyboard.next = 0;
  // Seven days and no trimming make the second file differ from the first. With the same answers
  // both files would be equal, and the backup check couldn't tell the old content from the new.
  board.keyboard.lines = {"7", "n", "", "", "", "", "", "", "", "", "y", "n"};
  ASSERT_EQ(RunSetup(board.platform), 0);
  EXPECT_EQ(board.host.Contents("/run/logtaly.z$5"), first);
  EXPECT_NE(board.host.Contents("/run/logtaly.cfg"), first);
}

// One run without a failure counts the writes; then each row breaks one step of the backup and
// expects status 1 with both old files unchanged.
TEST(RunSetup, BackupThatCantBeMadeWholeKeepsTheOldConfiguration) {
  // The old file can't be opened or read, or its copy can't be written, synced or renamed
  // (the backup's writes, syncs and renames come after the new file's): the old file and
  // the earlier backup stay, no temporary is left, and the reason is given.
  struct Case {
    const char* what;
    // Sets up the failure on the board. The second argument is the number of writes in the run
    // without a failure, which only the "write" row uses.
    std::function<void(MemoryFileSystem*, int writes)> fail;
    const char* reason;
    bool reads_old;  // the failure is the old file's read, not the backup's write
  };
  // Failures are numbered from 0. Writes fail from writes - 1, the last one of the clean run,
  // which belongs to the backup. Syncs fail from 1, as sync 0 is the new file's. Renames fail from
  // 0 and the backup is the file named in the message, so the backup is put in place before the
  // new configuration is.
  const Case cases[] = {
      {"open", [](MemoryFileSystem* h, int) { h->MakeUnreadable("/run/logtaly.cfg"); },
       "Permission denied", true},
      {"read", [](MemoryFileSystem* h, int) { h->FailReadsOf("/run/logtaly.cfg"); },
       "Input/output error", true},
      {"write", [](MemoryFileSystem* h, int writes) { h->FailWritesFrom(writes - 1); },
       "No space left on device", false},
      {"sync", [](MemoryFileSystem* h, int) { h->FailSyncsFrom(1); }, "Input/output error", false},
      {"rename", [](MemoryFileSystem* h, int) { h->FailRenamesFrom(0); }, "Permission denied",
       false},
  };
  // Measured rather than fixed, so that the "write" row still hits the last write when the text of
  // the file changes. The clean run needs the same old file and the same answers as the rows for
  // its count to fit them.
  int clean_writes = 0;
  {
    TestBoard board;
    board.SetConfigRa("C:\\RA\\RA*N.LOG");
    board.host.AddFile("/run/logtaly.cfg", "old\r\n");
    board.Type(kAllDefaults);
    ASSERT_EQ(RunSetup(board.platform), 0);
    EXPECT_EQ(board.host.Contents("/run/logtaly.z$5"), "old\r\n");
    clean_writes = board.host.writes();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBoard board;
    board.SetConfigRa("C:\\RA\\RA*N.LOG");
    board.host.AddFile("/run/logtaly.cfg", "old\r\n");
    board.host.AddFile("/run/logtaly.z$5", "earlier backup");
    c.fail(&board.host, clean_writes);
    board.Type(kAllDefaults);
    EXPECT_EQ(RunSetup(board.platform), 1);
    // The reason is the old file's when it can't be read, else the backup's.
    const std::string file = c.reads_old ? "logtaly.cfg" : "logtaly.z$5";
    EXPECT_EQ(board.console.errors_,
              (std::vector<std::string>{std::string("LOGTSET: can't back up logtaly.cfg as "
                                                    "logtaly.z$5: ") +
                                            c.reason + "; logtaly.cfg was left as it was",
                                        "    /run/" + file + ": " + c.reason}));
    EXPECT_EQ(board.host.Contents("/run/logtaly.cfg"), "old\r\n");
    EXPECT_EQ(board.host.Contents("/run/logtaly.z$5"), "earlier backup");
    EXPECT_EQ(
        board.host.AllFiles(),
        (std::vector<std::string>{"/c/RA/CONFIG.RA", "/run/logtaly.cfg", "/run/logtaly.z$5"}));
    EXPECT_EQ(board.console.output_.find("I've just created"), std::string::npos);
  }
}

// Status 2 here doesn't mean that the input ended. The dialogue was completed, the new file is in
// place and the old one backed up, but something that should have been imported could not be read.
TEST(RunSetup, FileOfTheImportThatCantBeReadEndsWithTwoAfterWriting) {
  // The file is written with what could be read; the one that could not is named with its
  // reason (the batch file when counted and when imported), and named again after the
  // screen is cleared on a terminal. A CONFIG.RA that can't be read asks the node count.
  struct Case {
    const char* failing;
    const char* line;
    // How often the failure is reported during the dialogue, without the repetition on a terminal.
    int times;
    bool node_question;
  };
  const Case cases[] = {
      {"/c/bbs/bbs.bat", "LOGTSET: can't read C:\\BBS\\BBS.BAT: Input/output error", 2, false},
      {"/c/RA/CONFIG.RA", "LOGTSET: can't read C:\\RA\\CONFIG.RA: Input/output error", 1, true},
  };
  for (const Case& c : cases) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(c.failing) + (terminal ? " on a terminal" : ""));
      TestBoard board;
      board.console.terminal_ = terminal;
      board.SetConfigRa("C:\\RA\\RA*N.LOG");
      board.host.AddFile("/run/logtaly.cfg", "old\r\n");
      board.host.AddFile("/c/bbs/bbs.bat", "IF ERRORLEVEL 5 GOTO X\r\n");
      board.host.FailReadsOf(c.failing);
      if (c.node_question) board.Type({"3"});
      board.Type(kAllDefaults);
      EXPECT_EQ(RunSetup(board.platform), 2);
      std::vector<std::string> want_errors;
      // The bool counts as 0 or 1, so a terminal adds one report. Each report is two lines: for
      // the batch file on a terminal that makes 2 + 1 = 3 reports and six lines, for CONFIG.RA
      // without one a single report and two lines.
      for (int i = 0; i < c.times + terminal; ++i) {
        want_errors.push_back(c.line);
        want_errors.push_back(std::string("    ") + c.failing + ": Input/output error");
      }
      EXPECT_EQ(board.console.errors_, want_errors);
      std::vector<std::string> want = SettingsLines(kDefaults);
      if (c.node_question) want = Concat(Concat(kNodeLines, {"Last_Node=3"}), want);
      want = Concat(want, kType15Header);
      // The batch line "IF ERRORLEVEL 5 GOTO X" gives the entry 5=X. In the other row the batch
      // file is the one that fails, so its section stays empty.
      if (c.node_question) want.push_back("5=X");  // the batch file was read
      EXPECT_EQ(board.host.Contents("/run/logtaly.cfg"), CfgLines(want));
      EXPECT_EQ(board.host.Contents("/run/logtaly.z$5"), "old\r\n");
      EXPECT_NE(board.console.output_.find("I've just created LOGTALY.CFG."), std::string::npos);
    }
  }
}

// Both names differ only in case, and logtaly.cfg is chosen although it is empty and the other has
// content. The warning lists the candidates and says which is used.
TEST(RunSetup, SameConfigurationAsTheReportProgram) {
  // An empty logtaly.cfg beside an edited LOGTALY.CFG: the exact name is the one read,
  // backed up (not, being empty) and written; the other is left alone.
  TestBoard board;
  board.SetConfigRa("C:\\RA\\RA*N.LOG");
  board.host.AddFile("/run/logtaly.cfg", "");
  board.host.AddFile("/run/LOGTALY.CFG", "; edited by hand\r\n");
  board.Type(kAllDefaults);
  ASSERT_EQ(RunSetup(board.platform), 0);
  EXPECT_EQ(board.host.Contents("/run/logtaly.cfg"),
            CfgLines(Concat(SettingsLines(kDefaults), kType15Header)));
  EXPECT_EQ(board.host.Contents("/run/LOGTALY.CFG"), "; edited by hand\r\n");
  // The chosen file is empty, so there is no backup. One would appear here if the content of
  // LOGTALY.CFG had been taken by mistake.
  EXPECT_FALSE(board.host.Exists("/run/logtaly.z$5"));
  EXPECT_EQ(board.console.errors_,
            std::vector<std::string>{"LOGTSET: several configuration files differ only in case "
                                     "(LOGTALY.CFG, logtaly.cfg); using logtaly.cfg"});
}

// A special file is never replaced or read. As the configuration itself it stops the program; in
// any other place it costs a warning, and the status stays 0, unlike the 2 that follows a read
// error in the batch file.
TEST(RunSetup, NamesThatAreNoRegularFiles) {
  // LOGTALY.CFG itself: nothing asked, nothing written. The backup, menunams.tmp,
  // type7.mns and the batch file: a warning, and the dialogue goes on.
  {
    TestBoard board;
    board.host.AddSpecial("/run/LOGTALY.CFG");
    board.Type(kAllDefaults);
    EXPECT_EQ(RunSetup(board.platform), 1);
    EXPECT_EQ(board.keyboard.next, 0u);
    EXPECT_EQ(board.console.errors_,
              (std::vector<std::string>{"Can't write LOGTALY.CFG: not a regular file",
                                        "    /run/LOGTALY.CFG: not a regular file"}));
    // The node is still the special one, so it wasn't renamed over. AllFiles doesn't list such
    // nodes, which is why the next check expects an empty list.
    EXPECT_EQ(board.host.nodes_["/run/LOGTALY.CFG"].kind, MemoryFileSystem::Node::kSpecial);
    EXPECT_TRUE(board.host.AllFiles().empty());
  }
  TestBoard board;
  board.SetConfigRa("C:\\RA\\RA*N.LOG", "C:\\RA\\MENUS\\");
  board.host.AddFile("/run/logtaly.cfg", "old\r\n");
  // MAIN.MNU carries one Type 7 entry, so the menu import has something to find beside FIFO.MNU,
  // which is passed over without a message.
  board.host.AddFile("/c/RA/MENUS/MAIN.MNU",
                     MenuRecord(0, "Your choice: ") + MenuRecord(7, "DOOR.BAT"));
  board.host.AddSpecial("/c/RA/MENUS/FIFO.MNU");
  board.host.AddSpecial("/c/bbs/bbs.bat");
  for (const char* name : {"/run/logtaly.z$5", "/run/menunams.tmp", "/run/type7.mns"})
    board.host.AddSpecial(name);
  board.Type({"", "", "", "", "", "", "", "", "", "", "y", "y"});
  ASSERT_EQ(RunSetup(board.platform), 0);
  // The order follows the run: the batch file twice, when counted and when imported, then the two
  // files of the menu import, and the backup last, when the new configuration goes in.
  EXPECT_EQ(board.console.errors_,
            (std::vector<std::string>{"LOGTSET: can't read C:\\BBS\\BBS.BAT: not a regular file",
                                      "    /c/bbs/bbs.bat: not a regular file",
                                      "LOGTSET: can't read C:\\BBS\\BBS.BAT: not a regular file",
                                      "    /c/bbs/bbs.bat: not a regular file",
                                      "LOGTSET: can't write menunams.tmp: not a regular file",
                                      "    /run/menunams.tmp: not a regular file",
                                      "LOGTSET: can't write type7.mns: not a regular file",
                                      "    /run/type7.mns: not a regular file",
                                      "LOGTSET: can't write logtaly.z$5: not a regular file",
                                      "    /run/logtaly.z$5: not a regular file"}));
  EXPECT_EQ(board.console.bells_, 2);  // the batch file, as a missing one, both times
  const std::string cfg = board.host.Contents("/run/logtaly.cfg");
  EXPECT_NE(cfg.find("[Type_15_Games]\r\n\r\n"), std::string::npos);
  // The last 29 bytes are the 16 of the section name with its line end, the 11 of "DOOR.BAT=" with
  // its own, and the 2 of the closing empty line. An exact tail shows that nothing follows the
  // last section.
  EXPECT_EQ(cfg.substr(cfg.size() - 29), "[Type_7_Games]\r\nDOOR.BAT=\r\n\r\n");
  EXPECT_EQ(
      board.host.AllFiles(),
      (std::vector<std::string>{"/c/RA/CONFIG.RA", "/c/RA/MENUS/MAIN.MNU", "/run/logtaly.cfg"}));
}

// A configuration over the backup limit doesn't stop the dialogue: a warning is given, the earlier
// backup stays and the new file is written with status 0.
TEST(RunSetup, ConfigurationTooLargeIsNotBackedUp) {
  TestBoard board;
  board.SetConfigRa("C:\\RA\\RA*N.LOG");
  board.host.AddFile("/run/logtaly.z$5", "earlier backup");
  // 1 << 20 is 1048576, exactly 1 MiB, so this is the smallest size that counts as too large.
  board.host.AddFile("/run/logtaly.cfg", std::string((1 << 20) + 1, ';'));
  board.Type(kAllDefaults);
  ASSERT_EQ(RunSetup(board.platform), 0);
  EXPECT_EQ(board.console.errors_,
            std::vector<std::string>{
                "LOGTSET: logtaly.cfg is too large to back up (more than 1 MiB); no backup made"});
  EXPECT_EQ(board.host.Contents("/run/logtaly.z$5"), "earlier backup");
  EXPECT_EQ(board.host.Contents("/run/logtaly.cfg"),
            CfgLines(Concat(SettingsLines(kDefaults), kType15Header)));
}

// Temporaries of the same form are cleaned up by a later run, except one that is locked, so two
// dialogues in one directory don't remove each other's unfinished file.
TEST(RunSetup, TemporariesOfKilledDialoguesAreRemoved) {
  // One left by a killed dialogue goes; one a live dialogue holds stays.
  TestBoard board;
  board.SetConfigRa("C:\\RA\\RA*N.LOG");
  const std::string dead = "/run/LOGTALY.CFG." + TemporaryTag(77, 1) + ".new";
  const std::string live = "/run/LOGTALY.CFG." + TemporaryTag(78, 2) + ".new";
  board.host.AddFile(dead, "half");
  board.host.AddFile(live, "half");
  // Makes the file look as if another process held it, which is what a dialogue still running
  // would do.
  board.host.LockFileElsewhere(live);
  board.Type(kAllDefaults);
  ASSERT_EQ(RunSetup(board.platform), 0);
  EXPECT_FALSE(board.host.Exists(dead));
  EXPECT_TRUE(board.host.Exists(live));
  EXPECT_TRUE(board.host.Exists("/run/LOGTALY.CFG"));
}

// Feeds the written file to the report program's own reader, so that the two programs agree on the
// format. The first half checks each setting, the second what happens to a line added by hand.
TEST(RunSetup, WrittenConfigurationReadsBack) {
  TestBoard board;
  board.SetConfigRa("C:\\RA\\RA*N.LOG", "C:\\RA\\MENUS\\");
  // Exit 34 stands there twice and "goto trivia" is in small letters. The import keeps the
  // repetition, the order and the case of the names, as the type15 check below shows.
  board.host.AddFile("/c/bbs/bbs.bat",
                     "IF ERRORLEVEL 34 GOTO LORD\r\nif errorlevel 5 goto trivia\r\nIF ERRORLEVEL "
                     "34 GOTO LORD\r\n");
  board.host.AddFile("/c/RA/MENUS/MAIN.MNU",
                     MenuPrompt() + MenuRecord(7, "DOOR.BAT") + MenuRecord(7, "TW2002"));
  board.Type({"", "", "", "", "", "", "", "", "", "", "y", "y"});
  ASSERT_EQ(RunSetup(board.platform), 0);
  Settings settings;
  ReadSettings(board.host.Contents("/run/LOGTALY.CFG"), false, &settings);
  EXPECT_EQ(settings.bbs_type, "RA2");
  EXPECT_TRUE(settings.bbs_type_valid);
  EXPECT_EQ(settings.number_of_days, 30);
  // One less than the number of days: 30 gives 29.
  EXPECT_EQ(settings.day_divisor, 29);
  EXPECT_TRUE(settings.overwrite_given);
  EXPECT_TRUE(settings.overwrite);
  EXPECT_EQ(settings.progress_mode, ProgressMode::kBaton);
  EXPECT_EQ(settings.output_name, "TXTFILES\\LOGTALY");
  EXPECT_EQ(settings.graph_file, "TXTFILES\\BBSGRAPH");
  EXPECT_EQ(settings.game_file_15, "TXTFILES\\BBS15S");
  EXPECT_EQ(settings.game_file_7, "TXTFILES\\BBS7S");
  EXPECT_EQ(settings.orientation, GraphOrientation::kPortrait);
  EXPECT_TRUE(settings.run_log_mode_given);
  EXPECT_EQ(settings.run_log_mode, RunLogMode::kNone);
  // The log path holds *N, so no Last_Node line was written.
  EXPECT_FALSE(settings.node_count_given);
  // Plain pairs are built because they can be compared as a whole, which checks order, repetition
  // and number of entries in one step.
  std::vector<std::pair<std::string, std::string>> type15, type7;
  for (const DoorEntry& e : settings.type15) type15.push_back({e.key, e.name});
  for (const DoorEntry& e : settings.type7) type7.push_back({e.key, e.name});
  EXPECT_EQ(type15, (std::vector<std::pair<std::string, std::string>>{
                        {"34", "LORD"}, {"5", "trivia"}, {"34", "LORD"}}));
  // Type 7 entries are written as "DOOR.BAT=" with nothing behind the sign, so the key is filled
  // and the name empty until the user edits it.
  EXPECT_EQ(type7,
            (std::vector<std::pair<std::string, std::string>>{{"DOOR.BAT", ""}, {"TW2002", ""}}));
  // Three Type 15 entries, the repeated 34 counted again, and two Type 7 entries.
  EXPECT_EQ(settings.entry_count, 5);
  EXPECT_TRUE(settings.door_tracking);
  FakeConsole console(false);
  // False is the good result: nothing was found to complain about, and the console stays empty, as
  // the last check of this test confirms.
  EXPECT_FALSE(CheckSettings(settings, &console));

  // A line added at the end of the file is a setting, not a door of the last section.
  Settings edited;
  // This depends on the empty line that ends the file. Without it, the added line would still
  // belong to [Type_7_Games] and be read as a door called Overwrite.
  ReadSettings(board.host.Contents("/run/LOGTALY.CFG") + "Overwrite=False\r\n", false, &edited);
  EXPECT_FALSE(edited.overwrite);
  EXPECT_EQ(edited.type7.size(), 2u);
  EXPECT_FALSE(CheckSettings(edited, &console));
  EXPECT_EQ(console.output_, "");
}

// The real program, answering through a pipe in a directory of its own. Linux only: it
// runs the program through sh and mkdtemp; the whole-program tests run logtset.exe.
#ifndef _WIN32
// Whether a configuration temporary (NAME.tag.new) is left in a directory.
bool AnyTemporary(const std::filesystem::path& dir) {
  // Looks at the directory itself, not at those below it; the program runs in dir, so its
  // temporary would be there.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The length test keeps size() - 4 from wrapping for short names, and it also leaves out a
    // file called just ".new".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0) return true;
  }
  return false;
}

// Covers what the in-memory board can't: real files, their permissions, the exit status of the
// process and the command line. It runs the full dialogue, then one cut short, then the options.
TEST(LogtsetProgram, DialogueThroughAPipe) {
  const char* bin_dir = std::getenv("LOGTALY_BIN_DIR");
  // Without the directory of the built programs there is nothing to run, so the test is skipped
  // rather than failed.
  if (!bin_dir) GTEST_SKIP() << "LOGTALY_BIN_DIR not set";
  const std::string program = std::string(bin_dir) + "/logtset";
  // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters in place.
  char pattern[] = "/tmp/logtset_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directories(dir / "ra");
  std::filesystem::create_directories(dir / "bbs");
  {
    // Each stream here is a temporary object that is destroyed at the end of its statement, so the
    // file is flushed and closed before the program reads it. The directories and files have small
    // letters while RA is given as C:\RA, so the lookup must also ignore case.
    std::ofstream(dir / "ra" / "config.ra", std::ios::binary)
        << ConfigRaBytes("C:\\RA\\", "C:\\RA\\RA*N.LOG");
    std::ofstream(dir / "bbs" / "bbs.bat", std::ios::binary) << "IF ERRORLEVEL 34 GOTO LORD\r\n";
    std::ofstream(dir / "ra" / "main.mnu", std::ios::binary)
        << MenuPrompt() + MenuRecord(7, "DOOR.BAT");
    // Ten empty answers for the nine settings and the batch file, then "y" to confirm that file
    // and "y" for the Type 7 import.
    std::ofstream(dir / "answers", std::ios::binary) << "\n\n\n\n\n\n\n\n\n\ny\ny\n";
    std::ofstream(dir / "logtaly.cfg", std::ios::binary) << "old\r\n";
  }
  // The mode is checked after the run: the new file replaces this one and has to take over its
  // permissions.
  chmod((dir / "logtaly.cfg").c_str(), 0640);
  // The shell changes into the directory first, since the program works in the current one, and
  // the relative names answers, out and err then lie there too. Drive C: is mapped to the same
  // directory, so C:\RA is its ra and C:\BBS its bbs.
  const std::string command = "cd '" + dir.string() + "' && RA='C:\\RA' LOGTALY_DRIVE_C='" +
                              dir.string() + "' '" + program + "' <answers >out 2>err";
  const int status = std::system(command.c_str());
  // system returns a wait status, not an exit code. WEXITSTATUS means something only after
  // WIFEXITED has confirmed a normal end.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Reads the whole file in binary, so that CR LF can be compared. A file that can't be opened
  // gives an empty string, the same as an empty one.
  auto read = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(
      read("logtaly.cfg"),
      CfgLines(Concat(Concat(Concat(SettingsLines(kDefaults), kType15Header), {"34=LORD", ""}),
                      {"; Put all of your Type 7 exits in the next section.  Use the Type 7's",
                       "; Optional Data, followed by an equal sign (=), followed by whatever",
                       "; name you want it called in the report.  As with the Type 15's, you",
                       "; can just delete the lines you don't want reported on.", "[Type_7_Games]",
                       "DOOR.BAT="})));
  EXPECT_EQ(read("logtaly.z$5"), "old\r\n");
  EXPECT_EQ(read("menunams.tmp"), "main.mnu\r\n");
  // The menu's name is filled with blanks to 13 columns, here 8 letters and 5 blanks, before the
  // door's data follows.
  EXPECT_EQ(read("type7.mns"), "main.mnu     DOOR.BAT\r\n");
  EXPECT_EQ(read("err"), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "LOGTALY.CFG"));
  EXPECT_FALSE(AnyTemporary(dir));
  struct stat info;
  ASSERT_EQ(stat((dir / "logtaly.cfg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // End of input part-way: status 2, the configuration as it was.
  std::ofstream(dir / "answers", std::ios::binary) << "\n\n";
  // Taken after the first run, so it is the configuration that run wrote, not the "old" one. The
  // same command is used again and finds only two answers in the shortened file.
  const std::string before = read("logtaly.cfg");
  const int status2 = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status2));
  EXPECT_EQ(WEXITSTATUS(status2), 2);
  EXPECT_EQ(read("err"), "Set-up ended: no more input.\n");
  EXPECT_EQ(read("logtaly.cfg"), before);
  EXPECT_FALSE(AnyTemporary(dir));

  // Each row gives the arguments, the exit status and how the standard output must begin. Both an
  // unknown option and two options together are usage errors with status 64.
  for (const auto& [args, code, out] : std::vector<std::tuple<std::string, int, std::string>>{
           {"--version", 0, "LOGTSET v1.4\n"},
           {"--help", 0, "usage: logtset [--help | --version]\n"},
           {"--bogus", 64, ""},
           {"--help --version", 64, ""}}) {
    // This command doesn't change directory, so the two output files are given with their full
    // path for read to find them.
    const int s = std::system(("'" + program + "' " + args + " >'" + (dir / "out").string() +
                               "' 2>'" + (dir / "err").string() + "'")
                                  .c_str());
    ASSERT_TRUE(WIFEXITED(s));
    EXPECT_EQ(WEXITSTATUS(s), code) << args;
    // --help adds one line on what the program does.
    const std::string got = read("out");
    EXPECT_EQ(got.substr(0, out.size()), out) << args;
    // For status 64 the expected start is empty and would fit any output, so the count of 0 lines
    // is what shows that nothing was printed there. --help has 2 lines and --version 1.
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), args == "--help" ? 2
                                                        : code           ? 0
                                                                         : 1)
        << args;
    // The usage line goes to the error output after a wrong call, but to the standard output when
    // it was asked for with --help.
    if (code == 64) {
      EXPECT_EQ(read("err"), "usage: logtset [--help | --version]\n");
    }
  }
  std::filesystem::remove_all(dir);
}
#endif
