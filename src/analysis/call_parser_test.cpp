// Tests of the call parser: columns, durations, downloads, chats, doors and run-log lines.
#include "analysis/call_parser.h"

#include <cfloat>

#include <gtest/gtest.h>

#include "testing/log_fixture.h"

namespace {

// One call parsed from prepared lines (the opening line first) on an in-memory log.
struct CallBench {
  MemoryFileSystem fs;
  FakeConsole console;
  Settings settings;
  // Parse writes into these tallies and never clears them, so a second Parse on the same bench
  // adds to the first. The tests build a new bench for each case, and a test may preset a tally
  // before parsing, as the overflow test does.
  Tallies tallies;
  ProgressState progress;
  PassDisplay display{&progress, &console};
  std::vector<std::string> left;  // the lines the parser did not read
  // Filled only at the end of Parse, once both writers are finished and the run log is closed. If
  // an ASSERT inside Parse fails earlier, they stay empty.
  std::string trimmed, chat, log;

  CallBench() {
    // Summary mode writes one line per call, which the crash tests compare in full. A test that
    // needs another mode sets it after construction, before Parse.
    settings.run_log_mode = RunLogMode::kSummary;
    // Two nodes are made, so a test can parse on node 2 and check that node 1 stays untouched. No
    // door entries exist in the settings yet, which is why Parse sizes the door tallies again.
    CreateTallies(settings, 2, &tallies);
  }

