// Tests of the door exit import: batch lines, menu records, the listing and the whole import.
#include "logtset/door_exit_import.h"

#include <gtest/gtest.h>

#include <functional>

#include "testing/test_board.h"

// Checks the door exit import from its smallest parts up to the whole dialogue. The first tests
// call the parsing and listing functions directly with lines, record bytes and directories. The
// later ones use ImportRun, which gives the import a scripted keyboard and an output file and
// returns the text written. Scripted answers are used up in order: a batch file name and a
// confirmation, repeated until the count is accepted, then the Type 7 question. A changed prompt
// order therefore shifts each answer after it.
TEST(Type15Entry, LevelAndName) {
  struct Case {
    const char* line;
    const char* want;
  };
  // The level is up to three characters from 11 places after the start of ERRORLEVEL, and the name
  // starts 5 places after the start of GOTO. With no GOTO the name starts at index 4: in "IF
  // ERRORLEVEL 7 CALL DOOR.BAT" that is just past "IF E", which gives "RRORLEVEL 7 CALL DOOR.BAT".
  // Text that is no number, such as "han" from "handling", gives level 0.
  const Case cases[] = {
      {"IF ERRORLEVEL 34 GOTO LORD", "34=LORD"},
      {"if errorlevel 5 goto trivia", "5=trivia"},
      {"IF ERRORLEVEL 1234 GOTO BIG", "123=BIG"},  // three characters of level
      {"IF ERRORLEVEL 7 CALL DOOR.BAT", "7=RRORLEVEL 7 CALL DOOR.BAT"},
      {"REM errorlevel handling", "0=errorlevel handling"},
      {"IF ERRORLEVEL  5 GOTO X", "5=X"},    // level text " 5 "
      {"IF ERRORLEVEL 1 0 GOTO X", "10=X"},  // blanks inside the number are skipped
      {"IF ERRORLEVEL 9 GOTO", "9="},        // nothing after GOTO
      {"ERRORLEVEL9", "0=RLEVEL9"},          // ends before the level text
      {"ERRORLEVEL 3", "3=RLEVEL 3"},
      {"ERR", "0="},                                      // shorter than the name's start
      {"GOTO X IF ERRORLEVEL 2", "2=X IF ERRORLEVEL 2"},  // the first GOTO anywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Type15Entry(c.line), c.want);
  }
  // Only the word has to be there, so remarks count as exits too. A blank inside the word, as in
  // the next line, breaks the match.
  EXPECT_TRUE(IsErrorlevelLine("rem ErrorLevel"));
  EXPECT_FALSE(IsErrorlevelLine("IF ERROR LEVEL 3 GOTO X"));
}

