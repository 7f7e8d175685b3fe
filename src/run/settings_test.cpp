// Reading logtaly.cfg: key lines, sections and the lines they consume, and the checks.
#include "run/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_platform.h"

namespace {

// Each call starts from a fresh record, so a field the text doesn't set shows its default from
// settings.h. With the count-today flag left at false, the day divisor comes out one below the
// days.
Settings Read(const std::string& text, bool count_today = false) {
  Settings s;
  ReadSettings(text, count_today, &s);
  return s;
}

// Keeps the list's order and duplicates, so comparing the result with a plain vector checks the
// order of entries as well as their number. Names are left out; EntriesAsWritten looks at those.
std::vector<std::string> Keys(const std::vector<DoorEntry>& list) {
  std::vector<std::string> keys;
  for (const DoorEntry& e : list) keys.push_back(e.key);
  return keys;
}

// What CheckSettings prints, one string per line.
std::string Checked(const Settings& s, bool* failed = nullptr) {
  FakeConsole console(false);
  bool f = CheckSettings(s, &console);
  // Written on every call that passes a pointer, so a test can reuse one flag for several checks
  // without resetting it.
  if (failed) *failed = f;
  return console.output_;
}

// Compared byte for byte and joined in the order of the checks, so the uneven wording matters: the
// first two end in a full stop, the next five don't, and Graph_File alone stands without quotes.
const char kMsg1[] = "Can't run!  BBS_TYPE not specified.  Enter RA2 or TBBS on BBS_TYPE line.\n";
const char kMsg2[] = "Can't run!  'Number_of_Days' not found in LOGTALY.CFG.\n";
const char kMsg3[] = "Can't run!  'Overwrite' not found in LOGTALY.CFG\n";
const char kMsg4[] = "Can't run!  'Output_Name' not found in LOGTALY.CFG\n";
const char kMsg5[] = "Can't run!  Graph_File not found in LOGTALY.CFG\n";
const char kMsg6[] = "Can't run!  'LOGTALY_Log_Mode' not found in LOGTALY.CFG\n";
const char kMsg7[] = "Can't run!  'Progress_Display' not found in LOGTALY.CFG\n";
// For a line that is present with a value out of range; an absent NUMBER_OF_DAYS gets kMsg2
// instead. LAST_NODE has no such message, since it may be left out and the node count is then 1.
const char kDaysMsg[] = "Can't run!  Number_of_Days must be a number of 1 or more.\n";
const char kNodeMsg[] = "Can't run!  Last_Node must be a whole number from 1 to 255.\n";

// Passes every check as it stands. It ends in CR LF so that a test can append a line, and an
// appended key overrides the one here, as the last occurrence wins. HintsForCommonSlips searches
// it for the exact text of the NUMBER_OF_DAYS and OVERWRITE lines, so changing those breaks that
// test.
const char kComplete[] =
    "BBS_TYPE=TBBS\r\nNUMBER_OF_DAYS=7\r\nOVERWRITE=TRUE\r\nOUTPUT_NAME=ACT\r\n"
    "GRAPH_FILE=GRAPH\r\nLOGTALY_LOG_MODE=SUMMARY\r\nPROGRESS_DISPLAY=NONE\r\n";

TEST(ReadSettings, KeyLines) {
  // Keys ignore case, but a blank before "=" is part of the key.
  EXPECT_TRUE(Read("number_of_days=14").number_of_days_given);
  EXPECT_EQ(Read("number_of_days=14").number_of_days, 14);
  // The key compared is "NUMBER_OF_DAYS " with its blank, which matches no setting, so the line
  // counts as missing, not as a bad value.
  EXPECT_FALSE(Read("NUMBER_OF_DAYS =14").number_of_days_given);
  EXPECT_FALSE(Read(" OVERWRITE=TRUE").overwrite_given);

  // Values are taken by the number rule and in capitals, not trimmed.
  EXPECT_EQ(Read("NUMBER_OF_DAYS=7 days").number_of_days, 7);
  // The number rule passes over a leading blank and, in the line above, stops at the blank after
  // the 7. Names get no such treatment: " g " below keeps both its blanks.
  EXPECT_EQ(Read("NUMBER_OF_DAYS= 7").number_of_days, 7);
  // 7 days less one gives 6 while the count-today flag is off; with it on, in the next line, all 7
  // count.
  EXPECT_EQ(Read("NUMBER_OF_DAYS=7").day_divisor, 6);
  EXPECT_EQ(Read("NUMBER_OF_DAYS=7", true).day_divisor, 7);
  EXPECT_EQ(Read("output_name=c:\\ra\\act").output_name, "C:\\RA\\ACT");
  EXPECT_EQ(Read("GRAPH_FILE= g ").graph_file, " G ");
  // The blank after TRUE stays in the value, which then isn't "TRUE" and reads as false.
  EXPECT_FALSE(Read("OVERWRITE=TRUE ").overwrite);

  // Unusable values pass their check and take the fallback.
  for (const char* value : {"False", "YES"}) {
    Settings s = Read(std::string("OVERWRITE=") + value);
    // The given flag records that the line was there, not that its value was usable. The checks
    // for a missing setting rest on this flag, so OVERWRITE=YES doesn't stop a run.
    EXPECT_TRUE(s.overwrite_given) << value;
    EXPECT_FALSE(s.overwrite) << value;
  }
  EXPECT_TRUE(Read("Overwrite=true").overwrite);
  EXPECT_EQ(Read("PROGRESS_DISPLAY=Baton").progress_mode, ProgressMode::kBaton);
  EXPECT_EQ(Read("PROGRESS_DISPLAY=percent").progress_mode, ProgressMode::kPercent);
  EXPECT_EQ(Read("PROGRESS_DISPLAY=BAR").progress_mode, ProgressMode::kBar);
  Settings spinner = Read("PROGRESS_DISPLAY=Spinner");
  // kNone is also the default, so the mode alone can't tell an unknown value from an absent line;
  // the given flag can.
  EXPECT_EQ(spinner.progress_mode, ProgressMode::kNone);
  EXPECT_TRUE(spinner.progress_mode_given);
  EXPECT_EQ(Read("LOGTALY_LOG_MODE=none").run_log_mode, RunLogMode::kNone);
  EXPECT_EQ(Read("LOGTALY_LOG_MODE=Debug").run_log_mode, RunLogMode::kDebug);
  EXPECT_EQ(Read("LOGTALY_LOG_MODE=full").run_log_mode, RunLogMode::kSummary);
  EXPECT_EQ(Read("").orientation, GraphOrientation::kPortrait);
  EXPECT_EQ(Read("GRAPH_ORIENTATION=portrait").orientation, GraphOrientation::kPortrait);
  // Here the fallback differs from the default: without the line the graph is portrait, but a
  // value other than PORTRAIT, such as "wide", turns it to landscape.
  EXPECT_EQ(Read("GRAPH_ORIENTATION=wide").orientation, GraphOrientation::kLandscape);

  // A comment holding "=" is a key line whose key matches nothing.
  EXPECT_FALSE(Read("; OUTPUT_NAME=X").output_name_given);
}

TEST(ReadSettings, LastOccurrenceWins) {
  Settings s = Read("OUTPUT_NAME=A\r\nOUTPUT_NAME=B\r\nNUMBER_OF_DAYS=9\r\nNUMBER_OF_DAYS=3\r\n");
  EXPECT_EQ(s.output_name, "B");
  EXPECT_EQ(s.number_of_days, 3);

  // The BBS type keeps its last value but is valid when any occurrence was.
  Settings bbs = Read("BBS_TYPE=RA2\r\nBBS_TYPE=WILDCAT\r\n");
  EXPECT_EQ(bbs.bbs_type, "WILDCAT");
  // Validity is only ever set, not cleared, so WILDCAT after RA2 replaces the type yet brings no
  // BBS_TYPE message.
  EXPECT_TRUE(bbs.bbs_type_valid);
  EXPECT_TRUE(Read("BBS_TYPE=ra2").bbs_type_valid);
  EXPECT_TRUE(Read("BBS_TYPE=TBBS").bbs_type_valid);
  EXPECT_EQ(Read("BBS_TYPE=TBBS").dialect, LogDialect::kRa);
  EXPECT_TRUE(Read("BBS_TYPE=elebbs").bbs_type_valid);
  EXPECT_EQ(Read("BBS_TYPE=elebbs").dialect, LogDialect::kEleBbs);
  // Unlike validity, the dialect follows the last line: RA2 after ELEBBS must bring it back to
  // kRa.
  EXPECT_EQ(Read("BBS_TYPE=ELEBBS\r\nBBS_TYPE=RA2").dialect, LogDialect::kRa);
  EXPECT_TRUE(Read("BBS_TYPE=EleGo").bbs_type_valid);
  EXPECT_EQ(Read("BBS_TYPE=EleGo").dialect, LogDialect::kEleGo);
  EXPECT_FALSE(Read("BBS_TYPE=RA").bbs_type_valid);
  EXPECT_FALSE(Read("BBS_TYPE=RA2 ").bbs_type_valid);

  // An empty game file value counts as no line at all.
  Settings games = Read("GAME_FILE_15=DOORS\r\nGAME_FILE_15=\r\nGAME_FILE_7=\r\n");
  EXPECT_TRUE(games.game_file_15_given);
  // The empty second line must not wipe out DOORS, nor may an empty line on its own set the given
  // flag, as the last check here shows.
  EXPECT_EQ(games.game_file_15, "DOORS");
  EXPECT_EQ(games.game_file_7, "");
  EXPECT_FALSE(Read("GAME_FILE_15=").game_file_15_given);
}

// Numbers run from first to first + count - 1, and each line ends in CR LF: Entries("M", 42, 8)
// gives "M42=Door 42" to "M49=Door 49".
std::string Entries(const char* prefix, int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    text += prefix;
    text += std::to_string(i) + "=Door " + std::to_string(i) + "\r\n";
  }
  return text;
}

