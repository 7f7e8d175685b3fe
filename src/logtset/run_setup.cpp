// The set-up program LOGTSET: checks, the ten questions, LOGTALY.CFG and the door import.
#include "logtset/run_setup.h"

#include <optional>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/config_ra.h"
#include "common/number_reader.h"
#include "common/report_pair.h"
#include "common/text_file.h"
#include "logtset/door_exit_import.h"
#include "logtset/read_answer.h"
#include "platform/dos_file_system.h"

namespace {

// The new configuration is written under a name of this dialogue's own (the file's name,
// a tag and ".new") and moved into place only when the dialogue is complete, so an
// abandoned set-up leaves the previous configuration as it was, and two dialogues at
// once can't mix their files.
const char kBackupName[] = "logtaly.z$5";

// How an answer becomes the value written.
enum class ValueRule { kAsReturned, kCapitals, kTrueWhenY };

// One question of the dialogue and the settings lines written after it.
struct Question {
  std::vector<const char*> lead;
  const char* prompt;
  bool question_mark;
  const char* empty_gives;
  ValueRule rule;
  std::vector<const char*> comments;
  const char* key;
  // A number question takes only a whole number from 1 to this (digits, with the blanks
  // around them removed), or nothing where `empty_gives` is the default: a typo such as
  // "3o" would read as 3. 0: any answer.
  int most = 0;
};

const Question kNodeQuestion = {
    {},
    "How many nodes are you running? ",
    false,
    "",
    ValueRule::kAsReturned,
    {"; Because you're not using '*N' in your log filename setup in CONFIG.RA,",
     "; the next line MUST be included for Logtally to run and your",
     "; log filenames must be RA1.LOG, RA2.LOG, RA3.LOG, etc, up to the",
     "; number specified on the next line."},
    "Last_Node=",
    255,
};

const char* const kBbsTypeLines[] = {
    "; The next line is the type of system Logtally is dealing with.",
    "; Currently, the only valid entry here is RA2.",
    "BBS_Type=RA2",
    "",
};

// The same for a board whose log path names EleBBS's default log.
const char* const kEleBbsTypeLines[] = {
    "; The next line is the type of system Logtally is dealing with.",
    "; RA2 for an RA board, ELEBBS for an EleBBS one, which logs in its own words.",
    "BBS_Type=ELEBBS",
    "",
};

const Question kQuestions[] = {
    {{"Enter the number of days activity you want Logtally to process"},
     "or press enter to accept the default of [30] :",
     false,
     "30",
     ValueRule::kAsReturned,
     {"; The next line determines how many days' activities to process from your",
      "; log files.  For example, a 30 here makes Logtally process the last",
      "; 30 days of activity.  Also, if you enable the trimming option, all",
      "; but the last 30 days' activities would be deleted from the logs."},
     "Number_of_Days=",
     9999},
    {{},
     "Do you want Logtally to trim down your log files [YES] ",
     true,
     "True",
     ValueRule::kTrueWhenY,
     {"; To use the Trimming feature of Logtally, put True on the next line.",
      "; Otherwise, put False."},
     "Overwrite="},
    {{"Enter the method you want Logtally to use to show its progress.",
      "Enter BATON, BAR, PERCENT, or NONE, or just hit"},
     "Enter to use default of [BATON] ",
     false,
     "Baton",
     ValueRule::kAsReturned,
     {"; Use the following line to specify how Logtally should show its",
      "; progress.  Valid entries are Baton, Bar, Percent, or None."},
     "Progress_Display="},
    {{"Path and filename for output report (No Extension!) or "},
     "press Enter to accept default of [TXTFILES\\LOGTALY] ",
     false,
     "TXTFILES\\LOGTALY",
     ValueRule::kCapitals,
     {"; The next line tells Logtally where to send its report.  Include",
      "; the path and filename, but NOT the extension."},
     "Output_Name="},
    {{"Path and filename for Graph output (No Extension!) or"},
     "press Enter to accept default of [TXTFILES\\BBSGRAPH] ",
     false,
     "TXTFILES\\BBSGRAPH",
     ValueRule::kCapitals,
     {"; The next line tells Logtall where to make its Usage Graph.  Include",
      "; the path and filename, but NOT the extension."},
     "Graph_File="},
    {{"Path and filename for the Type 15 Games Usage Report (No Extension!) or"},
     "press Enter to accept default of [TXTFILES\\BBS15S] ",
     false,
     "TXTFILES\\BBS15S",
     ValueRule::kCapitals,
     {"; (Optional) Use the next line to give the name of the Type 15 Door Game",
      "; usage output file."},
     "Game_File_15="},
    {{"Path and filename for the Type 7 Games Usage Report (No Extension!) or"},
     "press Enter to accept default of [TXTFILES\\BBS7S] ",
     false,
     "TXTFILES\\BBS7S",
     ValueRule::kCapitals,
     {"; (Optional) Use the next line to give the name of the Type 7 Door Game",
      "; usage output file."},
     "Game_File_7="},
    {{"What orientation should I use for the Games Usage Graph?  Type "},
     "LANDSCAPE or PORTRAIT or just hit Enter for [PORTRAIT] ",
     false,
     "PORTRAIT",
     ValueRule::kCapitals,
     {"; The next line is the orientation for the Usage Graph.  Use Landscape",
      "; to print the graph horizontally and Portrait for a vertical graph.",
      "; Personally, I think the Portrait is much prettier, but it's limited to",
      "; something like 20 nodes."},
     "Graph_Orientation="},
    {{"Enter the Logging mode you wish to use.  Use DEBUG to log just about",
      "everything Logtally does (if you're having problems with it), SUMMARY",
      "to log only the user logon/logoff times, or NONE to disable logging."},
     "You can just hit Enter, if you like, to use the default of [NONE] ",
     false,
     "NONE",
     ValueRule::kCapitals,
     {"; The next line specifies Logtally's logging method.  Use DEBUG if ",
      "; if you're having problems with the program, SUMMARY for a smaller",
      "; (but very useful) log, or NONE to disable logging."},
     "LOGTALY_Log_Mode="},
};

void ShowLine(Console* console, std::string_view text) {
  console->Print(text);
  console->EndLine();
}

// Whether an answer is digits only, making a number from 1 to `most`.
bool IsWholeNumberUpTo(const std::string& answer, int most) {
  if (answer.empty()) return false;
  int64_t value = 0;
  for (char c : answer) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > most) return false;
  }
  return value >= 1;
}

