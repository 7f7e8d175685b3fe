// Whole LOGTALY runs with one failing file system call after another: whatever fails, no
// log loses a line, no temporary stays, and a run that ends 0 wrote all it should.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/number_reader.h"
#include "logtaly/run_driver.h"
#include "testing/faulty_file_system.h"
#include "testing/test_board.h"

namespace {

// Two nodes, each with calls of days before the 7-day window and calls inside it.
const char kLog1[] =
    "----------  Tue 01 Dec 26\r\n"
    "+ 10:00:05  Old Caller on-line at 2400 baud\r\n"
    "+ 10:10:00  Old Caller off-line\r\n"
    "----------  Mon 21 Dec 26\r\n"
    "+ 11:00:05  New Caller on-line at 2400 baud\r\n"
    "+ 11:10:00  New Caller off-line\r\n"
    "+ 12:00:05  Other Caller on-line at 9600 baud\r\n"
    "+ 12:20:00  Other Caller off-line\r\n";
const char kLog2[] =
    "----------  Wed 02 Dec 26\r\n"
    "+ 09:00:05  Old Caller on-line at 2400 baud\r\n"
    "+ 09:30:00  Old Caller off-line\r\n"
    "----------  Tue 22 Dec 26\r\n"
    "+ 12:00:05  Late Caller on-line at 2400 baud\r\n"
    "+ 12:30:00  Late Caller off-line\r\n";
const char kConfig[] =
    "BBS_TYPE=TBBS\r\nLAST_NODE=2\r\nNUMBER_OF_DAYS=7\r\nOVERWRITE=TRUE\r\n"
    "OUTPUT_NAME=ACT\r\nGRAPH_FILE=GRAPH\r\nLOGTALY_LOG_MODE=SUMMARY\r\nPROGRESS_DISPLAY=BATON\r\n";
const char* const kLogs[] = {"/board/RA1.LOG", "/board/ra2.log"};

// The board, its programs working through the faulty file system.
struct SweepBoard : FakeBoard {
  FaultyFileSystem faulty{&host};
  DosFileSystem faulty_files{&faulty, &env};
  SweepBoard()
      : SweepBoard({{"/board/logtaly.cfg", kConfig}, {kLogs[0], kLog1}, {kLogs[1], kLog2}}) {}
  // The board with the files an earlier run left, for the next run (a new process).
  explicit SweepBoard(const std::map<std::string, std::string>& files) {
    platform.files = &faulty_files;
    env.Set("PATH", "/bin");
    StartIn("/board");
    clock.now = {2026, 12, 22, 22, 59, 0};
    for (const auto& [path, bytes] : files) host.AddFile(path, bytes);
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const std::string& path : host.AllFiles()) files[path] = host.Contents(path);
    return files;
  }
  // Everything the run told the sysop, in capitals.
  std::string Said() const {
    std::string said = console.output_;
    for (const std::string& line : console.errors_) said += "\n" + line;
    return ToCapitals(said);
  }
};

// Whether what the run said (in capitals) names a file a failed call was about: its last
// name, or for a temporary (RA1-<tag>.CRY) the file it stands for (RA1.TMP, RA1.LOG), whose
// name begins as the temporary's does.
bool NamesAFailedFile(const std::string& said, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::string name = ToCapitals(HostPath(path).Name());
    if (said.find(name) != std::string::npos) return true;
    const std::string stem = name.substr(0, name.find_first_of("-."));
    if (!stem.empty() && said.find(stem + ".") != std::string::npos) return true;
  }
  return false;
}