TEST(Type7Entries, PromptThenRecordsWholeAndCutShort) {
  const std::string prompt = MenuPrompt();  // type 7, yet never an entry
  const std::string door = MenuRecord(7, "DOOR.BAT");
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> want;
  };
  std::string long_data = MenuRecord(7, "");
  // Byte 276 is the data length and the data starts at 277. Where char is signed, 200 is stored as
  // a negative value, so this also checks that the length is read as unsigned before it is capped
  // at 135.
  long_data[276] = static_cast<char>(200);  // longer than the field: all 135 characters
  long_data.replace(277, 135, std::string(135, 'x'));
  // Bytes 277 to 279 survive, which is "ABC". The length byte still says 10, so the entry is
  // filled up with seven zero bytes.
  std::string cut_data = MenuRecord(7, "ABCDEFGHIJ").substr(0, 280);  // ends inside the data
  // Records are 464 bytes apart, but only the first 414 are examined. A record one byte short
  // (463) is therefore still whole, while one cut at 36 or 200 bytes loses its length byte, reads
  // it as 0 and gives an empty entry. A lone type byte after the prompt does the same.
  const Case cases[] = {
      {"empty file", "", {}},
      {"the prompt alone (464)", prompt, {}},
      {"the prompt cut short", prompt.substr(0, 300), {}},
      {"one byte 7 after the prompt (465)", prompt + '\x07', {""}},
      {"prompt, type 7, type 1 (1392 bytes)", prompt + door + MenuRecord(1, "MENU"), {"DOOR.BAT"}},
      {"prompt, record, 36 bytes of a type 7 (964)",
       prompt + door + door.substr(0, 36),
       {"DOOR.BAT", ""}},
      {"a record less a byte after the prompt (927)", prompt + door.substr(0, 463), {"DOOR.BAT"}},
      {"third record cut before the data", prompt + MenuRecord(1, "") + door.substr(0, 200), {""}},
      {"cut inside the data", prompt + cut_data, {std::string("ABC") + std::string(7, '\0')}},
      {"length above 135", prompt + long_data, {std::string(135, 'x')}},
      {"duplicates kept", prompt + door + door, {"DOOR.BAT", "DOOR.BAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Type7Entries(c.bytes), c.want);
  }
}

// The names a listing gives, or "failed: ERR".
std::vector<std::string> Listed(TestBoard* board, const std::string& menu_directory) {
  std::vector<std::string> names;
  std::string err;
  if (!ListMenuFiles(&board->files, menu_directory, &names, &err)) return {"failed: " + err};
  return names;
}

TEST(ListMenuFiles, MnuFilesSortedInCapitals) {
  TestBoard board;
  for (const char* name :
       {"main.MNU", "Games.mnu", "GAMES.MNU", "a.mnu", "B.MNU", "notes.txt", "x.mnu.bak"})
    board.host.AddFile(std::string("/c/RA/MENUS/") + name, "");
  board.host.AddDirectory("/c/RA/MENUS/dir.mnu");
  const std::vector<std::string> want = {"a.mnu", "B.MNU", "GAMES.MNU", "Games.mnu", "main.MNU"};
  EXPECT_EQ(Listed(&board, "C:\\RA\\MENUS\\"), want);
  EXPECT_EQ(Listed(&board, "c:\\ra\\menus\\"), want);
  // Text after the last separator is the start of the names.
  EXPECT_EQ(Listed(&board, "C:\\RA\\MENUS\\g"),
            (std::vector<std::string>{"GAMES.MNU", "Games.mnu"}));
  EXPECT_TRUE(Listed(&board, "C:\\RA\\NOMENUS\\").empty());
  EXPECT_TRUE(Listed(&board, "D:\\MENUS\\").empty());  // unmapped drive
}

// The file LOGTSET writes: the lines, then the empty line that ends its last section.
std::string CfgLines(const std::vector<std::string>& lines) { return CrLfLines(lines) + "\r\n"; }

// Runs the import into a LOGTALY.CFG of its own and returns what it wrote.
struct ImportRun {
  TestBoard board;
  bool finished = false;
  std::vector<std::string> unread;
  std::string Run() {
    std::string err;
    std::unique_ptr<OutputFile> file = board.files.Create("OUT.CFG", &err);
    TextWriter cfg(file.get());
    finished = ImportDoorExits(board.platform, &cfg, "C:\\RA", &unread);
    EXPECT_TRUE(cfg.Finish(false, &err)) << err;
    return board.host.Contents("/run/OUT.CFG");
  }
};

// A copy separate from the import's own table, so that a change of wording there shows up as a
// failed test.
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

const std::vector<std::string> kType7Header = {
    "; Put all of your Type 7 exits in the next section.  Use the Type 7's",
    "; Optional Data, followed by an equal sign (=), followed by whatever",
    "; name you want it called in the report.  As with the Type 15's, you",
    "; can just delete the lines you don't want reported on.",
    "[Type_7_Games]",
};

// The first list is taken by value, so the shared header lists stay unchanged.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ImportDoorExits, BatchLoopUntilConfirmedThenType15Only) {
  ImportRun run;
  run.board.SetConfigRa("C:\\RA\\RA*N.LOG");
  run.board.host.AddFile("/c/bbs/bbs.bat",
                         "@echo off\r\nIF ERRORLEVEL 34 GOTO LORD\r\nrem errorlevel handling\r\n"
                         "if errorlevel 34 goto lord\r\n:LORD\r\n");
  run.board.host.AddFile("/c/other.bat", "IF ERRORLEVEL 9 GOTO X\r\n");
  run.board.keyboard.lines = {"C:\\NONE.BAT", "NO", "c:\\other.bat", "", "", "okay", "N"};
  const std::string cfg = run.Run();
  EXPECT_TRUE(run.finished);
  // The default name, typed as nothing, is C:\BBS\BBS.BAT (names match in any case).
  EXPECT_EQ(cfg, CfgLines(Concat(kType15Header, {"34=LORD", "0=errorlevel handling", "34=lord"})));
  EXPECT_EQ(run.board.keyboard.keys_waited, 1);
  EXPECT_EQ(run.board.console.bells_, 1);
  const std::string& out = run.board.console.output_;
  EXPECT_NE(out.find("Could not find specified file.\n"), std::string::npos);
  EXPECT_NE(out.find("I counted 0 Type 15 exits.  Sound close? \nOkay.  Let's try another one.\n"),
            std::string::npos);
  EXPECT_NE(out.find("I counted 1 Type 15 exits.  Sound close? \nOkay."), std::string::npos);
  EXPECT_NE(out.find("I counted 3 Type 15 exits.  Sound close? \n"), std::string::npos);
  EXPECT_FALSE(run.board.host.Exists("/run/type7.mns"));
  EXPECT_FALSE(run.board.host.Exists("/run/menunams.tmp"));
}

