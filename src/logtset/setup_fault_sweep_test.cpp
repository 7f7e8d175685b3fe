// Whole LOGTSET dialogues with one failing file system call after another: whatever fails,
// LOGTALY.CFG and its backup are each their old or their new text, and nothing of ours is
// left.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/number_reader.h"
#include "logtset/run_setup.h"
#include "testing/faulty_file_system.h"
#include "testing/test_board.h"

namespace {

const char kOldConfig[] = "BBS_Type=RA2\r\nNumber_of_Days=9\r\n";
const char kOldBackup[] = "earlier backup\r\n";
const char kConfig[] = "/run/logtaly.cfg";
const char kBackup[] = "/run/logtaly.z$5";

// The set-up board, with a configuration to back up and a batch file to import, the
// dialogue working through the faulty file system.
struct SweepBoard : TestBoard {
  FaultyFileSystem faulty{&host};
  DosFileSystem faulty_files{&faulty, &env};
  SweepBoard() {
    platform.files = &faulty_files;
    SetConfigRa("C:\\RA\\RA*N.LOG");
    host.AddFile(kConfig, kOldConfig);
    host.AddFile(kBackup, kOldBackup);
    host.AddFile("/c/bbs/bbs.bat", "IF ERRORLEVEL 5 GOTO DOOR\r\n");
    // Nine empty answers, the batch file and no Type 7 doors.
    Type({"", "", "", "", "", "", "", "", "", "", "y", "n"});
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const std::string& path : host.AllFiles()) files[path] = host.Contents(path);
    return files;
  }
};

TEST(LogtsetFaultSweep, EveryFailingCallLeavesTheConfigurationAndItsBackupWhole) {
  SweepBoard clean;
  ASSERT_EQ(RunSetup(clean.platform), 0);
  const std::map<std::string, std::string> written = clean.Files();
  const std::string new_config = written.at(kConfig);
  ASSERT_NE(new_config.find("5=DOOR"), std::string::npos);  // the batch file was imported
  ASSERT_EQ(written.at(kBackup), kOldConfig);
  std::string without_import = new_config;
  without_import.erase(without_import.find("5=DOOR\r\n"), 8);
  std::set<std::string> allowed;
  for (const auto& [path, bytes] : SweepBoard().Files()) allowed.insert(path);
  for (const auto& [path, bytes] : written) allowed.insert(path);
  ASSERT_EQ(allowed.size(), 4u);  // CONFIG.RA, the batch file, the configuration, its backup

  for (const Fault& fault : EveryFault(clean.faulty, "Input/output error")) {
    SweepBoard b;
    b.faulty.SetFault(fault);
    const int status = RunSetup(b.platform);
    const std::map<std::string, std::string> files = b.Files();
    std::string wrong;  // what went wrong, one item after another
    std::string errors;
    for (const std::string& line : b.console.errors_) errors += line + "\n";
    bool replaced = false;
    const std::string config = files.count(kConfig) ? files.at(kConfig) : "(gone)";
    const std::string backup = files.count(kBackup) ? files.at(kBackup) : "(gone)";
    // A batch file that can't be read is named, and the file is written without its
    // doors (status 2).
    const bool without_doors = config == without_import && status == 2 &&
                               ToCapitals(errors).find("BBS.BAT") != std::string::npos;
    if (config != kOldConfig && config != new_config && !without_doors)
      wrong += " logtaly.cfg is neither its old nor its new text;";
    if (config == new_config || without_doors) replaced = true;
    if (backup != kOldBackup && backup != kOldConfig)
      wrong += " logtaly.z$5 is neither its old nor its new text;";
    // The old file is replaced only once it is backed up whole.
    if (replaced && backup != kOldConfig) wrong += " logtaly.cfg was replaced, but not backed up;";
    for (const auto& [path, bytes] : files)
      if (!allowed.count(path)) wrong += " " + path + " was left;";
    if (status == 0 && files != written)
      wrong += " status 0, but the files are not the clean run's;";
    if (status != 0 && status != 1 && status != 2)
      wrong += " status " + std::to_string(status) + ";";
    std::string said = b.console.output_;
    for (const std::string& line : b.console.errors_) said += "\n" + line;
    said = ToCapitals(said);
    if (status != 0) {
      bool named = false;
      for (const std::string& path : b.faulty.failed_paths()) {
        // A temporary (LOGTALY.CFG.<tag>.new) is named by the file it stands for.
        const std::string name = ToCapitals(HostPath(path).Name());
        const size_t tag = name.find('.', name.find('.') + 1);
        named = named || said.find(name.substr(0, tag)) != std::string::npos;
      }
      if (!named) wrong += " status " + std::to_string(status) + ", but no line names the file;";
      if (said.find("INPUT/OUTPUT ERROR") == std::string::npos)
        wrong += " the reason is not given;";
    }
    EXPECT_EQ(wrong, "") << DescribeFault(fault) << ", status " << status << "\n" << errors;
  }
}

}  // namespace
