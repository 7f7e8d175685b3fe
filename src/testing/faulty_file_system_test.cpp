// The fault-injecting file system: which call fails, and what is counted.
#include "testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include "testing/memory_file_system.h"

// Checks the fault file system over a memory one: the first test follows one file's reads through
// a fault, both once and lasting, and the second checks the list EveryFault builds from counted
// calls.
TEST(FaultyFileSystem, FailsTheNthCallOfAKindOnceOrFromThenOn) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "from then on" : "once");
    MemoryFileSystem memory;
    memory.AddFile("/a", "abc");
    FaultyFileSystem fs(&memory);
    // Counting from 0, this is the second read; the open before it is another kind and doesn't
    // move the count.
    fs.SetFault({FaultKind::kRead, 1, on, "Input/output error"});
    std::string err;
    std::unique_ptr<InputFile> file = fs.OpenRead(HostPath("/a"), &err);
    ASSERT_TRUE(file);
    char byte = 0;
    EXPECT_EQ(file->Read(&byte, 1, &err), 1);
    EXPECT_EQ(file->Read(&byte, 1, &err), -1);
    EXPECT_EQ(err, "Input/output error");
    // The failed read read nothing; ReadAt counts as a read.
    EXPECT_EQ(file->ReadAt(1, &byte, 1, &err), on ? -1 : 1);
    EXPECT_EQ(file->Read(&byte, 1, &err), on ? -1 : 1);
    EXPECT_EQ(fs.calls(FaultKind::kRead), 4);
    EXPECT_EQ(fs.calls(FaultKind::kOpenRead), 1);
    // Of the four reads, numbers 1 to 3 fail when the fault lasts, else number 1 alone; each is
    // noted by the path the file was opened with.
    EXPECT_EQ(fs.failed_paths(), std::vector<std::string>(on ? 3 : 1, "/a"));
    // Other kinds pass through.
    EXPECT_TRUE(fs.Rename(HostPath("/a"), HostPath("/b"), &err));
    EXPECT_EQ(memory.Contents("/b"), "abc");
  }
}

TEST(FaultyFileSystem, EveryFaultCoversEachCountedCallBothWays) {
  MemoryFileSystem memory;
  FaultyFileSystem fs(&memory);
  std::string err;
  FileInfo info;
  fs.Stat(HostPath("/"), &info, &err);
  fs.Stat(HostPath("/"), &info, &err);
  // The results don't matter here: a call is counted before the inner file system answers, whether
  // it succeeds or not.
  fs.Remove(HostPath("/x"), &err);
  std::vector<std::string> described;
  for (const Fault& fault : EveryFault(fs, "gone")) described.push_back(DescribeFault(fault));
  EXPECT_EQ(described, (std::vector<std::string>{"stat 0 once", "stat 0 on", "stat 1 once",
                                                 "stat 1 on", "remove 0 once", "remove 0 on"}));
}
