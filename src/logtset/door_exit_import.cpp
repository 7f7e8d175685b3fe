// The import of the board's door exits into LOGTALY.CFG.
#include "logtset/door_exit_import.h"

#include <algorithm>
#include <functional>

#include "common/config_ra.h"
#include "common/number_reader.h"
#include "common/report_pair.h"
#include "common/text_format.h"
#include "logtset/read_answer.h"
#include "platform/dos_file_system.h"

namespace {

constexpr size_t kMenuRecordBytes = 464;
constexpr size_t kMenuRecordRead = 414;
constexpr size_t kTypeOffset = 0;
constexpr size_t kDataLengthOffset = 276;
constexpr size_t kDataOffset = 277;
constexpr size_t kDataMax = 135;

const char kDefaultBatchFile[] = "C:\\BBS\\BBS.BAT";

void ShowLine(Console* console, std::string_view text) {
  console->Print(text);
  console->EndLine();
}

// The bell, the message and a wait for a key. False when the input ended.
bool ReportMissingFile(const Platform& platform, const std::string& err) {
  Console* console = platform.console;
  console->Bell();
  console->EndLine();
  ShowLine(console, "Could not find specified file.");
  // Under emulation the usual cause is a drive letter with no host directory.
  ShowUnmappedDriveHint(console, err);
  console->Flush();
  return platform.keyboard->WaitKey();
}

// Calls `each` for every line of the batch file; a missing file is reported and reads
// as empty. A file that is there but fails to open or read is never taken as an empty or
// short one: *failure gets the line that names it (shown), else "". False when the input
// ended during the wait for a key.
bool ReadBatchLines(const Platform& platform, const std::string& name,
                    const std::function<void(std::string_view)>& each, std::string* failure) {
  failure->clear();
  std::string err;
  std::unique_ptr<InputFile> file = platform.files->OpenRead(name, &err);
  if (!file) {
    // A FIFO or device is not waited on: it is taken as missing, and named.
    if (err == kNotRegularFile)
      CantRead(platform.console, platform.files, name, err);
    else if (!TakenAsMissing(platform.files, name, err)) {
      *failure = CantRead(platform.console, platform.files, name, err);
      return true;
    }
    return ReportMissingFile(platform, err);
  }
  LineReader reader(file.get(), 1 << 16);
  std::string_view line;
  while (reader.Next(&line)) each(line);
  if (reader.failed()) *failure = CantRead(platform.console, platform.files, name, reader.error());
  return true;
}

// The batch-file choice loop. False when the input ended.
bool ChooseBatchFile(const Platform& platform, std::string* name) {
  Console* console = platform.console;
  for (;;) {
    console->EndLine();
    ShowLine(console, "Enter the path and name of your system's main .BAT file.");
    ShowLine(console, "This needs to be the one that catches the Type 15 exits.");
    if (!ReadAnswer(console, platform.keyboard,
                    "Enter the name or just Enter for [C:\\BBS\\BBS.BAT] ", false, name))
      return false;
    if (name->empty()) *name = kDefaultBatchFile;
    int32_t count = 0;
    std::string failure;  // shown; the operator may name another file
    if (!ReadBatchLines(
            platform, *name,
            [&](std::string_view line) {
              if (IsErrorlevelLine(line)) ++count;
            },
            &failure))
      return false;
    console->EndLine();
    console->Print("I counted " + TrimLeft(NumberText(count)) + " Type 15 exits.  Sound close? ");
    std::string answer;
    if (!ReadAnswer(console, platform.keyboard, "", false, &answer)) return false;
    if (IsYes(answer)) return true;
    ShowLine(console, "Okay.  Let's try another one.");
  }
}

const char* const kType15Comments[] = {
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

const char* const kType7Comments[] = {
    "; Put all of your Type 7 exits in the next section.  Use the Type 7's",
    "; Optional Data, followed by an equal sign (=), followed by whatever",
    "; name you want it called in the report.  As with the Type 15's, you",
    "; can just delete the lines you don't want reported on.",
    "[Type_7_Games]",
};

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The directory of the pattern menu directory + "*.mnu".
std::string MenuDirectoryOf(const std::string& menu_directory) {
  size_t cut = menu_directory.size();
  while (cut > 0 && !IsSeparator(menu_directory[cut - 1])) --cut;
  std::string directory = menu_directory.substr(0, cut);
  if (directory.empty()) directory.push_back('.');
  // A trailing separator names the same directory, except at a root ("\", "C:\").
  if (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/') &&
      !IsSeparator(directory[directory.size() - 2]))
    directory.pop_back();
  return directory;
}

// Writes a reference file whole or not at all. A failure is named (the run ends 2), but
// for a name taken by something other than a file, which is never written to and only
// told of.
void WriteReferenceFile(FileSystem* fs, Console* console, const char* name,
                        const std::string& bytes, std::vector<std::string>* unread) {
  std::string err;
  if (ReplaceFile(fs, name, bytes, &err)) return;
  const std::string text =
      WithDetail(fs, std::string("LOGTSET: can't write ") + name + ": " + err, name, err);
  ShowLines(console, text);
  if (err != kNotRegularFile) unread->push_back(text);
}

void ImportType7Exits(const Platform& platform, TextWriter* cfg, const std::string& ra_directory,
                      std::vector<std::string>* unread) {
  FileSystem* fs = platform.files;
  Console* console = platform.console;
  std::string record, err;
  const std::string config_ra = ra_directory + "\\CONFIG.RA";
  if (!ReadConfigRaBytes(fs, config_ra, kConfigRaMenuBytes, &record, &err)) {
    if (!TakenAsMissing(fs, config_ra, err))
      unread->push_back(CantRead(console, fs, config_ra, err));
    record.clear();
  }
  // A file too short to hold the whole menu directory reads as zeros.
  if (record.size() < kConfigRaMenuBytes) record.clear();
  const std::string menu_directory = ParseConfigRa(record).menu_directory;

  std::vector<std::string> names;
  if (!ListMenuFiles(fs, menu_directory, &names, &err))
    unread->push_back(CantRead(console, fs, MenuDirectoryOf(menu_directory), err));
  // The listing as the directory command would leave it: bare names, CR LF.
  std::string listing, list;
  for (const std::string& name : names) listing += name + "\r\n";
  WriteReferenceFile(fs, console, "menunams.tmp", listing, unread);

  for (const char* line : kType7Comments) cfg->Line(line);
  for (const std::string& name : names) {
    const std::string path = menu_directory + name;
    // Off a terminal the blanks would only pad the progress line.
    if (console->IsTerminal()) {
      console->MoveTo(10, 1);
      console->PrintUnfitted(Blanks(43));
    }
    console->MoveTo(10, 1);
    console->Print(path);
    console->EndLine();
    console->Flush();
    std::string bytes;
    if (!ReadWholeFile(fs, path, &bytes, &err)) {
      if (!TakenAsMissing(fs, path, err)) unread->push_back(CantRead(console, fs, path, err));
      continue;
    }
    for (const std::string& data : Type7Entries(bytes)) {
      cfg->Line(data + "=");
      list += name + "     " + data + "\r\n";
    }
  }
  WriteReferenceFile(fs, console, "type7.mns", list, unread);
}

}  // namespace

bool TakenAsMissing(FileSystem* fs, const std::string& name, const std::string& err) {
  if (err == kNotRegularFile) return true;
  FileInfo info;
  std::string stat_err;
  // Something there that is no regular file (a directory, a FIFO) is no file of the
  // board's: taken as missing, as it always was.
  if (fs->Stat(name, &info, &stat_err)) return !info.exists || !info.is_regular;
  return !UnmappedDriveHint(stat_err).empty();
}

std::string WithDetail(FileSystem* fs, const std::string& line, const std::string& name,
                       const std::string& reason) {
  const std::string detail = FileDetailLine(fs, name, reason);
  return detail.empty() ? line : line + "\n" + detail;
}

std::string CantRead(Console* console, FileSystem* fs, const std::string& name,
                     const std::string& err) {
  const std::string text = WithDetail(fs, "LOGTSET: can't read " + name + ": " + err, name, err);
  ShowLines(console, text);
  return text;
}

void ShowLines(Console* console, const std::string& text) {
  for (size_t from = 0; from <= text.size();) {
    const size_t end = std::min(text.find('\n', from), text.size());
    console->ErrorLine(text.substr(from, end - from));
    from = end + 1;
  }
}

bool IsErrorlevelLine(std::string_view line) {
  return ToCapitals(line).find("ERRORLEVEL") != std::string::npos;
}

std::string Type15Entry(std::string_view line) {
  const std::string capitals = ToCapitals(line);
  const size_t p = capitals.find("ERRORLEVEL");
  std::string_view level_text;
  if (p != std::string::npos && p + 11 < line.size()) level_text = line.substr(p + 11, 3);
  const float level = static_cast<float>(ReadNumber(level_text));
  const size_t q = capitals.find("GOTO");
  const size_t name_start = q == std::string::npos ? 4 : q + 5;
  std::string_view name;
  if (name_start < line.size()) name = line.substr(name_start);
  return TrimLeft(NumberText(level)) + "=" + std::string(name);
}

bool ListMenuFiles(FileSystem* fs, const std::string& menu_directory,
                   std::vector<std::string>* names, std::string* err) {
  names->clear();
  // The pattern is menu directory + "*.mnu": what follows the last separator is the
  // start every listed name must have.
  size_t cut = menu_directory.size();
  while (cut > 0 && !IsSeparator(menu_directory[cut - 1])) --cut;
  const std::string directory = MenuDirectoryOf(menu_directory);
  const std::string prefix = ToCapitals(menu_directory.substr(cut));

  std::vector<std::string> all;
  std::string list_err;
  if (!fs->ListDirectory(directory, &all, &list_err)) {
    // No directory there (or an unmapped drive) holds no menus; one that is there but
    // can't be listed is named.
    FileInfo info;
    std::string stat_err;
    if (fs->Stat(directory, &info, &stat_err)) {
      if (!info.exists || !info.is_directory) return true;
    } else if (!UnmappedDriveHint(stat_err).empty()) {
      return true;
    }
    *err = list_err;
    return false;
  }
  for (const std::string& name : all) {
    const std::string capitals = ToCapitals(name);
    if (capitals.size() < prefix.size() + 4 || capitals.compare(0, prefix.size(), prefix) != 0 ||
        capitals.compare(capitals.size() - 4, 4, ".MNU") != 0)
      continue;
    // A listed name that can't be looked at is kept: its read then tells what is wrong.
    FileInfo info;
    std::string stat_err;
    if (fs->Stat(directory + "\\" + name, &info, &stat_err) && (!info.exists || info.is_directory))
      continue;
    names->push_back(name);
  }
  std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
    const std::string ca = ToCapitals(a), cb = ToCapitals(b);
    return ca != cb ? ca < cb : a < b;
  });
  return true;
}