TEST(ReadSettings, GamesSections) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> type15, type7;
    bool tracking;
    // These two show which lines the reader took as part of a section. A NUMBER_OF_DAYS line
    // placed where a section ends is missed if it was consumed, while OUTPUT_NAME further on shows
    // that normal reading has resumed.
    bool days_given, output_given;
  };
  // The keys expected when the lists are full. In the shared case 60 Type 15 entries and M1 to M40
  // make 100, so the NUMBER_OF_DAYS line after them ends the section and is lost. M42 to M49 are
  // then ordinary key lines that match no setting, and OUTPUT_NAME is read.
  std::vector<std::string> hundred, sixty, forty;
  for (int i = 1; i <= 100; ++i) hundred.push_back(std::to_string(i));
  for (int i = 1; i <= 60; ++i) sixty.push_back(std::to_string(i));
  for (int i = 1; i <= 40; ++i) forty.push_back(std::string("M") + std::to_string(i));
  // How a section ends decides what follows. An empty line is consumed and normal reading goes on.
  // A header right after an entry is swallowed, so its own section doesn't open and M1=B is a key
  // line matching nothing. After a ";" line the next header does open its section, which is why
  // the rows that fill both lists put one between them.
  const Case cases[] = {
      {"two entries, the empty line consumed",
       "[Type_15_Games]\r\n34=Legend of the Red Dragon\r\n35=Trivia\r\n\r\nOUTPUT_NAME=X\r\n",
       {"34", "35"},
       {},
       true,
       false,
       true},
      {"one entry: door tracking on",
       "[TYPE_15_GAMES]\r\n34=Legend\r\n\r\nOUTPUT_NAME=X\r\n",
       {"34"},
       {},
       true,
       false,
       true},
      {"a setting's line right after the entries is no entry, nor a setting",
       "[TYPE_15_GAMES]\r\n34=A\r\nNUMBER_OF_DAYS=7\r\n\r\nOUTPUT_NAME=X\r\n",
       {"34"},
       {},
       true,
       false,
       true},
      {"a key line that is no setting's is an entry",
       "[TYPE_15_GAMES]\r\n34=A\r\nNUMBER_OF_DAY=7\r\n\r\nOUTPUT_NAME=X\r\n",
       {"34", "NUMBER_OF_DAY"},
       {},
       true,
       false,
       true},
      {"a comment line ends the section; the line after it is read again",
       "[TYPE_15_GAMES]\r\n34=A\r\n;end\r\nNUMBER_OF_DAYS=7\r\n",
       {"34"},
       {},
       true,
       true,
       false},
      {"a header after the last entry is swallowed",
       "[TYPE_15_GAMES]\r\n34=A\r\n[TYPE_7_GAMES]\r\nM1=B\r\nOUTPUT_NAME=X",
       {"34"},
       {},
       true,
       false,
       true},
      {"one Type 7 entry, last in the file, no line end",
       "[TYPE_7_GAMES]\r\nM1=Trivia",
       {},
       {"M1"},
       true,
       false,
       false},
      {"one entry in each section makes two",
       "[TYPE_15_GAMES]\r\n34=A\r\n;\r\n[TYPE_7_GAMES]\r\nM1=B\r\n",
       {"34"},
       {"M1"},
       true,
       false,
       false},
      {"a line without '=' is a whole key",
       "[TYPE_15_GAMES]\r\nLORD\r\n35=X\r\n",
       {"LORD", "35"},
       {},
       true,
       false,
       false},
      {"100 entries: the 101st ends the section and is consumed",
       "[TYPE_15_GAMES]\r\n" + Entries("", 1, 100) + "NUMBER_OF_DAYS=7\r\nOUTPUT_NAME=X\r\n",
       hundred,
       {},
       true,
       false,
       true},
      {"the two lists share 100 positions",
       std::string("[TYPE_15_GAMES]\r\n") + Entries("", 1, 60) + ";\r\n[TYPE_7_GAMES]\r\n" +
           Entries("M", 1, 40) + "NUMBER_OF_DAYS=7\r\n" + Entries("M", 42, 8) + "OUTPUT_NAME=X\r\n",
       sixty, forty, true, false, true},
      {"other errorlevels end at a line not starting 1-9, which is consumed",
       "[other errorlevels]\r\n12 stuff\r\n9\r\nNUMBER_OF_DAYS=7\r\nOUTPUT_NAME=X\r\n",
       {},
       {},
       false,
       false,
       true},
      {"other errorlevels: a 0 line ends it",
       "[OTHER ERRORLEVELS]\r\n0\r\nNUMBER_OF_DAYS=7\r\n",
       {},
       {},
       false,
       true,
       false},
      {"a header holding '=' is a key line",
       "[TYPE_15_GAMES]=\r\n34=A\r\n",
       {},
       {},
       false,
       false,
       false},
      {"an empty section: no door tracking",
       "[TYPE_15_GAMES]\r\n\r\n[TYPE_7_GAMES]\r\n",
       {},
       {},
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = Read(c.text);
    EXPECT_EQ(Keys(s.type15), c.type15);
    EXPECT_EQ(Keys(s.type7), c.type7);
    EXPECT_EQ(s.door_tracking, c.tracking);
    // The count covers both lists together, as they share the 100 positions.
    EXPECT_EQ(s.entry_count, static_cast<int>(c.type15.size() + c.type7.size()));
    EXPECT_EQ(s.number_of_days_given, c.days_given);
    EXPECT_EQ(s.output_name_given, c.output_given);
  }
}