// Asks one question and writes its comment and key lines. False when the input ended.
bool Ask(const Platform& platform, const Question& question, TextWriter* cfg) {
  std::string answer;
  for (;;) {
    for (const char* line : question.lead) ShowLine(platform.console, line);
    if (!ReadAnswer(platform.console, platform.keyboard, question.prompt, question.question_mark,
                    &answer))
      return false;
    if (question.most == 0 || (answer.empty() && *question.empty_gives != '\0') ||
        IsWholeNumberUpTo(answer, question.most))
      break;
    ShowLine(platform.console, "Please answer with a whole number.");
  }
  std::string value;
  if (answer.empty()) {
    value = question.empty_gives;
  } else if (question.rule == ValueRule::kCapitals) {
    value = ToCapitals(answer);
  } else if (question.rule == ValueRule::kTrueWhenY) {
    value = IsYes(answer) ? "True" : "False";
  } else {
    value = answer;
  }
  for (const char* line : question.comments) cfg->Line(line);
  cfg->Line(std::string(question.key) + value);
  return true;
}

// Keeps a byte copy of the old configuration as logtaly.z$5, made just before the new one
// replaces it, so a dialogue that ends early leaves the backup as it was; an empty one
// would replace the last good backup with nothing. False, with the line to show, when the
// old file can't be read or its copy can't be made whole: then the old file must stay. A
// file too large to copy, and a backup name that is no regular file, are told of and the
// new file goes in without a backup.
bool BackUpConfiguration(FileSystem* fs, Console* console, const std::string& name,
                         std::string* line) {
  std::string bytes, err;
  std::string failed_file = kBackupName;  // the file the reason is about
  if (!ReadWholeFileUpTo(fs, name, kConfigurationLimit, &bytes, &err)) {
    failed_file = name;
    if (err.rfind("too large", 0) == 0) {
      console->ErrorLine("LOGTSET: " + name +
                         " is too large to back up (more than 1 MiB); no backup made");
      return true;
    }
  } else if (bytes.empty()) {
    return true;
  } else if (ReplaceFile(fs, kBackupName, bytes, &err)) {
    return true;
  } else if (err == kNotRegularFile) {
    ShowLines(console,
              WithDetail(fs, std::string("LOGTSET: can't write ") + kBackupName + ": " + err,
                         kBackupName, err));
    return true;
  }
  *line = WithDetail(fs,
                     "LOGTSET: can't back up " + name + " as " + kBackupName + ": " + err + "; " +
                         name + " was left as it was",
                     failed_file, err);
  return false;
}

