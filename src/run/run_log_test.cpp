// The run log's bytes: header, environment with secrets masked, elapsed time.
#include "run/run_log.h"

#include <gtest/gtest.h>

#include "testing/fake_platform.h"
#include "testing/memory_file_system.h"

namespace {

// The file is compared byte for byte, so this pins the order of the lines, the blanks around each
// number and the CR LF ends. A change to the log's layout has to be made here too.
TEST(RunLog, HeaderEnvironmentAndElapsedTime) {
  MemoryFileSystem fs;
  std::string err;
  RunLog log(fs.Create(HostPath("/logtaly.log"), &err));
  ASSERT_TRUE(log.file);
  Settings s;
  s.bbs_type = "RA2";
  s.number_of_days = 7;
  s.overwrite = true;
  s.output_name = "C:\\RA\\ACT";
  s.graph_file = "C:\\RA\\GRAPH";
  s.run_log_mode = RunLogMode::kDebug;
  NodePlan plan;
  plan.node_count = 3;
  plan.style = LogStyle::kCompact;
  FakeEnvironment env;
  // Names are matched without regard to case: github_token and Api_Key are masked. KEY alone is
  // not enough, as SSH_KEY_PATH and KEYBOARD keep their values, while SECRET in the middle of a
  // name is. MY_SECRET_NAME=a=b is split at its first "=", so all of "a=b" is hidden. The empty
  // string ends the list, which is why AFTER_EMPTY is not in the expected text.
  env.strings = {"PATH=/bin:/usr/bin",
                 "DB_PASSWORD=hunter2",
                 "github_token=abc",
                 "Api_Key=xyz",
                 "SSH_KEY_PATH=/k",
                 "MY_SECRET_NAME=a=b",
                 "KEYBOARD=us",
                 "NOVALUE",
                 "",
                 "AFTER_EMPTY=1"};
  WriteRunLogHeader(s, plan, env, &log);
  WriteElapsedTime(37, &log);
  ASSERT_TRUE(log.Close());
  EXPECT_EQ(fs.Contents("/logtaly.log"),
            "BBS Type=RA2\r\n"
            "Number of days= 7 \r\n"
            "Last node= 3 \r\n"
            "Overwrite =  1  (1=Yes, 0=No)\r\n"
            "Log Style= 1  (1=Compact, 0=Expanded)\r\n"
            "Output name=C:\\RA\\ACT\r\n"
            "LOGTALY Logging Mode= 1  (1=Debug, 0=Summary)\r\n"
            "Output Graph to: C:\\RA\\GRAPH\r\n"
            "PATH=/bin:/usr/bin\r\n"
            "DB_PASSWORD=********\r\n"
            "github_token=********\r\n"
            "Api_Key=********\r\n"
            "SSH_KEY_PATH=/k\r\n"
            "MY_SECRET_NAME=********\r\n"
            "KEYBOARD=us\r\n"
            "NOVALUE\r\n"
            "It took 37 seconds to run the program.\r\n");
}

TEST(RunLog, ModeNumbersAndOffValues) {
  MemoryFileSystem fs;
  std::string err;
  struct Case {
    RunLogMode mode;
    const char* line;
  };
  // kNone is written as 2, though the legend on the line names just 1 and 0.
  const Case cases[] = {{RunLogMode::kNone, "LOGTALY Logging Mode= 2  (1=Debug, 0=Summary)"},
                        {RunLogMode::kSummary, "LOGTALY Logging Mode= 0  (1=Debug, 0=Summary)"}};
  for (const Case& c : cases) {
    RunLog log(fs.Create(HostPath("/logtaly.log"), &err));
    Settings s;
    // A fraction has to survive in the log: 7.5 here, against a plain 7 in the test above.
    s.number_of_days = 7.5;
    s.run_log_mode = c.mode;
    NodePlan plan;
    FakeEnvironment env;
    WriteRunLogHeader(s, plan, env, &log);
    ASSERT_TRUE(log.Close());
    std::string text = fs.Contents("/logtaly.log");
    // The line ends on both sides make each search match a whole line, not part of a longer one.
    EXPECT_NE(text.find("\r\nNumber of days= 7.5 \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nOverwrite =  0  (1=Yes, 0=No)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nLog Style= 0  (1=Compact, 0=Expanded)\r\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << text;
  }
}

TEST(RunLog, FailuresAreKept) {
  {
    MemoryFileSystem fs;
    std::string err;
    RunLog log(fs.Create(HostPath("/logtaly.log"), &err));
    fs.FailWritesFrom(0);
    // Line gives no result of its own, so the failed write has to show up in Close and in the kept
    // error.
    log.Line("a line");
    EXPECT_FALSE(log.Close());
    EXPECT_EQ(log.error, "No space left on device");
  }
  {
    RunLog log(nullptr, "Permission denied");  // never created
    log.Line("a line");
    EXPECT_FALSE(log.Close());
    EXPECT_EQ(log.error, "Permission denied");
  }
  {
    // A large log is written out as it grows, not held until the end.
    MemoryFileSystem fs;
    std::string err;
    RunLog log(fs.Create(HostPath("/logtaly.log"), &err));
    for (int i = 0; i < 20000; ++i) log.Line("Caller Name     12:00 on node 1");
    // Each line is 31 characters and CR LF, 33 bytes, so the total is 660000. Before Close, fewer
    // than 131072 of them may still be waiting in memory.
    EXPECT_GT(fs.Contents("/logtaly.log").size(), 20000u * 33 - (1u << 17));
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(fs.Contents("/logtaly.log").size(), 20000u * 33);
  }
}

}  // namespace