TEST(ReadSettings, EntriesAsWritten) {
  Settings s = Read("[TYPE_15_GAMES]\r\n34 = Legend=of the Red Dragon\r\nlord\r\n");
  // ASSERT, not EXPECT: the lines below index the list, and with fewer than two entries they would
  // read past its end.
  ASSERT_EQ(s.type15.size(), 2u);
  EXPECT_EQ(s.type15[0].key, "34 ");
  // Only the first "=" splits the line, so the second stays in the name, and the blanks on both
  // sides of the split are kept.
  EXPECT_EQ(s.type15[0].name, " Legend=of the Red Dragon");
  EXPECT_EQ(s.type15[1].key, "lord");
  EXPECT_EQ(s.type15[1].name, "");
  // A second Type 15 section starts the list afresh.
  Settings again = Read("[TYPE_15_GAMES]\r\n1=A\r\n2=B\r\n\r\n[TYPE_15_GAMES]\r\n3=C\r\n");
  EXPECT_EQ(Keys(again.type15), std::vector<std::string>{"3"});
  // Emptied by a later section, the list leaves door tracking on: it is never turned off.
  again = Read("[TYPE_15_GAMES]\r\n1=A\r\n\r\n[TYPE_15_GAMES]\r\n\r\n");
  EXPECT_TRUE(again.type15.empty());
  EXPECT_EQ(again.entry_count, 0);
  // After the read, door_tracking can be true with entry_count at 0, so neither can be worked out
  // from the other.
  EXPECT_TRUE(again.door_tracking);
}