// Whether the board's log file path names the nodes with "*N" (any case); *elebbs tells
// whether it names "elebbs" (any case), EleBBS's default log name.
// A CONFIG.RA that is there but can't be read is named in *unread: the question it would
// have spared is asked.
bool LogPathHasNodeMacro(const Platform& platform, const std::string& ra_directory,
                         std::vector<std::string>* unread, bool* elebbs) {
  const std::string path = ra_directory + "\\CONFIG.RA";
  std::string record, err;
  if (!ReadConfigRaBytes(platform.files, path, kConfigRaLogBytes, &record, &err)) {
    record.clear();
    // Under emulation the usual cause is a drive letter with no host directory.
    ShowUnmappedDriveHint(platform.console, err);
    if (!TakenAsMissing(platform.files, path, err))
      unread->push_back(CantRead(platform.console, platform.files, path, err));
  }
  // A record too short to hold the whole log path reads as zeros: the count is asked.
  if (record.size() < kConfigRaLogBytes) record.clear();
  const std::string log_path = ToCapitals(ParseConfigRa(record).log_path);
  *elebbs = log_path.find("ELEBBS") != std::string::npos;
  return log_path.find("*N") != std::string::npos;
}

// Drops the unfinished configuration: the previous LOGTALY.CFG stays as it was.
void Abandon(const Platform& platform, std::unique_ptr<OutputFile>* file, const std::string& temp) {
  file->reset();
  std::string err;
  if (!platform.files->Remove(temp, &err)) {
    // Nothing more can be done; the next run creates the file anew.
  }
  platform.interrupts->Clear();
}

// Closes the new configuration, backs up the old one and moves the new one over it; the
// old one keeps its name, mode and owner. False with the line to show.
bool InstallConfiguration(FileSystem* fs, Console* console, TextWriter* cfg,
                          const std::string& name, const std::string& temp, std::string* line) {
  std::string err;
  auto fail = [&]() {
    *line = WithDetail(fs, "Can't write LOGTALY.CFG: " + err, name, err);
    return false;
  };
  if (!cfg->Finish(true, &err)) return fail();
  FileInfo info;
  if (!fs->Stat(name, &info, &err)) return fail();
  if (info.exists && !info.is_regular) {
    err = kNotRegularFile;
    return fail();
  }
  if (info.exists && !BackUpConfiguration(fs, console, name, line)) return false;
  if (info.exists && !fs->CopyOwnerAndMode(name, temp, &err)) return fail();
  if (!fs->Rename(temp, name, &err)) return fail();
  std::string sync_err;
  if (!fs->SyncDirectory(".", &sync_err)) {
    // The file is in place; only its durability across a power cut is in doubt.
  }
  return true;
}