std::vector<std::string> Type7Entries(std::string_view menu_bytes) {
  std::vector<std::string> entries;
  // Record 1 is the menu's prompt (its type byte is the prompt's colour), never an entry.
  for (size_t offset = kMenuRecordBytes;; offset += kMenuRecordBytes) {
    // A record cut short is still examined, its missing bytes read as zero.
    std::string record(kMenuRecordRead, '\0');
    size_t got = 0;
    if (offset < menu_bytes.size()) {
      got = std::min(kMenuRecordRead, menu_bytes.size() - offset);
      record.replace(0, got, menu_bytes.substr(offset, got));
    }
    if (record[kTypeOffset] == 7) {
      size_t length = std::min(
          static_cast<size_t>(static_cast<unsigned char>(record[kDataLengthOffset])), kDataMax);
      entries.push_back(record.substr(kDataOffset, length));
    }
    if (got < kMenuRecordRead) break;
  }
  return entries;
}

bool ImportDoorExits(const Platform& platform, TextWriter* cfg, const std::string& ra_directory,
                     std::vector<std::string>* unread) {
  std::string batch_file;
  if (!ChooseBatchFile(platform, &batch_file)) return false;

  for (const char* line : kType15Comments) cfg->Line(line);
  std::string failure;
  if (!ReadBatchLines(
          platform, batch_file,
          [&](std::string_view line) {
            if (IsErrorlevelLine(line)) cfg->Line(Type15Entry(line));
          },
          &failure))
    return false;
  if (!failure.empty()) unread->push_back(failure);

  std::string answer;
  if (!ReadAnswer(platform.console, platform.keyboard,
                  "Would you also like to have Logtally process Type 7 exits?", false, &answer))
    return false;
  if (IsYes(answer)) {
    cfg->EndLine();
    ImportType7Exits(platform, cfg, ra_directory, unread);
  }
  // A line added at the end of the file comes after an empty line, which ends the last
  // section: it is read as a setting, not as a door.
  cfg->EndLine();
  return true;
}
