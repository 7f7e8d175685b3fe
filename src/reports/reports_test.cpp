// Tests over every report of one run: bars under the rules' joints, the coloured and
// plain files' ends, and a failing file leaving the others and the tallies alone.
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "reports/activity_table.h"
#include "reports/door_reports.h"
#include "reports/usage_graph.h"
#include "testing/report_test_support.h"

namespace {

// The files in the order the run writes them.
const std::vector<std::string> kFiles = {"/TXT/LOGTALY.ANS", "/TXT/LOGTALY.ASC", "/TXT/GRAPH.ANS",
                                         "/TXT/GRAPH.ASC",   "/TXT/T15.SSP",     "/TXT/T15.ASC",
                                         "/TXT/T15.ANS",     "/TXT/T7.ASC",      "/TXT/T7.ANS"};

// One board's input for the writers. `nodes` must be the count the tallies were created with, as
// the total's slot follows from it.
struct BoardRun {
  Settings settings;
  Tallies tallies;
  int nodes = 3;
};

// A board whose values fit every field, so no row is pushed out of line.
BoardRun SampleRun() {
  BoardRun run;
  Settings& s = run.settings;
  // Eight days with a divisor of seven, so the two cannot be mixed up unnoticed.
  s.number_of_days = 8;
  s.day_divisor = 7;
  s.output_name = "TXT/LOGTALY";
  s.graph_file = "TXT/GRAPH";
  s.game_file_15_given = true;
  s.game_file_15 = "TXT/T15";
  s.game_file_7 = "TXT/T7";
  // No door has been given at this point; SetDoors then gets each door list together with the
  // tallies that go with it.
  CreateTallies(s, run.nodes, &run.tallies);
  SetDoors({{"34", "Trivia", 5, 7}, {"3", "Usurper", 900, 45}, {"4", "Lord", 120, 30}}, &s.type15,
           &run.tallies.type15);
  SetDoors({{"", "Empty", 0, 0}, {"T", "Tradewars 2002", 9999, 999}}, &s.type7, &run.tallies.type7);
  // Minutes, calls, downloads and bytes in that order. Node 3 stays idle, so the reports also have
  // an all-zero row to lay out.
  run.tallies.nodes[1] = NodeTally{1250, 40, 12, 35000000.0f};
  run.tallies.nodes[2] = NodeTally{9000, 600, 9999, 1.5e9f};
  run.tallies.nodes[3] = NodeTally{0, 0, 0, 0};
  return run;
}

// Finishes the tallies and runs the three writers as the driver does; returns the bytes of
// every file.
std::map<std::string, std::string> WriteAll(Board* board, BoardRun* run) {
  // The writers only read the tallies, so the totals, the usage and the doors' printed state must
  // be finished before the first of them runs.
  FinishTallies(run->settings, run->nodes, &run->tallies);
  WriteActivityTable(run->settings, run->nodes, run->tallies, board->platform, &board->warnings);
  // For three nodes the last figure is 40 - 19 / 2 = 30.5; the 3.0 keeps the half that
  // whole-number division would lose.
  WriteUsageGraph(run->settings, run->nodes, run->tallies, 40 - (3.0 * run->nodes + 10) / 2,
                  board->platform, &board->warnings);
  WriteDoorReports(run->settings, run->tallies, board->platform, &board->warnings);
  std::map<std::string, std::string> files;
  // A file that was not written reads as an empty text, so the map holds a key for every name in
  // kFiles.
  for (const std::string& name : kFiles) files[name] = board->host.Contents(name);
  return files;
}

// Every line with a bar has its bars at exactly the joints of the table's top rule.
void ExpectBarsUnderJoints(const std::string& bytes, bool coloured) {
  // The columns of the latest top rule are kept, and each later line is held against them. A bar
  // that comes before any top rule fails too, as the joints are still empty then.
  std::vector<std::string> lines = LinesOf(bytes);
  std::vector<int> joints;
  for (const std::string& raw : lines) {
    // Colour codes take bytes but no columns, so they are taken out before positions are counted.
    std::string line = coloured ? Visible(raw) : raw;
    // The double top corners and the tees between them; a further table in the same file would
    // replace the joints.
    if (line.find('\xC9') != std::string::npos) joints = ColumnsOf(line, "\xC9\xD1\xBB");
    std::vector<int> bars = ColumnsOf(line, "\xBA\xB3");
    // The ends and crossings of the middle rules and of the bottom rule.
    std::vector<int> rule_joints = ColumnsOf(line, "\xC7\xC5\xB6\xC8\xCF\xBC");
    if (!bars.empty()) {
      EXPECT_EQ(bars, joints) << line;
    }
    if (!rule_joints.empty()) {
      EXPECT_EQ(rule_joints, joints) << line;
    }
  }
  // Without this, a file with no table at all would pass.
  EXPECT_FALSE(joints.empty());
}

TEST(Reports, BarsStandUnderTheRulesJoints) {
  Board board;
  board.host.AddDirectory("/TXT");
  BoardRun run = SampleRun();
  std::map<std::string, std::string> files = WriteAll(&board, &run);
  for (const char* name : {"/TXT/LOGTALY", "/TXT/T15", "/TXT/T7"}) {
    SCOPED_TRACE(name);
    ExpectBarsUnderJoints(files[std::string(name) + ".ANS"], true);
    ExpectBarsUnderJoints(files[std::string(name) + ".ASC"], false);
  }
  // The graph: "└" under the rows' "│".
  for (const char* name : {"/TXT/GRAPH.ANS", "/TXT/GRAPH.ASC"}) {
    // `axis` collects every corner of the graph, and `bars` the first upright of each row.
    std::vector<int> axis, bars;
    for (const std::string& line : LinesOf(files[name])) {
      std::vector<int> corner = ColumnsOf(Visible(line), "\xC0");
      std::vector<int> bar = ColumnsOf(Visible(line), "\xB3");
      axis.insert(axis.end(), corner.begin(), corner.end());
      if (!bar.empty()) bars.push_back(bar[0]);
    }
    // Stops the test here when the corner is missing, since axis[0] is read next.
    ASSERT_EQ(axis.size(), 1u) << name;
    EXPECT_EQ(bars, std::vector<int>(bars.size(), axis[0])) << name;
  }
}

TEST(Reports, ColouredAndPlainFileEnds) {
  Board board;
  board.host.AddDirectory("/TXT");
  BoardRun run = SampleRun();
  for (const auto& [name, bytes] : WriteAll(&board, &run)) {
    SCOPED_TRACE(name);
    // Asserted, as the substr below would start before the text if it were shorter.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // No DOS end-of-file mark (Ctrl-Z) may be in the file.
    EXPECT_EQ(bytes.find('\x1A'), std::string::npos);
    if (name.ends_with(".ANS")) {
      EXPECT_EQ(bytes.substr(0, 4), "\x1b[2J");
      // The last line resets the colours and moves the cursor to the left edge, so what a caller
      // sees next starts clean.
      EXPECT_TRUE(bytes.ends_with("\r\n\x1b[0m\x1b[255D\r\n"));
    } else {
      // Holds for the .SSP list as well as the .ASC files.
      EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
    }
  }
}

TEST(Reports, FailedWriteLeavesEarlierFileAndWarnsOnce) {
  Board clean_board;
  clean_board.host.AddDirectory("/TXT");
  BoardRun clean = SampleRun();
  std::map<std::string, std::string> want = WriteAll(&clean_board, &clean);
  // One write for each file is what lets the number of a write serve as an index into kFiles
  // below.
  ASSERT_EQ(clean_board.host.writes(), static_cast<int>(kFiles.size()));

  // From 0, where every write fails, to 9, where none does. With 4, both LOGTALY and both GRAPH
  // files are new and the five door files keep their earlier text.
  for (int fail_from = 0; fail_from <= static_cast<int>(kFiles.size()); ++fail_from) {
    SCOPED_TRACE(fail_from);
    Board board;
    for (const std::string& name : kFiles) board.host.AddFile(name, "earlier\r\n");
    board.host.FailWritesFrom(fail_from);
    BoardRun run = SampleRun();
    std::map<std::string, std::string> got = WriteAll(&board, &run);
    std::vector<std::string> warnings;
    for (int i = 0; i < static_cast<int>(kFiles.size()); ++i) {
      const std::string& name = kFiles[i];
      EXPECT_EQ(got[name], i < fail_from ? want[name] : "earlier\r\n") << name;
      if (i >= fail_from) {
        // Each failure prints two lines: the name as the settings give it, without the leading
        // slash, then the full path with the system's reason.
        warnings.push_back("LOGTALY: can't write " + name.substr(1) + ": No space left on device");
        warnings.push_back("    " + name + ": No space left on device");
      }
    }
    EXPECT_EQ(board.console.errors_, warnings);
    // The two lines of a failure count as one warning.
    EXPECT_EQ(board.warnings.count(), static_cast<int>(warnings.size() / 2));
    EXPECT_EQ(board.host.AllFiles(), clean_board.host.AllFiles());  // no ".new" is left
    // What later readers take from the tallies does not depend on the files.
    EXPECT_EQ(run.tallies.usage, clean.tallies.usage);
    // Slot 4 is the total after the three nodes.
    EXPECT_EQ(run.tallies.nodes[4].minutes, clean.tallies.nodes[4].minutes);
    for (size_t i = 0; i < run.tallies.type15.size(); ++i)
      EXPECT_EQ(run.tallies.type15[i].printed, clean.tallies.type15[i].printed);
  }
}

// A killed run's temporaries of each report go; one a live run holds locked, and names of
// any other shape, stay.
TEST(Reports, TemporariesOfKilledRunsAreRemoved) {
  Board board;
  std::vector<std::string> kept;
  for (const std::string& name : kFiles) {
    // The name, a tag of the form runs use, and ".new": this one is not locked, so it has to go.
    board.host.AddFile(name + "." + TemporaryTag(4242, 0xabcdef) + ".new", "half a report");
    // The right ends but a tag of another form; the next has a proper tag but belongs to a file
    // whose name is longer by an X.
    kept.push_back(name + ".notours.new");
    kept.push_back(name + "X." + TemporaryTag(4242, 0xabcdef) + ".new");
  }
  // Well formed and of a report this run writes, so only the lock taken below keeps it.
  const std::string live = "/TXT/LOGTALY.ASC." + TemporaryTag(4343, 1) + ".new";
  kept.push_back(live);
  for (const std::string& path : kept) board.host.AddFile(path, "not ours to remove");
  board.host.LockFileElsewhere(live);
  BoardRun run = SampleRun();
  WriteAll(&board, &run);
  std::vector<std::string> files = kFiles;
  files.insert(files.end(), kept.begin(), kept.end());
  // AllFiles is compared as a sorted list, so the expected names are sorted too.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(board.host.AllFiles(), files);
  EXPECT_EQ(board.warnings.count(), 0);
}

TEST(Reports, FileThatCannotBeCreated) {
  // Both cases stop every write under /TXT; only the reason in the warnings and the earlier file
  // differ.
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only directory" : "missing directory");
    Board board;
    if (read_only) {
      board.host.AddFile("/TXT/LOGTALY.ANS", "earlier\r\n");
      board.host.MakeReadOnlyDirectory("/TXT");
    }
    // The games files go to a directory that can be written, which shows that the failures before
    // them do not stop the later writer.
    board.host.AddDirectory("/GAMES");
    BoardRun run = SampleRun();
    run.settings.game_file_15 = "GAMES/T15";
    // An empty name leaves out the Type 7 pair, so three games files are expected.
    run.settings.game_file_7 = "";
    WriteAll(&board, &run);
    const std::string reason = read_only ? "Permission denied" : "No such file or directory";
    std::vector<std::string> warnings;
    for (const char* name : {"LOGTALY.ANS", "LOGTALY.ASC", "GRAPH.ANS", "GRAPH.ASC"}) {
      warnings.push_back("LOGTALY: can't write TXT/" + std::string(name) + ": " + reason);
      warnings.push_back("    /TXT/" + std::string(name) + ": " + reason);
    }
    EXPECT_EQ(board.console.errors_, warnings);
    // With a read-only directory the earlier text stays; with a missing one there is no file,
    // which reads as empty.
    EXPECT_EQ(board.host.Contents("/TXT/LOGTALY.ANS"), read_only ? "earlier\r\n" : "");
    std::vector<std::string> files = {"/GAMES/T15.ANS", "/GAMES/T15.ASC", "/GAMES/T15.SSP"};
    if (read_only) files.push_back("/TXT/LOGTALY.ANS");
    EXPECT_EQ(board.host.AllFiles(), files);
  }
}

}  // namespace