TEST(ReadSettings, WebFiles) {
  // The file names in capitals as the others; the board's name as written, blanks kept.
  Settings s = Read("Html_File=www\\stats\r\nJson_File=stats\r\nBoard_Name= The Caf\x82 BBS\r\n");
  EXPECT_EQ(s.html_file, "WWW\\STATS");
  EXPECT_EQ(s.json_file, "STATS");
  // The byte 0x82 must come through unchanged. In the literal the blank after it also ends the hex
  // escape; a hex digit there, such as the B of BBS, would be taken into it.
  EXPECT_EQ(s.board_name, " The Caf\x82 BBS");
  // Absent, nothing is written; inside a games section, they are settings, not doors.
  EXPECT_TRUE(Read("Output_Name=X\r\n").html_file.empty());
  const Settings inside = Read("[Type_7_Games]\r\nM1=B\r\nHtml_File=X\r\nBoard_Name=Y\r\n");
  EXPECT_EQ(Keys(inside.type7), std::vector<std::string>{"M1"});
  // Both lines are set aside for CheckSettings to report, and neither joins M1 as a door.
  EXPECT_EQ(inside.settings_in_sections.size(), 2u);
}

TEST(CheckSettings, MessagesInOrder) {
  bool failed = false;
  EXPECT_EQ(Checked(Read(""), &failed),
            std::string(kMsg1) + kMsg2 + kMsg3 + kMsg4 + kMsg5 + kMsg6 + kMsg7);
  EXPECT_TRUE(failed);
  // A valid type removes just the first message; the others keep their order.
  EXPECT_EQ(Checked(Read("BBS_TYPE=TBBS")),
            std::string(kMsg2) + kMsg3 + kMsg4 + kMsg5 + kMsg6 + kMsg7);
  // Neither appended line stops the run: the key with a blank matches nothing while the real
  // NUMBER_OF_DAYS is already there, and YES still counts as an Overwrite line.
  EXPECT_EQ(Checked(Read(std::string(kComplete) + "NUMBER_OF_DAYS =7\r\nOVERWRITE=YES\r\n")), "");
  // RA is not an accepted type and there is no Overwrite line, hence messages 1 and 3. The days
  // and node lines are present but out of range, 0 and 300, and their messages come after those
  // for missing settings. The X values pass, since only the presence of those lines is checked.
  EXPECT_EQ(Checked(Read("BBS_TYPE=RA\r\nOUTPUT_NAME=A\r\nGRAPH_FILE=B\r\nLOGTALY_LOG_MODE=X\r\n"
                         "PROGRESS_DISPLAY=X\r\nNUMBER_OF_DAYS=0\r\nLAST_NODE=300\r\n")),
            std::string(kMsg1) + kMsg3 + kDaysMsg + kNodeMsg);
  Checked(Read(kComplete), &failed);
  EXPECT_FALSE(failed);
  // A typo stands where its key's range message would; a later line wins.
  EXPECT_EQ(Checked(Read("BBS_TYPE=RA\r\nOUTPUT_NAME=A\r\nGRAPH_FILE=B\r\nLOGTALY_LOG_MODE=X\r\n"
                         "PROGRESS_DISPLAY=X\r\nNUMBER_OF_DAYS=3o\r\nLAST_NODE=300\r\n")),
            std::string(kMsg1) + kMsg3 + "Can't run!  Number_of_Days=3O is not a whole number.\n" +
                kNodeMsg);
  // The second line must clear the typo left by "3o" as well as set the number, or the run would
  // still stop.
  EXPECT_EQ(Checked(Read(std::string(kComplete) + "NUMBER_OF_DAYS=3o\r\nNUMBER_OF_DAYS=3\r\n")),
            "");
}