  // The opening line is read from the log, as the pass reads it, so it is a view into the
  // reader's buffer too. A small block makes refills happen inside calls.
  void Parse(LogStyle style, const std::vector<std::string>& lines, int node = 1,
             size_t block = 64) {
    // One door tally for each entry the test added to the settings.
    tallies.type15.resize(settings.type15.size());
    // Door tallies pair with settings by index: type7[i] here counts for settings.type7[i].
    // Without the resize a test's entries would have no tally to count in.
    tallies.type7.resize(settings.type7.size());
    std::string err;
    fs.AddFile("/log", LogText(lines));
    std::unique_ptr<InputFile> input = fs.OpenRead(HostPath("/log"), &err);
    std::unique_ptr<OutputFile> trimmed_file = fs.Create(HostPath("/trimmed"), &err);
    std::unique_ptr<OutputFile> chat_file = fs.Create(HostPath("/chat"), &err);
    RunLog run_log(fs.Create(HostPath("/run.log"), &err));
    // With the default of 64 bytes a block holds about one or two log lines, so a view into the
    // buffer can't be expected to outlive the next read.
    LineReader reader(input.get(), block);
    reader.MarkPairs(&CallKeywords().classes());
    std::string_view opening_line;
    // ASSERT macros return from the enclosing function on failure, so Parse must stay void. They
    // don't stop the calling test, whose own checks then run against empty results.
    ASSERT_TRUE(reader.Next(&opening_line));
    TextWriter trimmed_writer(trimmed_file.get());
    TextWriter chat_writer(chat_file.get());
    // Fields not set below keep their defaults, and these choose the paths under test: the parse
    // looks for "on-line at" itself, download bytes go straight to the node's tally, and no day
    // counts or dates are kept.
    CallContext context;
    context.style = style;
    context.settings = &settings;
    context.tallies = &tallies;
    context.log = &reader;
    context.trimmed = &trimmed_writer;
    context.chat_report = &chat_writer;
    context.run_log = &run_log;
    context.progress = &display;
    ParseCall(opening_line, node, &context);
    // Draining the same reader shows where the call ended. A next caller's opening line that the
    // parser held back must come out here first, followed by the rest of the log.
    std::string_view line;
    while (reader.Next(&line)) left.emplace_back(line);
    // Both writers are finished and the run log closed before the contents are read back below;
    // text still waiting in a writer would otherwise be missing from the comparison.
    ASSERT_TRUE(trimmed_writer.Finish(false, &err));
    ASSERT_TRUE(chat_writer.Finish(false, &err));
    ASSERT_TRUE(run_log.Close());
    trimmed = fs.Contents("/trimmed");
    chat = fs.Contents("/chat");
    log = fs.Contents("/run.log");
  }
};

// Minutes come from hours and minutes alone, so 10:00:05 to 10:00:59 gives 0. Across midnight a
// day is added: 21:03 is minute 1263 and 00:12 is minute 12, so 12 + 1440 - 1263 = 189.
TEST(ParseCall, CallsAndDownloads) {
  const std::string open = Compact("21:03:14", "Test User on-line at 14400 baud");
  // This line alone counts nothing: the line read after it decides. A detail line holding "bytes"
  // makes it a download, even when no number can be read from it. Any line taken as the detail is
  // used up by that, so a second download line in that place starts no download of its own.
  const std::string dl = Compact("21:10:00", "Download [Zmodem]");
  const std::string next = Compact("23:00:00", "Other Caller on-line at 2400 baud");
  // The bytes column follows the number rule. In "(2.5 bytes)" and "(3.5 bytes)" the counts round
  // to 2 and 4, and -70 adds nothing, giving 6 from three downloads. Without a parenthesis the
  // number is read from the start of the line, past the plus sign and blank, up to the first
  // colon: a line stamped 21:11:00 gives 21, not the 700 in its text.
  struct Case {
    const char* what;
    LogStyle style;
    std::vector<std::string> lines;
    // Stamps that are no clock still give a number. "-1:-5" is -65, so ending at minute 10 gives
    // 75. ".5:.5" is 30.5 and is tallied as 30. " 1: 2" is 62, and 62 + 1440 - 600 = 902. From
    // "99:99" (6039) even the added day leaves a negative result, which is tallied as 0.
    int32_t minutes;
    int calls, downloads;
    float bytes;
    // Counted from the end of `lines`, so it also marks which lines must not have reached the
    // trimmed copy.
    size_t left;
  };
  const Case cases[] = {
      {"across midnight",
       LogStyle::kCompact,
       {open, Compact("23:59:00", "Menu 1"), Compact("00:12:40", "Test User off-line"), next},
       189,
       1,
       0,
       0,
       1},
      {"same minute",
       LogStyle::kCompact,
       {Compact("10:00:05", "A on-line at"), Compact("10:00:59", "Lost carrier")},
       0,
       1,
       0,
       0,
       0},
      {"opening line closes itself",
       LogStyle::kCompact,
       {Compact("10:00:05", "A on-line at 2400 off-line"), Compact("10:30:00", "Menu"), next},
       0,
       1,
       0,
       0,
       2},
      {"log ends inside the call",
       LogStyle::kCompact,
       {Compact("11:00:00", "A on-line at"), Compact("11:30:00", "Menu 3")},
       30,
       1,
       0,
       0,
       0},
      {"last line too short for a time stamp",
       LogStyle::kCompact,
       {Compact("11:00:00", "A on-line at"), "x"},
       0,
       0,
       0,
       0,
       0},
      {"expanded columns",
       LogStyle::kExpanded,
       {Expanded("21:03:14", "Test User on-line at"), Expanded("21:47:55", "Test User off-line")},
       44,
       1,
       0,
       0,
       0},
      {"download with bytes",
       LogStyle::kCompact,
       {open, dl, Compact("21:11:00", "file.zip (1234 bytes, 1600 cps)"),
        Compact("21:20:00", "off-line")},
       17,
       1,
       1,
       1234,
       0},
      {"detail without bytes",
       LogStyle::kCompact,
       {open, dl, Compact("21:11:00", "file.zip aborted"), Compact("21:20:00", "off-line")},
       17,
       1,
       0,
       0,
       0},
      {"second download line is the first one's detail",
       LogStyle::kCompact,
       {open, dl, dl, Compact("21:12:00", "file.zip (500 bytes)"), Compact("21:20:00", "off-line")},
       17,
       1,
       0,
       0,
       0},
      {"bytes without a number",
       LogStyle::kCompact,
       {open, dl, Compact("21:11:00", "(bytes unknown)"), Compact("21:20:00", "off-line")},
       17,
       1,
       1,
       0,
       0},
      {"no parenthesis: read from column 1",
       LogStyle::kCompact,
       {open, dl, Compact("21:11:00", "700 bytes"), Compact("21:20:00", "off-line")},
       17,
       1,
       1,
       21,
       0},
      {"byte counts round half to even, negative adds nothing",
       LogStyle::kCompact,
       {open, dl, Compact("21:11:00", "(2.5 bytes)"), dl, Compact("21:12:00", "(3.5 bytes)"), dl,
        Compact("21:13:00", "(-70 bytes)"), Compact("21:20:00", "off-line")},
       17,
       1,
       3,
       6,
       0},
      {"download then Lost carrier",
       LogStyle::kCompact,
       {open, dl, Compact("21:15:00", "Lost carrier"), next, Compact("23:05:00", "off-line")},
       12,
       1,
       0,
       0,
       2},
      {"detail line that closes the call",
       LogStyle::kCompact,
       {open, dl, Compact("21:12:00", "(10 bytes) Lost carrier"), next},
       9,
       1,
       1,
       10,
       1},
      {"download line last in the log", LogStyle::kCompact, {open, dl}, 7, 1, 0, 0, 0},
      // Stamps that are no clock are read by the number rule: signs, points, blanks.
      {"signed stamp",
       LogStyle::kCompact,
       {Compact("-1:-5:00", "A on-line at"), Compact("00:10:00", "off-line")},
       75,
       1,
       0,
       0,
       0},
      {"fractions round half to even",
       LogStyle::kCompact,
       {Compact("00:00:00", "A on-line at"), Compact(".5:.5:00", "off-line")},
       30,
       1,
       0,
       0,
       0},
      {"blanks in a stamp",
       LogStyle::kCompact,
       {Compact("10:00:00", "A on-line at"), Compact(" 1: 2:00", "off-line")},
       902,
       1,
       0,
       0,
       0},
      {"a later stamp past the day's end gives nothing",
       LogStyle::kCompact,
       {Compact("99:99:00", "A on-line at"), Compact("00:00:00", "off-line")},
       0,
       1,
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallBench bench;
    bench.Parse(c.style, c.lines);
    // Parse's default node is 1, and the tallies are indexed by node number.
    const NodeTally& t = bench.tallies.nodes[1];
    EXPECT_EQ(t.minutes, c.minutes);
    EXPECT_EQ(t.calls, c.calls);
    EXPECT_EQ(t.downloads, c.downloads);
    // Exact comparison of floats is fine here, since these small whole counts are held without
    // rounding.
    EXPECT_EQ(t.bytes, c.bytes);
    EXPECT_EQ(bench.left.size(), c.left);
    // Every line read is copied, in order.
    std::vector<std::string> read(c.lines.begin(), c.lines.end() - c.left);
    EXPECT_EQ(bench.trimmed, LogText(read));
    // One less than the lines read, because the bench takes the opening line from the reader
    // before ParseCall starts; the parser reports just the lines it reads itself.
    EXPECT_EQ(bench.progress.lines_read, static_cast<float>(read.size() - 1));
  }
}

// A float holds at most about 3.4e38. Starting from 3e38, adding 1E38 would pass that limit, and
// 1E300 doesn't fit a float at all, so these are two different ways to overflow.
TEST(ParseCall, ByteTallyNeverOverflows) {
  CallBench bench;
  bench.tallies.nodes[1].bytes = 3e38f;
  bench.Parse(LogStyle::kCompact,
              {Compact("10:00:00", "A on-line at"), Compact("10:01:00", "Download [Z]"),
               Compact("10:01:00", "(1E38 bytes)"), Compact("10:01:00", "Download [Z]"),
               Compact("10:01:00", "(1E300 bytes)"), Compact("10:02:00", "off-line")});
  // Both counts are skipped whole, not cut down to the limit, so the tally keeps its exact
  // starting value. The downloads themselves still count.
  EXPECT_EQ(bench.tallies.nodes[1].bytes, 3e38f);
  EXPECT_EQ(bench.tallies.nodes[1].downloads, 2);
}

TEST(ParseCall, BlankLinesLeftOutOfTrimmedCopy) {
  CallBench bench;
  const std::vector<std::string> lines = {Compact("10:00:00", "A on-line at"), "", "   ", "\t",
                                          Compact("10:05:00", "off-line")};
  bench.Parse(LogStyle::kCompact, lines);
  // Just the empty line and the one made of spaces are dropped; a tab is a character other than a
  // blank, so that line is kept.
  EXPECT_EQ(bench.trimmed, LogText({lines[0], "\t", lines[4]}));
  // Lines left out of the copy still count as read: five lines less the opening one.
  EXPECT_EQ(bench.progress.lines_read, 4.0f);
}

// A report line is the caller's name padded to 25 columns, then the reason. "Test User" has 9
// characters and gets 16 blanks. At 25 or more no padding is left, so a single blank keeps name
// and reason apart, and the name is never cut.
TEST(ParseCall, ChatRequests) {
  struct Case {
    const char* what;
    std::string name, chat_line, want;
  };
  const std::string name25 = "Abcdefghij Klmnopqrs Tuvw";  // 25 characters
  // In the last case the text "chat :" is absent and the reason starts at column 7, which falls
  // inside the time stamp: from "+ 10:01:00  Reason for chat" that leaves "1:00  Reason for chat".
  const Case cases[] = {
      {"short name padded to 25", "Test User", "Reason for chat : need help",
       "Test User                need help\r\n"},
      {"24 characters padded by one", name25.substr(0, 24), "Reason for chat : hi",
       name25.substr(0, 24) + " hi\r\n"},
      {"25 characters: one blank before the reason", name25, "Reason for chat : hi",
       name25 + " hi\r\n"},
      {"longer name written whole, one blank", name25 + "-Smith", "Reason for chat : hi",
       name25 + "-Smith hi\r\n"},
      {"a reason holding 'on-line at' is no next caller", "Test User",
       "Reason for chat : on-line at 9600?", "Test User                on-line at 9600?\r\n"},
      {"no 'chat :': from column 7", "Test User", "Reason for chat",
       "Test User                1:00  Reason for chat\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallBench bench;
    bench.Parse(LogStyle::kCompact,
                {Compact("10:00:00", c.name + " on-line at 2400"), Compact("10:01:00", c.chat_line),
                 Compact("10:02:00", "off-line")});
    EXPECT_EQ(bench.chat, c.want);
  }
  // Two requests in one call must give two report lines with the same name. The name is taken from
  // the opening line, so it has to survive the reads in between. The expanded style also puts the
  // name in a different column.
  CallBench twice;
  twice.Parse(LogStyle::kExpanded,
              {Expanded("10:00:00", "Sam on-line at"), Expanded("10:01:00", "Reason for chat : a"),
               Expanded("10:02:00", "Reason for chat : b"), Expanded("10:03:00", "off-line")});
  const std::string sam = "Sam" + std::string(22, ' ');
  EXPECT_EQ(twice.chat, sam + "a\r\n" + sam + "b\r\n");
}

TEST(ParseCall, LineBeforeTheNextCallerSurvivesTheRead) {
  // A line holding " Download [" makes the parser read on for the detail line; when that
  // is the next caller's opening line (or the log ends), the line before is examined
  // after the read, which may have refilled or grown the buffer under it. Every block
  // size puts the buffer's edge at every place of these lines.
  const std::string open = Compact("20:00:00", "Door Player on-line at 2400");
  const std::string next = Compact("20:30:00", "Next Caller on-line at 9600");
  // At 178 characters this is the longest line in the test. Any smaller block forces the buffer to
  // grow while the line before it is still waiting to be examined.
  const std::string long_next = Compact("20:30:00", std::string(150, 'N') + " on-line at 9600");
  const std::string chat = Compact("20:05:00", "Reason for chat : Download [Z] please");
  // One line that is both a possible download and a door exit: the read for a detail line comes
  // first, and the shell must still be recognised by its text afterwards.
  const std::string shell = Compact("20:10:00", "Download [Z] DOS shell - DOORS\\TW.BAT");
  const std::string want_chat = "Door Player              Download [Z] please\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string chat;
    int hits7;
    size_t left;
  };
  const Case cases[] = {
      {"chat reason, then the next caller", {open, chat, next}, want_chat, 0, 1},
      {"chat reason, then a next caller longer than the block",
       {open, chat, long_next},
       want_chat,
       0,
       1},
      {"chat reason last in the log", {open, chat}, want_chat, 0, 0},
      {"shell, then the next caller", {open, shell, next}, "", 1, 1},
      {"shell, then a next caller longer than the block", {open, shell, long_next}, "", 1, 1},
      {"the opening line itself",
       {Compact("20:00:00", "Door Player on-line at 2400, Reason for chat : Download [Z] please"),
        long_next},
       want_chat,
       0,
       1},
  };
  for (const Case& c : cases) {
    // The range runs from one byte to past the longest line, so it covers refills in the middle of
    // a line, growth of the buffer, and a block that holds a whole line.
    for (size_t block = 1; block <= 200; ++block) {
      SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
      CallBench bench;
      // Without the switch no door is counted, and the shell cases would expect a hit that never
      // comes.
      bench.settings.door_tracking = true;
      DoorEntry tw;
      tw.key = "DOORS\\TW.BAT";
      bench.settings.type7.push_back(tw);
      bench.Parse(LogStyle::kCompact, c.lines, 1, block);
      const std::vector<std::string> left(c.lines.end() - c.left, c.lines.end());
      EXPECT_EQ(bench.chat, c.chat);
      EXPECT_EQ(bench.tallies.type7[0].hits, c.hits7);
      EXPECT_EQ(bench.left, left);
      // Leaves the block loop alone; the remaining cases still run.
      if (bench.chat != c.chat || bench.tallies.type7[0].hits != c.hits7 || bench.left != left)
        break;  // one block size is enough to show a case wrong
    }
  }
}

// Two kinds of exit are timed differently. An errorlevel exit lasts until "back on-line": 20:05 to
// 20:35 is 30 minutes. A shell lasts until the next line with a valid time: 20:40 to 20:52 is 12.
// A shell's hit counts at the exit itself, so one that is never ended still shows 1 hit with 0
// minutes.
TEST(ParseCall, Doors) {
  const std::string open = Compact("20:00:00", "Door Player on-line at");
  const std::string exit5 = Compact("20:05:00", "Exit to errorlevel 5");
  const std::string back = Compact("20:35:00", "Door Player back on-line");
  const std::string shell = Compact("20:40:00", "DOS shell - DOORS\\TW.BAT");
  const std::string after = Compact("20:52:00", "Menu 1");
  // With no errorlevel exit before it, a return is timed from the last exit known, here the shell
  // at 20:40, giving 17 minutes. With no exit at all the start is minute 0, so a return at 00:20
  // gives 20.
  const std::string back_later = Compact("20:57:00", "Door Player back on-line");
  const std::string close = Compact("21:00:00", "Door Player off-line");
  struct Case {
    const char* what;
    bool tracking;
    std::vector<std::string> lines;
    std::vector<int> minutes15, hits15;  // entries "5", "5", "7", ""
    int minutes7, hits7;                 // entry "DOORS\TW.BAT"
  };
  // In the last two cases "20.45.00" is no valid time and can't end the pending shell, which
  // therefore ends at 20:40 with 0 minutes. As the start of the new exit it is still read by
  // character position, as 20:45. That gives 7 minutes to 20:52 for the second shell and 12 to
  // 20:57 for the errorlevel exit.
  const Case cases[] = {
      {"every matching entry and the next line ends a shell",
       true,
       {open, exit5, back, shell, after, close},
       {30, 30, 0, 0},
       {1, 1, 0, 0},
       12,
       1},
      {"switch off",
       false,
       {open, exit5, back, shell, after, close},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       0,
       0},
      {"return without an exit: empty key, shell's time",
       true,
       {open, shell, after, back_later, close},
       {0, 0, 0, 17},
       {0, 0, 0, 1},
       12,
       1},
      {"return without any exit: from minute 0",
       true,
       {Compact("00:10:00", "A on-line at"), Compact("00:20:00", "back on-line"),
        Compact("00:30:00", "off-line")},
       {0, 0, 0, 20},
       {0, 0, 0, 1},
       0,
       0},
      {"shell as the last line of the log",
       true,
       {open, after, shell},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       0,
       1},
      {"shell then off-line", true, {open, shell, close}, {0, 0, 0, 0}, {0, 0, 0, 0}, 20, 1},
      // A shell ends at the first line read after it that holds a valid time.
      {"lines without a valid time don't end a shell",
       true,
       {open, shell, "", CompactDate("14 Jan 94"), "+ 20.45.00  Menu", after, close},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       12,
       1},
      {"a download's detail line doesn't end a shell",
       true,
       {open, shell, "+ --:--:--  Download [Z]", Compact("20:45:00", "F.ZIP (100 bytes)"), after,
        close},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       12,
       1},
      {"a crash inside the door: no time after it",
       true,
       {open, shell, CompactDate("15 Jan 94"), Compact("09:00:00", "Next One on-line at")},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       0,
       1},
      {"a blank last line of the log", true, {open, shell, ""}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1},
      // A new exit while a shell is pending ends the shell at the call's last valid time.
      {"shell line without a valid time ends the pending shell",
       true,
       {open, shell, "+ 20.45.00  DOS shell - DOORS\\TW.BAT", after, close},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       7,
       2},
      {"errorlevel line without a valid time ends the pending shell",
       true,
       {open, shell, "+ 20.45.00  Exit to errorlevel 5", back_later, close},
       {12, 12, 0, 0},
       {1, 1, 0, 0},
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallBench bench;
    bench.settings.door_tracking = c.tracking;
    // The repeated "5" shows that an exit counts for each matching entry, not just the first,
    // while "7" matches no exit in these logs and must stay at 0. The order here is the order of
    // the expected vectors.
    for (const char* key : {"5", "5", "7", ""}) {
      DoorEntry entry;
      entry.key = key;
      bench.settings.type15.push_back(entry);
    }
    DoorEntry tw;
    tw.key = "DOORS\\TW.BAT";
    bench.settings.type7.push_back(tw);
    // Entries must be in the settings by now, since Parse sizes the door tallies from them.
    bench.Parse(LogStyle::kCompact, c.lines);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(bench.tallies.type15[i].minutes, c.minutes15[i]) << i;
      EXPECT_EQ(bench.tallies.type15[i].hits, c.hits15[i]) << i;
    }
    EXPECT_EQ(bench.tallies.type7[0].minutes, c.minutes7);
    EXPECT_EQ(bench.tallies.type7[0].hits, c.hits7);
  }
}

TEST(ParseCall, CrashedCalls) {
  // A call left without a closing line by a crash ends before the next caller's opening
  // line, which is left unread; its off time is its last valid time.
  const std::string open = Compact("20:00:00", "Door Player on-line at 2400");
  const std::string shell = Compact("20:10:00", "DOS shell - DOORS\\TW.BAT");
  // A date line carries no time, so it neither moves the call's off time nor ends a pending door.
  const std::string restart = CompactDate("16 Jan 94");
  const std::string next = Compact("08:00:00", "Next Caller on-line at 9600");
  const std::string next_close = Compact("08:30:00", "Next Caller off-line");
  struct Case {
    const char* what;
    LogStyle style;
    std::vector<std::string> call, after;  // what the parser reads, and what it leaves
    // Compared as text exactly as it stands in the log, so an impossible clock such as 24:75:00 is
    // expected unchanged in the run-log line.
    const char* off_time;
    int32_t minutes;
    int downloads, minutes7, hits7;
  };
  // In the second case the call runs from 20:00 (1200) to 07:59 (479): 479 + 1440 - 1200 = 719
  // minutes, and the door from 20:10 gets 709. In the range case 24:75 is 1515, so 1515 - 1200 =
  // 315; the stamp "2x:10:00" after it is passed over.
  const Case cases[] = {
      {"a door that never came back",
       LogStyle::kCompact,
       {open, shell, restart},
       {next, next_close},
       "20:10:00",
       10,
       0,
       0,
       1},
      {"a line written after the crash gives the off time and ends the door",
       LogStyle::kCompact,
       {open, shell, restart, Compact("07:59:00", "Node 1 restarted"), ""},
       {next},
       "07:59:00",
       719,
       0,
       709,
       1},
      {"next caller right after the opening line",
       LogStyle::kCompact,
       {open},
       {next},
       "20:00:00",
       0,
       0,
       0,
       0},
      {"next caller in place of a download's detail line",
       LogStyle::kCompact,
       {open, Compact("20:05:00", "Download [Zmodem] F.ZIP")},
       {next, next_close},
       "20:05:00",
       5,
       0,
       0,
       0},
      {"no range check; a stamp with a letter is no valid time",
       LogStyle::kCompact,
       {open, Compact("24:75:00", "Menu"), Compact("2x:10:00", "Menu")},
       {next},
       "24:75:00",
       315,
       0,
       0,
       0},
      {"a closing line holding 'on-line at' closes the call",
       LogStyle::kCompact,
       {open, Compact("20:02:00", "Other on-line at 2400, off-line")},
       {next},
       "20:02:00",
       2,
       0,
       0,
       0},
      {"expanded style",
       LogStyle::kExpanded,
       {Expanded("20:00:00", "Door Player on-line at 2400"),
        Expanded("20:10:00", "DOS shell - DOORS\\TW.BAT"), ExpandedDate("16 Jan")},
       {Expanded("08:00:00", "Next Caller on-line at 9600")},
       "20:10:00",
       10,
       0,
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallBench bench;
    bench.settings.door_tracking = true;
    DoorEntry tw;
    tw.key = "DOORS\\TW.BAT";
    bench.settings.type7.push_back(tw);
    // The parser gets one unbroken log and has to find the split between `call` and `after` by
    // itself.
    std::vector<std::string> lines = c.call;
    lines.insert(lines.end(), c.after.begin(), c.after.end());
    bench.Parse(c.style, lines);
    EXPECT_EQ(bench.left, c.after);
    std::vector<std::string> copied;
    for (const std::string& line : c.call)
      if (HoldsNonBlank(line)) copied.push_back(line);
    EXPECT_EQ(bench.trimmed, LogText(copied));
    // Counted from `call`, not `copied`, because blank lines are read without being copied.
    EXPECT_EQ(bench.progress.lines_read, static_cast<float>(c.call.size() - 1));
    EXPECT_EQ(bench.log, "Door Player on node 1 from 20:00:00 to " + std::string(c.off_time) +
                             " for a total of " + std::to_string(c.minutes) + " minutes.\r\n");
    EXPECT_EQ(bench.tallies.nodes[1].minutes, c.minutes);
    // A crashed call counts like one that was closed.
    EXPECT_EQ(bench.tallies.nodes[1].calls, 1);
    EXPECT_EQ(bench.tallies.nodes[1].downloads, c.downloads);
    EXPECT_EQ(bench.tallies.type7[0].minutes, c.minutes7);
    EXPECT_EQ(bench.tallies.type7[0].hits, c.hits7);
  }
  // In debug mode the closing line shown is the last line read, blank or not.
  CallBench debug;
  debug.settings.run_log_mode = RunLogMode::kDebug;
  debug.Parse(LogStyle::kCompact, {open, Compact("20:05:00", "Menu"), "", next});
  // The units ruler, the blank line, the call's line.
  const std::string tail =
      "34567890\r\n\r\n"
      "Door Player on node 1 from 20:00:00 to 20:05:00 for a total of 5 minutes.\r\n";
  // Guards the substr below: with a shorter log the unsigned subtraction would wrap and substr
  // would throw instead of reporting a plain failure.
  ASSERT_GE(debug.log.size(), tail.size());
  EXPECT_EQ(debug.log.substr(debug.log.size() - tail.size()), tail);
  EXPECT_EQ(debug.left, std::vector<std::string>{next});
}

TEST(ParseCall, RunLogByMode) {
  const std::string open = Compact("21:03:14", "Test User on-line at 14400 baud");
  const std::string close = Compact("21:47:55", "Test User off-line");
  const std::string call_line =
      "Test User on node 2 from 21:03:14 to 21:47:55 for a total of 44 minutes.\r\n";
  // Tens and units rulers for 80 columns. Debug mode prints them above the opening line and again
  // above the closing line, so columns can be read off the log.
  const std::string rulers =
      "         1         2         3         4         5         6         7         8\r\n"
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890\r\n";
  struct Case {
    RunLogMode mode;
    std::string want;
  };
  // Debug mode adds its lines around the summary line and doesn't replace it. The 9 in the name
  // field line is the length of "Test User".
  const Case cases[] = {
      {RunLogMode::kNone, ""},
      {RunLogMode::kSummary, call_line},
      {RunLogMode::kDebug, rulers + open + "\r\nName field is 9 characters long.\r\n" + open +
                               "\r\n\r\n" + rulers + close + "\r\n" + call_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    CallBench bench;
    bench.settings.run_log_mode = c.mode;
    // Run on node 2 to show that the node number reaches both the run-log text and the tally.
    bench.Parse(LogStyle::kCompact, {open, Compact("21:10:00", "Menu"), close}, 2);
    EXPECT_EQ(bench.log, c.want);
    // The same in all three modes: the run-log mode changes what is written, not what is counted,
    // so 44 minutes are expected even when the log is empty.
    EXPECT_EQ(bench.tallies.nodes[2].minutes, 44);
    EXPECT_EQ(bench.tallies.nodes[1].minutes, 0);
  }
}

TEST(ParseCall, NameColumns) {
  // "on-line at" at or before column 14 (compact) / 25 (expanded) leaves the name empty.
  struct Case {
    LogStyle style;
    std::string open;
    std::string want;
  };
  // The name's length follows from where "on-line at" stands. In compact style the text starts at
  // column 13, so "X on-line at" has it at column 15 and the name gets 15 - 14 = 1 character.
  const Case cases[] = {
      {LogStyle::kCompact, Compact("10:00:00", "X on-line at"), "X"},
      {LogStyle::kCompact, Compact("10:00:00", " on-line at"), ""},
      {LogStyle::kCompact, Compact("10:00:00", "on-line at"), ""},
      {LogStyle::kExpanded, Expanded("10:00:00", "Jo Doe on-line at"), "Jo Doe"},
      {LogStyle::kExpanded, Expanded("10:00:00", "on-line at"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    CallBench bench;
    // The chat line is there to make the name visible, since the report prints it padded to a
    // known width.
    bench.Parse(c.style, {c.open, Compact("10:00:00", "Reason for chat : r")});
    EXPECT_EQ(bench.chat, c.want + std::string(25 - c.want.size(), ' ') + "r\r\n");
  }
}

TEST(ParseCall, ResetsSpinner) {
  CallBench bench;
  // Stands for a step left over from an earlier call; the parse must start the spinner afresh and
  // not carry it on.
  bench.progress.spinner_step = 3.5f;
  bench.Parse(LogStyle::kCompact,
              {Compact("10:00:00", "A on-line at"), Compact("10:01:00", "off-line")});
  EXPECT_EQ(bench.progress.spinner_step, 1.0f);
}

TEST(Durations, MinutesBetween) {
  EXPECT_EQ(MinutesBetween("21:03:14", "00:12:40"), 189);
  EXPECT_EQ(MinutesBetween("10:00:05", "10:00:59"), 0);
  // An empty stamp counts as minute 0. As the end it is the smaller one, so a day is added: 0 +
  // 1440 - 30 = 1410.
  EXPECT_EQ(MinutesBetween("", "00:30:00"), 30);
  EXPECT_EQ(MinutesBetween("00:30:00", ""), 1410);
  // Fractions are kept here; rounding happens when the minutes reach the tally, where the same
  // stamps give 30.
  EXPECT_EQ(MinutesBetween("00:00:00", ".5:.5:00"), 30.5);
  EXPECT_EQ(MinutesBetween("-1:-5:00", "00:10"), 75);
  // One day is added at most, so the result can be negative: -4599. The tally turns such a call
  // into 0 minutes, as the table for ParseCall expects.
  EXPECT_EQ(MinutesBetween("99:99:00", "00:00:00"), 1440 - 6039);
  // A cut-off stamp uses what is there: 12 * 60 plus the single digit 3.
  EXPECT_EQ(MinuteOfDay("12:3"), 723);
}

}  // namespace
