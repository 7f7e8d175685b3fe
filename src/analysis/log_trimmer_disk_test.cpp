// Trimming on the host's own file system: modes, links and a directory the user can't write.
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/real_platform.h"
#include "testing/log_fixture.h"

namespace {

// With today set to 15 Jan 1994 and a window of 7 days, the block of 1 Jan falls outside and the
// block of 14 Jan inside, which leaves the last three lines as kKept.
const std::vector<std::string> kOld = {CompactDate("01 Jan 94"),
                                       Compact("10:00:00", "Old Caller on-line at"),
                                       Compact("10:30:00", "off-line"),
                                       CompactDate("14 Jan 94"),
                                       Compact("12:00:00", "New Caller on-line at"),
                                       Compact("13:00:00", "off-line")};
const std::vector<std::string> kKept = {kOld[3], kOld[4], kOld[5]};

std::string Read(const std::string& path) {
  // Binary mode keeps CR LF pairs as they are on disk. A file that can't be opened yields an empty
  // string, so a comparison fails instead of the test crashing.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& path, const std::string& bytes) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A board in a fresh host directory (drive C: is <dir>/c), run with the real file system;
// the test's own current directory is restored afterwards.
struct DiskBoard {
  std::string dir;
  RealFileSystem host;
  FakeEnvironment env;
  // This member, `display` and `warnings` keep addresses of members declared above them, so the
  // order of declaration matters.
  DosFileSystem files{&host, &env};
  FakeConsole console{false};
  Settings settings;
  NodePlan plan;
  Tallies tallies;
  ProgressState progress;
  PassDisplay display{&progress, &console};
  Warnings warnings{&console};

  DiskBoard() {
    // mkdtemp writes the unique name over the X's, so it needs a writable array and not a literal.
    char name[] = "/tmp/analysis_disk_XXXXXX";
    dir = mkdtemp(name);
    mkdir((dir + "/c").c_str(), 0755);
    mkdir((dir + "/c/ra").c_str(), 0755);
    env.Set("LOGTALY_DRIVE_C", dir + "/c");
    settings.number_of_days = 7;
    settings.overwrite = true;
    settings.run_log_mode = RunLogMode::kNone;
    plan.found_through_config = true;
    plan.log_path = "C:\\RA\\RA*N.LOG";
    // The place of "*" in log_path counted from 1: eight characters, "C:\RA\RA", come before it.
    plan.macro_position = 9;
    plan.style = LogStyle::kCompact;
  }
  ~DiskBoard() {
    std::error_code error;
    // The overload with an error code does not throw for a failed removal, as a destructor must
    // not.
    std::filesystem::remove_all(dir, error);
  }

  // Runs the pass with `dir` as the starting directory.
  void Run() {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    CreateTallies(settings, plan.node_count, &tallies);
    Platform platform;
    platform.files = &files;
    platform.console = &console;
    platform.env = &env;
    RunLog run_log(nullptr);
    // The chat report goes to memory, so the board's directory holds just what the pass itself
    // puts there.
    MemoryFileSystem scratch;
    std::string err;
    std::unique_ptr<OutputFile> chat_file = scratch.Create(HostPath("/chat"), &err);
    TextWriter chat(chat_file.get());
    PassContext context;
    context.platform = &platform;
    context.settings = &settings;
    context.plan = &plan;
    context.today.year = 1994;
    context.today.month = 1;
    context.today.day = 15;
    context.tallies = &tallies;
    context.progress = &display;
    context.chat_report = &chat;
    context.run_log = &run_log;
    context.warnings = &warnings;
    PassNodeLogs(&context);
    EXPECT_TRUE(chat.Finish(false, &err));
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
    EXPECT_EQ(std::string(after), dir);  // changed back after the pass
    // Must come before the board is destroyed, or the process would be left standing in a deleted
    // directory.
    ASSERT_EQ(chdir(here), 0);
  }
};

TEST(TrimmingOnDisk, ReplacementKeepsModeAndFollowsLinks) {
  DiskBoard board;
  board.plan.node_count = 2;
  const std::string log1 = board.dir + "/c/ra/RA1.LOG";
  Write(log1, LogText(kOld));
  // A mode unlike the usual 0644 of a new file, so the later check can tell a copied mode from a
  // default one.
  ASSERT_EQ(chmod(log1.c_str(), 0640), 0);
  mkdir((board.dir + "/data").c_str(), 0755);
  // Node 2's log lives outside drive C: and is reached through a link, so its copy has to be made
  // in /data.
  const std::string target = board.dir + "/data/node2.log";
  Write(target, LogText(kOld));
  ASSERT_EQ(symlink(target.c_str(), (board.dir + "/c/ra/RA2.LOG").c_str()), 0);
  board.Run();
  EXPECT_EQ(Read(log1), LogText(kKept));
  struct stat st;
  ASSERT_EQ(stat(log1.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Read(target), LogText(kKept));
  // lstat looks at the link itself, where stat would follow it and report the target.
  ASSERT_EQ(lstat((board.dir + "/c/ra/RA2.LOG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(access((board.dir + "/c/ra/RA1.TMP").c_str(), F_OK), 0);
  EXPECT_NE(access((board.dir + "/data/RA2.TMP").c_str(), F_OK), 0);
  EXPECT_EQ(Read(board.dir + "/cdchk.zzz"), board.dir + "\r\n");
  EXPECT_EQ(board.warnings.count(), 0);
}

// Root may write in a read-only directory, so the pass runs as an ordinary user: as
// root, in a child process that gives up its privileges first.
TEST(TrimmingOnDisk, ReadOnlyDirectoryLeavesLogAsItWas) {
  DiskBoard board;
  const std::string ra = board.dir + "/c/ra";
  const std::string log = ra + "/RA1.LOG";
  Write(log, LogText(kOld));
  const bool root = geteuid() == 0;
  const uid_t nobody = 65534;
  if (root) {
    // mkdtemp makes a directory that its owner alone may enter, so the unprivileged child could
    // not even reach the log without this change of owner.
    ASSERT_EQ(chown(board.dir.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown((board.dir + "/c").c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(ra.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(log.c_str(), nobody, nobody), 0);
  }
  // The directory can be entered and listed but takes no new names, so creating the copy fails
  // while the log can still be read.
  ASSERT_EQ(chmod(ra.c_str(), 0555), 0);
  // 0: as wanted; 77: could not drop privileges; other: a check failed.
  auto run_and_check = [&]() -> int {
    board.Run();
    if (Read(log) != LogText(kOld)) return 1;
    if (access((ra + "/RA1.TMP").c_str(), F_OK) == 0) return 2;
    if (board.tallies.nodes[1].calls != 1) return 3;
    if (board.console.errors_.empty() ||
        board.console.errors_[0] != "LOGTALY: can't write C:\\RA\\RA1.TMP: Permission denied")
      return 4;
    return 0;
  };
  int result;
  if (root) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The user is changed last: once root is given up, the process may no longer change its
      // groups.
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(77);
      // _exit skips destructors, so the child does not delete the directory that the parent still
      // uses.
      _exit(run_and_check());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    result = WEXITSTATUS(status);
  } else {
    result = run_and_check();
  }
  // Without write permission an ordinary user could not delete the log when the board is cleaned
  // up.
  chmod(ra.c_str(), 0755);
  if (result == 77) GTEST_SKIP() << "could not give up root's privileges";
  EXPECT_EQ(result, 0);
}

}  // namespace