TEST(ImportDoorExits, MissingFileConfirmedWritesHeaderOnly) {
  ImportRun run;
  run.board.keyboard.lines = {"", "yes", "no"};
  EXPECT_EQ(run.Run(), CfgLines(kType15Header));
  EXPECT_EQ(run.board.keyboard.keys_waited, 2);  // once to count, once to import
  EXPECT_EQ(run.board.console.bells_, 2);
}

TEST(ImportDoorExits, Type7FromMenus) {
  ImportRun run;
  run.board.SetConfigRa("", "C:\\RA\\MENUS\\");
  run.board.host.AddFile("/c/bbs/bbs.bat", "IF ERRORLEVEL 5 GOTO X\r\n");
  run.board.host.AddFile("/c/RA/MENUS/main.mnu", MenuPrompt() + MenuRecord(7, "DOOR.BAT") +
                                                     MenuRecord(1, "GAMES") +
                                                     MenuRecord(7, "LORD /N*N"));
  run.board.host.AddFile("/c/RA/MENUS/EMPTY.MNU", "");
  run.board.host.AddFile("/c/RA/MENUS/games.MNU",
                         MenuPrompt() + MenuRecord(7, "DOOR.BAT").substr(0, 463));
  run.board.host.AddFile("/c/RA/MENUS/PROMPT.MNU", MenuPrompt());
  run.board.host.AddFile("/c/RA/MENUS/readme.txt", MenuRecord(7, "NOT.ME"));
  run.board.keyboard.lines = {"", "Y", "yes please"};
  const std::string cfg = run.Run();
  EXPECT_EQ(cfg, CfgLines(Concat(Concat(Concat(kType15Header, {"5=X", ""}), kType7Header),
                                 {"DOOR.BAT=", "DOOR.BAT=", "LORD /N*N="})));
  EXPECT_EQ(run.board.host.Contents("/run/menunams.tmp"),
            CrLfLines({"EMPTY.MNU", "games.MNU", "main.mnu", "PROMPT.MNU"}));
  EXPECT_EQ(
      run.board.host.Contents("/run/type7.mns"),
      CrLfLines({"games.MNU     DOOR.BAT", "main.mnu     DOOR.BAT", "main.mnu     LORD /N*N"}));
  EXPECT_NE(run.board.console.output_.find("C:\\RA\\MENUS\\main.mnu\n"), std::string::npos);
}

