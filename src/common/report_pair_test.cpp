// Tests of replacing a report file through a temporary of its own, on the host and in memory.
#include "common/report_pair.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>

#include "platform/dos_file_system.h"
#include "platform/real_platform.h"
#include "testing/test_board.h"

namespace {

// Linux only: file modes, mkdtemp, mkdir(2) and mkfifo are POSIX; on Windows a replacement keeps
// no mode (the whole-program tests replace reports there).
#ifndef _WIN32
// The names in a host directory, sorted.
std::vector<std::string> Names(const std::string& dir) {
  RealFileSystem fs;
  std::vector<std::string> names;
  std::string err;
  fs.ListDirectory(HostPath(dir), &names, &err);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, KeepsTheModeOfTheFileItReplaces) {
  char name[] = "/tmp/report_pair_test_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string dir = name, report = dir + "/LOGTALY.ANS";
  RealFileSystem host;
  FakeEnvironment env;
  DosFileSystem fs(&host, &env);
  std::string err, contents;
  ASSERT_TRUE(ReplaceFile(&fs, report, "first\r\n", &err)) << err;
  ASSERT_EQ(chmod(report.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFile(&fs, report, "second\r\n", &err)) << err;
  ASSERT_TRUE(ReadWholeFile(&fs, report, &contents, &err));
  EXPECT_EQ(contents, "second\r\n");
  struct stat info;
  ASSERT_EQ(stat(report.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"LOGTALY.ANS"});

  // A directory or FIFO of that name is left as it is, and nothing is written beside it.
  const std::string taken = dir + "/TAKEN.ASC", fifo = dir + "/FIFO.ANS";
  ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& name : {taken, fifo}) {
    EXPECT_FALSE(ReplaceFile(&fs, name, "bytes\r\n", &err));
    EXPECT_EQ(err, "not a regular file");
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"FIFO.ANS", "LOGTALY.ANS", "TAKEN.ASC"}));
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  unlink(fifo.c_str());
  rmdir(taken.c_str());
  unlink(report.c_str());
  rmdir(dir.c_str());
}

#endif

TEST(ReplaceFile, FailedWriteLeavesTheEarlierFile) {
  FakeBoard board;
  MemoryFileSystem& fs = board.host;
  fs.AddFile("/GRAPH.ASC", "earlier\r\n");
  fs.FailWritesFrom(0);
  std::string err;
  EXPECT_FALSE(ReplaceFile(&board.files, "/GRAPH.ASC", "new bytes\r\n", &err));
  EXPECT_EQ(err, "No space left on device");
  EXPECT_EQ(fs.Contents("/GRAPH.ASC"), "earlier\r\n");
  EXPECT_EQ(fs.AllFiles(), std::vector<std::string>{"/GRAPH.ASC"});
}

TEST(ReportText, ItemsLinesAndTheResetLine) {
  ReportText text;
  text.Item("a");
  text.Item("b");
  text.EndLine();
  text.Line("c");
  WriteResetLine(&text);
  EXPECT_EQ(text.bytes, "ab\r\nc\r\n\x1b[0m\x1b[255D\r\n");
}

}  // namespace