TEST(LogtalyFaultSweep, EveryFailingCallLeavesEachLogWholeAndIsNamed) {
  SweepBoard clean;
  ASSERT_EQ(RunLogtaly(clean.platform), 0) << clean.console.output_;
  const std::map<std::string, std::string> cleaned = clean.Files();
  const std::map<std::string, std::string> original = SweepBoard().Files();
  // Trimming is on and takes lines away, and a clean run leaves nothing of its own.
  ASSERT_NE(cleaned.at(kLogs[0]), kLog1);
  ASSERT_NE(cleaned.at(kLogs[1]), kLog2);
  std::vector<std::string> written;
  for (const auto& [path, bytes] : cleaned) written.push_back(path);
  ASSERT_EQ(written, (std::vector<std::string>{
                         "/board/ACT.ANS", "/board/ACT.ASC", "/board/GRAPH.ANS", "/board/GRAPH.ASC",
                         "/board/RA1.LOG", "/board/cdchk.zzz", "/board/chatrqst.rpt",
                         "/board/logtaly.cfg", "/board/logtaly.log", "/board/ra2.log"}));
  std::set<std::string> allowed;
  for (const auto& [path, bytes] : original) allowed.insert(path);
  for (const auto& [path, bytes] : cleaned) allowed.insert(path);

  for (const Fault& fault : EveryFault(clean.faulty, "Input/output error")) {
    SweepBoard b;
    b.faulty.SetFault(fault);
    const int status = RunLogtaly(b.platform);
    const std::map<std::string, std::string> files = b.Files();
    std::string wrong;  // what went wrong, one item after another
    for (const char* log : kLogs) {
      auto it = files.find(log);
      if (it == files.end())
        wrong += std::string(" ") + log + " is gone;";
      else if (it->second != original.at(log) && it->second != cleaned.at(log))
        wrong += std::string(" ") + log + " holds neither its old nor its trimmed bytes;";
    }
    // What a failed call leaves of ours is kept for the next run on purpose (an old log
    // whose growth is not carried over yet) or could not be removed; either way the run
    // says so, and the next run leaves the board as a clean run does.
    std::string left;
    for (const auto& [path, bytes] : files)
      if (!allowed.count(path)) left += " " + path;
    if (!left.empty()) {
      if (status == 0) wrong += " status 0, but" + left + " left;";
      SweepBoard next(files);
      const int next_status = RunLogtaly(next.platform);
      if (next_status != 0 || next.Files() != cleaned)
        wrong += " after" + left + " were left, the next run ended " + std::to_string(next_status) +
                 " and its files are not the clean run's;";
    }
    if (b.launcher.runs != 0) wrong += " the set-up program was started;";
    if (status == 0 && left.empty() && files != cleaned)
      wrong += " status 0, but the files are not the clean run's;";
    if (status != 0 && status != 1 && status != 2)
      wrong += " status " + std::to_string(status) + ";";
    if (status != 0 && !NamesAFailedFile(b.Said(), b.faulty.failed_paths()))
      wrong += " status " + std::to_string(status) + ", but no line names " +
               b.faulty.failed_paths()[0] + ";";
    if (status != 0 && b.Said().find("INPUT/OUTPUT ERROR") == std::string::npos)
      wrong += " the reason is not given;";
    std::string errors;
    for (const std::string& line : b.console.errors_) errors += line + "\n";
    EXPECT_EQ(wrong, "") << DescribeFault(fault) << ", status " << status << "\n" << errors;
  }
}

// With an archive, whatever fails: a log that lost its old lines has them in the archive
// (its month file is the clean run's), one left whole has none there unless a record says
// an append waits to be set right; and the next run leaves the clean run's files.
TEST(LogtalyFaultSweep, EveryFailingCallKeepsEachArchivedLineOnce) {
  const std::map<std::string, std::string> board = {
      {"/board/logtaly.cfg", std::string(kConfig) + "ARCHIVE_DIR=ARC\r\nARCHIVE_COMPRESS=TRUE\r\n"},
      {kLogs[0], kLog1},
      {kLogs[1], kLog2}};
  const char* const kArchives[] = {"/board/ARC/202612/RA1.LOG.GZ", "/board/ARC/202612/RA2.LOG.GZ"};
  const char* const kRecords[] = {"/board/ARC/NODE1.ARC", "/board/ARC/NODE2.ARC"};
  SweepBoard clean(board);
  ASSERT_EQ(RunLogtaly(clean.platform), 0) << clean.console.output_;
  const std::map<std::string, std::string> cleaned = clean.Files();
  for (const char* archive : kArchives) ASSERT_TRUE(cleaned.count(archive)) << archive;

  for (const Fault& fault : EveryFault(clean.faulty, "Input/output error")) {
    SweepBoard b(board);
    b.faulty.SetFault(fault);
    const int status = RunLogtaly(b.platform);
    std::map<std::string, std::string> files = b.Files();
    std::string wrong;
    for (int k = 0; k < 2; ++k) {
      const std::string& log = files[kLogs[k]];
      const bool trimmed = log == cleaned.at(kLogs[k]);
      if (!trimmed && log != board.at(kLogs[k]))
        wrong += std::string(" ") + kLogs[k] + " holds neither its old nor its trimmed bytes;";
      if (files.count(kRecords[k])) continue;
      const std::string archived = files.count(kArchives[k]) ? files[kArchives[k]] : "";
      if (archived != (trimmed ? cleaned.at(kArchives[k]) : ""))
        wrong += std::string(" ") + kArchives[k] + " holds " + std::to_string(archived.size()) +
                 " bytes;";
    }
    if (status == 0 && files != cleaned)
      wrong += " status 0, but the files are not the clean run's;";
    SweepBoard next(files);
    const int next_status = RunLogtaly(next.platform);
    std::map<std::string, std::string> after = next.Files();
    // A month directory made by the failed run stays, empty; files are what is compared.
    if (next_status != 0 || after != cleaned)
      wrong += " the next run ended " + std::to_string(next_status) +
               " and its files are not the clean run's;";
    std::string errors;
    for (const std::string& line : b.console.errors_) errors += line + "\n";
    EXPECT_EQ(wrong, "") << DescribeFault(fault) << ", status " << status << "\n" << errors;
  }
}

}  // namespace