// Creates this dialogue's temporary beside `name` and locks it, so that another
// dialogue's clean-up of killed ones leaves it alone. That clean-up may come in the moment
// between and remove it, or hold it to remove it: then another is made. Where no lock can
// be had at all, the last one made is used without.
std::unique_ptr<OutputFile> CreateOwnTemporary(FileSystem* fs, const std::string& name,
                                               std::string* temp, std::unique_ptr<FileLock>* lock,
                                               std::string* err) {
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<OutputFile> file = fs->CreateTemporary(name + ".", ".new", temp, err);
    if (!file) return nullptr;
    bool held = false;
    std::string lock_err;
    *lock = fs->LockFile(*temp, 0, &held, &lock_err);
    if (*lock || attempt == 10) return file;
    file.reset();
    fs->Remove(*temp, &lock_err);  // gone already, or about to be
  }
}

int EndOfInput(const Platform& platform, std::unique_ptr<OutputFile>* file,
               const std::string& temp) {
  Abandon(platform, file, temp);
  platform.console->ErrorLine("Set-up ended: no more input.");
  return 2;
}

}  // namespace

int RunSetup(const Platform& platform) {
  Console* console = platform.console;
  FileSystem* fs = platform.files;
  console->Clear();

  const std::optional<std::string> ra = platform.env->Get("RA");
  if (!ra || ra->empty()) {
    console->Bell();
    console->EndLine();
    console->ErrorLine("Environment variable 'RA' not found.  I can't run without it.");
    return 1;
  }

  // The same file LOGTALY reads: one rule for reading, backing up and writing.
  std::vector<std::string> variants;
  const std::string name = ConfigurationName(fs, &variants);
  if (variants.size() > 1)
    console->ErrorLine(SeveralConfigurationsWarning("LOGTSET", variants, name));
  // What killed dialogues left; a live dialogue holds a lock on its own temporaries.
  RemoveLeftTemporaries(fs, name);
  RemoveLeftTemporaries(fs, kBackupName);
  // Each file that is there but can't be read, whose part of the new file is missing.
  std::vector<std::string> unread;
  bool elebbs = false;
  const bool node_macro = LogPathHasNodeMacro(platform, *ra, &unread, &elebbs);

  std::string err;
  FileInfo info;
  if (fs->Stat(name, &info, &err) && info.exists && !info.is_regular) {
    ShowLines(console, WithDetail(fs, std::string("Can't write LOGTALY.CFG: ") + kNotRegularFile,
                                  name, kNotRegularFile));
    return 1;
  }
  std::string temp;
  std::unique_ptr<FileLock> own_lock;
  std::unique_ptr<OutputFile> file = CreateOwnTemporary(fs, name, &temp, &own_lock, &err);
  if (!file) {
    ShowLines(console, WithDetail(fs, "Can't write LOGTALY.CFG: " + err, name, err));
    return 1;
  }
  platform.interrupts->RemoveOnInterrupt(temp);
  TextWriter cfg(file.get());

  if (!node_macro && !Ask(platform, kNodeQuestion, &cfg)) return EndOfInput(platform, &file, temp);
  if (elebbs) {
    for (const char* line : kEleBbsTypeLines) cfg.Line(line);
  } else {
    for (const char* line : kBbsTypeLines) cfg.Line(line);
  }
  for (const Question& question : kQuestions) {
    if (!Ask(platform, question, &cfg)) return EndOfInput(platform, &file, temp);
    console->EndLine();
    cfg.EndLine();
  }

  console->Clear();
  ShowLine(console, "Now I'm ready to import your Type 15 and Type 7 exits.");
  if (!ImportDoorExits(platform, &cfg, *ra, &unread)) return EndOfInput(platform, &file, temp);

  std::string failure;
  if (!InstallConfiguration(fs, console, &cfg, name, temp, &failure)) {
    Abandon(platform, &file, temp);
    ShowLines(console, failure);
    return 1;
  }
  platform.interrupts->Clear();
  file.reset();

  console->Clear();
  ShowLine(console, "I've just created LOGTALY.CFG.");
  ShowLine(console, "You need to double-check it, and edit the Type 15 and Type 7 entries.");
  ShowLine(console, "Right now they have only what was pulled from your BAT file and menus");
  // The screen was cleared since: a file whose exits are missing is named once more.
  if (console->IsTerminal())
    for (const std::string& text : unread) ShowLines(console, text);
  console->Flush();
  return unread.empty() ? 0 : 2;
}