TEST(CheckSettings, HintsForCommonSlips) {
  // The slip makes the settings look missing; the hint under the stops says what it is.
  std::string unix_text = kComplete;
  // Erasing one character at each CR LF takes the CR and leaves the line feed. With no CR left the
  // whole text is one line, whose BBS_TYPE value runs on past TBBS, so even the first check fails.
  for (size_t at; (at = unix_text.find("\r\n")) != std::string::npos;) unix_text.erase(at, 1);
  std::string blanks = kComplete;
  // 16 is the length of "NUMBER_OF_DAYS=7", and in the next line of "OVERWRITE=TRUE" with its CR
  // LF. The search there is case-sensitive, so it passes over the lower-case line just put in and
  // removes the original, leaving only the keys with blanks.
  blanks.replace(blanks.find("NUMBER_OF_DAYS=7"), 16, "Number_of_Days =7\r\n  overwrite=TRUE");
  blanks.erase(blanks.find("OVERWRITE=TRUE\r\n"), 16);
  struct Case {
    const char* what;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"line feeds only", unix_text,
       std::string(kMsg1) + kMsg2 + kMsg3 + kMsg4 + kMsg5 + kMsg6 + kMsg7 +
           "logtaly.cfg has Unix line ends; LOGTALY reads CR LF lines\n"},
      {"blanks around keys", blanks,
       std::string(kMsg2) + kMsg3 + "'NUMBER_OF_DAYS ' has a blank before '='\n" +
           "'  OVERWRITE' has a blank before its name\n"},
      // A slip that stops nothing gets no hint: the run goes on.
      {"a blank key beside the setting", std::string(kComplete) + "LAST_NODE =3\r\n", ""},
      {"a line feed inside CR LF lines", std::string(kComplete) + "; a\nb\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Checked(Read(c.text)), c.want);
  }
}