TEST(ImportDoorExits, FilesThatCantBeReadAreNamed) {
  // A file that is there but fails to open or read is never a missing, empty or short
  // one: it is named with its reason (the batch file when counted and when imported), and
  // the others are imported as usual.
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem*)> fail;
    std::vector<std::string> errors;
    std::vector<std::string> type15, type7;
  };
  // Each message is followed by the file's host path and the reason.
  const std::string kBatch = "LOGTSET: can't read C:\\BBS\\BBS.BAT: ";
  const std::string kBatchPath = "    /c/bbs/bbs.bat: ";
  const std::vector<std::string> kBoth = {"GAMES.MNU=", "MAIN.MNU="};
  const std::string kDenied = "Permission denied", kIo = "Input/output error";
  const Case cases[] = {
      {"batch file open",
       [](MemoryFileSystem* h) { h->MakeUnreadable("/c/bbs/bbs.bat"); },
       {kBatch + kDenied, kBatchPath + kDenied, kBatch + kDenied, kBatchPath + kDenied},
       {},
       kBoth},
      {"batch file read",
       [](MemoryFileSystem* h) { h->FailReadsOf("/c/bbs/bbs.bat"); },
       {kBatch + kIo, kBatchPath + kIo, kBatch + kIo, kBatchPath + kIo},
       {},
       kBoth},
      {"menu file read",
       [](MemoryFileSystem* h) { h->FailReadsOf("/c/RA/MENUS/GAMES.MNU"); },
       {"LOGTSET: can't read C:\\RA\\MENUS\\GAMES.MNU: " + kIo,
        "    /c/RA/MENUS/GAMES.MNU: " + kIo},
       {"5=X"},
       {"MAIN.MNU="}},
      {"menu file open",
       [](MemoryFileSystem* h) { h->MakeUnreadable("/c/RA/MENUS/MAIN.MNU"); },
       {"LOGTSET: can't read C:\\RA\\MENUS\\MAIN.MNU: " + kDenied,
        "    /c/RA/MENUS/MAIN.MNU: " + kDenied},
       {"5=X"},
       {"GAMES.MNU="}},
      {"CONFIG.RA read",
       [](MemoryFileSystem* h) { h->FailReadsOf("/c/RA/CONFIG.RA"); },
       {"LOGTSET: can't read C:\\RA\\CONFIG.RA: " + kIo, "    /c/RA/CONFIG.RA: " + kIo},
       {"5=X"},
       {}},
      // A menu directory that is there but can't be listed holds no "no menus".
      {"menu directory listing",
       [](MemoryFileSystem* h) { h->MakeUnreadable("/c/RA/MENUS"); },
       {"LOGTSET: can't read C:\\RA\\MENUS: Permission denied",
        "    /c/RA/MENUS: Permission denied"},
       {"5=X"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportRun run;
    run.board.SetConfigRa("", "C:\\RA\\MENUS\\");
    run.board.host.AddFile("/c/bbs/bbs.bat", "IF ERRORLEVEL 5 GOTO X\r\n");
    run.board.host.AddFile("/c/RA/MENUS/MAIN.MNU", MenuPrompt() + MenuRecord(7, "MAIN.MNU"));
    run.board.host.AddFile("/c/RA/MENUS/GAMES.MNU", MenuPrompt() + MenuRecord(7, "GAMES.MNU"));
    c.fail(&run.board.host);
    run.board.keyboard.lines = {"", "y", "y"};
    const std::string cfg = run.Run();
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.board.console.errors_, c.errors);
    // The last message, kept to be shown again: its two lines as one text.
    const size_t n = c.errors.size();
    EXPECT_EQ(run.unread, std::vector<std::string>{c.errors[n - 2] + "\n" + c.errors[n - 1]});
    EXPECT_EQ(cfg,
              CfgLines(Concat(Concat(Concat(Concat(kType15Header, c.type15), {""}), kType7Header),
                              c.type7)));
    EXPECT_EQ(run.board.console.bells_, 0);  // not a missing file
    EXPECT_EQ(run.board.console.output_.find("Could not find"), std::string::npos);
  }
}

TEST(ImportDoorExits, ReferenceFilesAreWrittenWholeOrNamed) {
  // The listing and the Type 7 list go in whole or not at all; one that can't be written
  // is named (the run ends 2), and LOGTALY.CFG still gets every door.
  ImportRun run;
  run.board.SetConfigRa("", "C:\\RA\\MENUS\\");
  run.board.host.AddFile("/c/bbs/bbs.bat", "IF ERRORLEVEL 5 GOTO X\r\n");
  run.board.host.AddFile("/c/RA/MENUS/MAIN.MNU", MenuPrompt() + MenuRecord(7, "DOOR.BAT"));
  run.board.host.AddFile("/run/type7.mns", "an earlier list\r\n");
  run.board.host.FailRenamesFrom(0);
  run.board.keyboard.lines = {"", "y", "y"};
  const std::string cfg = run.Run();
  EXPECT_TRUE(run.finished);
  const std::string menus = "LOGTSET: can't write menunams.tmp: Permission denied";
  const std::string menus_path = "    /run/menunams.tmp: Permission denied";
  const std::string list = "LOGTSET: can't write type7.mns: Permission denied";
  const std::string list_path = "    /run/type7.mns: Permission denied";
  EXPECT_EQ(run.board.console.errors_,
            (std::vector<std::string>{menus, menus_path, list, list_path}));
  EXPECT_EQ(run.unread,
            (std::vector<std::string>{menus + "\n" + menus_path, list + "\n" + list_path}));
  EXPECT_EQ(cfg, CfgLines(Concat(Concat(Concat(kType15Header, {"5=X", ""}), kType7Header),
                                 {"DOOR.BAT="})));
  EXPECT_EQ(run.board.host.Contents("/run/type7.mns"), "an earlier list\r\n");
  EXPECT_FALSE(run.board.host.Exists("/run/menunams.tmp"));
  EXPECT_EQ(run.board.host.AllFiles().size(), 5u);  // nothing of the attempts is left
}