TEST(CheckSettings, SettingsInsideASection) {
  // Each setting's line inside a games section stops the run, one line each in file order,
  // after the other checks; the line after an empty line is a setting again.
  const std::string text =
      "OUTPUT_NAME=ACT\r\nGRAPH_FILE=GRAPH\r\nLOGTALY_LOG_MODE=NONE\r\nNUMBER_OF_DAYS=7\r\n"
      "[Type_15_Games]\r\n34=A\r\nOverwrite=False\r\nOverwrite =False\r\nnumber_of_days=3\r\n"
      "\r\nPROGRESS_DISPLAY=BAR\r\n[type_7_games]\r\nM1=B\r\nGame_File_7=X\r\n";
  const Settings s = Read(text);
  // The 3 inside the section is reported but not applied, so the 7 from before the header stands.
  EXPECT_EQ(s.number_of_days, 7);
  EXPECT_TRUE(s.progress_mode_given);
  EXPECT_TRUE(s.game_file_7.empty());
  // "Overwrite =False" matches no setting because of its blank, so it becomes a door, while
  // "Overwrite=False" just above it doesn't. Neither settings line ends the section, or this entry
  // would not be in the list.
  EXPECT_EQ(Keys(s.type15), (std::vector<std::string>{"34", "Overwrite "}));
  EXPECT_EQ(Keys(s.type7), std::vector<std::string>{"M1"});
  const std::string tail = ": settings go before the sections, or after an empty line.\n";
  // Message 1 is due as the text has no BBS_TYPE, and message 3 because its one proper Overwrite
  // line is inside the section and so doesn't count as given. Lines and headers are quoted in the
  // case they were written in.
  EXPECT_EQ(Checked(s), std::string(kMsg1) + kMsg3 +
                            "Can't run!  Overwrite=False stands inside [Type_15_Games]" + tail +
                            "Can't run!  number_of_days=3 stands inside [Type_15_Games]" + tail +
                            "Can't run!  Game_File_7=X stands inside [type_7_games]" + tail);

  // The line that ends a full list is inside it too, and told of; the list has ended.
  std::string full = std::string(kComplete) + "[TYPE_15_GAMES]\r\n";
  for (int i = 1; i <= 100; ++i) full += std::to_string(i) + "=X\r\n";
  bool failed = false;
  const Settings after_full = Read(full + "Last_Node=4\r\nLast_Node=5\r\n");
  // Last_Node=4 is the 101st line of the section: it ends the full list and is reported, not
  // applied. Last_Node=5 is then read as a normal setting, which is why there is one message and
  // not two.
  EXPECT_EQ(after_full.node_count, 5);
  EXPECT_EQ(Checked(after_full, &failed),
            "Can't run!  Last_Node=4 stands inside [TYPE_15_GAMES]" + tail);
  EXPECT_TRUE(failed);
}