TEST(ImportDoorExits, AnswersBeginningWithNAreNo) {
  ImportRun run;
  run.board.SetConfigRa("", "C:\\RA\\MENUS\\");
  run.board.host.AddFile("/c/bbs/bbs.bat", "IF ERRORLEVEL 5 GOTO X\r\n");
  run.board.host.AddFile("/c/RA/MENUS/MAIN.MNU", MenuPrompt() + MenuRecord(7, "DOOR.BAT"));
  // "nay" and "not yet" hold a Y, yet both ask again; "no way" declines the Type 7 exits.
  run.board.keyboard.lines = {"", "nay", "", "  \"  not yet\"", "", "y", "no way"};
  EXPECT_EQ(run.Run(), CfgLines(Concat(kType15Header, {"5=X"})));
  EXPECT_TRUE(run.finished);
  const std::string& out = run.board.console.output_;
  size_t again = 0;
  for (size_t at = out.find("Okay.  Let's try another one."); at != std::string::npos;
       at = out.find("Okay.  Let's try another one.", at + 1))
    ++again;
  EXPECT_EQ(again, 2u);
  EXPECT_FALSE(run.board.host.Exists("/run/type7.mns"));
}

TEST(ImportDoorExits, ConfigRaTooShortForTheMenuDirectory) {
  // The menu directory needs the first 812 bytes of CONFIG.RA. With 811 the whole record is
  // dropped, even though most of the path field may be present.
  for (size_t size : {811u, 812u}) {
    SCOPED_TRACE(size);
    ImportRun run;
    run.board.host.AddFile("/c/RA/CONFIG.RA", ConfigRaBytes("C:\\RA\\MENUS\\", "").substr(0, size));
    // An empty batch file is not a missing one: it counts 0 exits without a bell or a wait, so two
    // "y" answers are enough.
    run.board.host.AddFile("/c/bbs/bbs.bat", "");
    run.board.host.AddFile("/c/RA/MENUS/MAIN.MNU", MenuPrompt() + MenuRecord(7, "DOOR.BAT"));
    run.board.keyboard.lines = {"", "y", "y"};
    const std::string cfg = run.Run();
    // 811 bytes read as zeros: the menu directory is empty and the current one is listed.
    EXPECT_EQ(run.board.host.Contents("/run/menunams.tmp"), size == 812 ? "MAIN.MNU\r\n" : "");
    EXPECT_EQ(cfg.find("DOOR.BAT=") != std::string::npos, size == 812);
  }
}

TEST(ImportDoorExits, Type7WithoutMenusGivesHeaderOnly) {
  ImportRun run;  // no CONFIG.RA: the menu directory is empty, the current one is listed
  run.board.host.AddFile("/c/bbs/bbs.bat", "");
  run.board.keyboard.lines = {"", "y", "y"};
  EXPECT_EQ(run.Run(), CfgLines(Concat(Concat(kType15Header, {""}), kType7Header)));
  EXPECT_EQ(run.board.host.Contents("/run/menunams.tmp"), "");
  EXPECT_TRUE(run.board.host.Exists("/run/type7.mns"));
}

TEST(ImportDoorExits, EndOfInputAnywhere) {
  // A complete dialogue takes all five answers: a missing file, its rejection, the default file,
  // its acceptance and a yes to the Type 7 exits.
  const std::vector<std::string> answers = {"C:\\NONE.BAT", "n", "", "y", "y"};
  for (size_t n = 0; n < answers.size(); ++n) {
    SCOPED_TRACE(n);
    ImportRun run;
    run.board.host.AddFile("/c/bbs/bbs.bat", "IF ERRORLEVEL 5 GOTO X\r\n");
    // Gives only the first n answers, so the input ends at a different prompt each time: n = 0 at
    // the first file name, n = 1 at its confirmation, n = 4 at the Type 7 question. The loop stops
    // short of five, which would let the import finish.
    run.board.keyboard.lines.assign(answers.begin(), answers.begin() + n);
    run.Run();
    EXPECT_FALSE(run.finished);
  }
  ImportRun run;  // the input ends during the wait for a key
  run.board.keyboard.lines = {"C:\\NONE.BAT", "y", "n"};
  run.board.keyboard.keys_end = true;
  run.Run();
  EXPECT_FALSE(run.finished);
  // Only the file name was taken. The import stopped at the failed wait and left the other two
  // answers unread.
  EXPECT_EQ(run.board.keyboard.next, 1u);
}