TEST(CheckSettings, NumberOfDaysAndLastNodeRanges) {
  struct Case {
    const char* line;
    const char* message;  // "" when the value passes
  };
  // Days may have a fraction but must be at least 1; the node must be whole. 3.4028235E+38 is
  // about the largest value a float holds, so the next step up is refused. A typo's message
  // replaces the range message: 300X is told of once, as a typo. "thirty" has no number before its
  // letters, so it gets the range message.
  const Case cases[] = {
      {"NUMBER_OF_DAYS=1", ""},
      {"NUMBER_OF_DAYS=7.5", ""},
      {"NUMBER_OF_DAYS=1E30", ""},
      {"NUMBER_OF_DAYS=3.4028235E+38", ""},
      {"NUMBER_OF_DAYS=3.4028236E+38", kDaysMsg},
      {"NUMBER_OF_DAYS=1E39", kDaysMsg},
      {"NUMBER_OF_DAYS=0", kDaysMsg},
      {"NUMBER_OF_DAYS=0.5", kDaysMsg},
      {"NUMBER_OF_DAYS=-5", kDaysMsg},
      {"NUMBER_OF_DAYS=thirty", kDaysMsg},
      {"LAST_NODE=1", ""},
      {"LAST_NODE=255", ""},
      {"LAST_NODE= 4 nodes", ""},
      {"LAST_NODE=0", kNodeMsg},
      {"LAST_NODE=256", kNodeMsg},
      {"LAST_NODE=2.5", kNodeMsg},
      {"LAST_NODE=-1", kNodeMsg},
      {"LAST_NODE=abc", kNodeMsg},
      // A letter right after the number is a typo, not the number alone; a blank between
      // them, or an exponent with its digits, is not.
      {"NUMBER_OF_DAYS=3o", "Can't run!  Number_of_Days=3O is not a whole number.\n"},
      {"NUMBER_OF_DAYS= 30X ", "Can't run!  Number_of_Days=30X is not a whole number.\n"},
      {"NUMBER_OF_DAYS=0O", "Can't run!  Number_of_Days=0O is not a whole number.\n"},
      {"NUMBER_OF_DAYS=7DAYS", "Can't run!  Number_of_Days=7DAYS is not a whole number.\n"},
      {"NUMBER_OF_DAYS=1.5e", "Can't run!  Number_of_Days=1.5E is not a whole number.\n"},
      {"NUMBER_OF_DAYS=1E3X", "Can't run!  Number_of_Days=1E3X is not a whole number.\n"},
      {"NUMBER_OF_DAYS=7 days", ""},
      {"NUMBER_OF_DAYS=30\t", ""},
      {"NUMBER_OF_DAYS=30;", ""},
      {"LAST_NODE=3O", "Can't run!  Last_Node=3O is not a whole number.\n"},
      {"LAST_NODE=\t2b", "Can't run!  Last_Node=2B is not a whole number.\n"},
      {"LAST_NODE=300X", "Can't run!  Last_Node=300X is not a whole number.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    bool failed = false;
    // The row's line goes last, without a line end, so its NUMBER_OF_DAYS overrides the 7 in
    // kComplete. All else passes, so whatever is printed comes from this line.
    EXPECT_EQ(Checked(Read(std::string(kComplete) + c.line), &failed), c.message);
    // An empty message has '\0' as its first character, so the run must be stopped exactly when
    // the row expects a message.
    EXPECT_EQ(failed, c.message[0] != '\0');
  }
}

}  // namespace
