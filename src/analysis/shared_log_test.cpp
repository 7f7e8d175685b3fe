// Reading a shared log on the host's own disk: however large the log, no block the reading
// takes grows with it, and the results are those of the same log read in memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/real_platform.h"
#include "testing/log_fixture.h"

namespace {

// While on, the largest block any operator new of this program was asked for.
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_largest{0};

}  // namespace

void* operator new(size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) {
    size_t was = g_largest.load(std::memory_order_relaxed);
    while (size > was && !g_largest.compare_exchange_weak(was, size)) {
    }
  }
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// The blocks come from malloc above, so free is their match (the compiler can't see it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

std::string OnNode(int node, char status, const std::string& time, const std::string& text) {
  return std::string(1, status) + " 14-Jan " + time + " EL0" + std::to_string(node) + " " + text;
}

// An EleBBS board with one Expanded log for its three nodes, C:\RA\ELEBBS.LOG, trimmed.
void FillSharedBoard(Board* board) {
  board->settings.bbs_type = "ELEBBS";
  board->settings.dialect = LogDialect::kEleBbs;
  board->settings.overwrite = true;
  // The run log and the chat report are written to memory, where they would grow with the log.
  board->settings.run_log_mode = RunLogMode::kNone;
  board->plan.style = LogStyle::kExpanded;
  board->plan.dialect = LogDialect::kEleBbs;
  board->plan.node_count = 3;
  board->plan.log_path = "C:\\RA\\ELEBBS.LOG";
  board->plan.macro_position = 0;
  board->plan.first_log = board->plan.log_path;
  board->plan.shared_log = true;
}

// Old lines the trimming drops, then the same morning of three nodes' calls over and over,
// to `bytes` bytes or more.
std::string LargeSharedLog(size_t bytes) {
  std::string log =
      "> 07-Jan 08:00:00 EL01 EleBBS/W32 v0.11.b1 system log created.\r\n"
      "> 07-Jan 08:10:00 EL02 Too Old on-line at 33600 BPS\r\n"
      "! 07-Jan 08:20:00 EL02 User off-line\r\n";
  const std::vector<std::string> morning = {
      OnNode(1, '>', "10:00:00", "Ann on-line using telnet (10.0.0.1)"),
      OnNode(2, '>', "10:05:00", "Bob on-line using telnet (10.0.0.2)"),
      OnNode(3, '>', "10:07:00", "Cy on-line at 33600 BPS"),
      OnNode(1, '!', "10:20:00", "User off-line"),
      OnNode(3, '>', "10:25:00", "Lost carrier"),
      OnNode(3, '!', "10:25:00", "User off-line"),
      OnNode(2, '!', "10:55:00", "User off-line"),
  };
  while (log.size() < bytes)
    for (const std::string& line : morning) log += line + "\r\n";
  return log;
}

TEST(SharedLog, ALargeLogIsReadInBlocksOfTheSameSize) {
  constexpr size_t kLogBytes = 24 << 20;
  const std::string log = LargeSharedLog(kLogBytes);

  Board in_memory;
  FillSharedBoard(&in_memory);
  in_memory.host.AddFile("/c/ra/ELEBBS.LOG", log);
  in_memory.Run();
  const std::string trimmed = in_memory.host.Contents("/c/ra/ELEBBS.LOG");
  ASSERT_LT(trimmed.size(), log.size());
  ASSERT_TRUE(in_memory.warnings.lines().empty());

  // The same log on disk, where the lines the reading sorts out wait outside memory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("shared_log_test_" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(dir / "ra");
  RealFileSystem disk;
  std::string err;
  std::unique_ptr<OutputFile> file = disk.Create(HostPath((dir / "ra/ELEBBS.LOG").string()), &err);
  ASSERT_TRUE(file && file->Write(log, &err) && file->Close(&err)) << err;
  Board on_disk;
  FillSharedBoard(&on_disk);
  on_disk.env.Set("LOGTALY_DRIVE_C", dir.string());
  DosFileSystem disk_files(&disk, &on_disk.env);
  on_disk.platform.files = &disk_files;
  // What the pass writes to its current directory goes to the test's own.
  const std::filesystem::path was_in = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  g_largest = 0;
  g_counting = true;
  on_disk.Run();
  g_counting = false;
  std::filesystem::current_path(was_in);
  const size_t largest = g_largest;

  std::string on_disk_log;
  EXPECT_TRUE(ReadWholeFile(&disk, HostPath((dir / "ra/ELEBBS.LOG").string()), &on_disk_log, &err));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "ra"))
    left.push_back(entry.path().filename().string());
  std::filesystem::remove_all(dir);

  EXPECT_LT(largest, size_t{4} << 20);
  EXPECT_TRUE(on_disk.warnings.lines().empty());
  EXPECT_TRUE(on_disk_log == trimmed) << on_disk_log.size() << " bytes, not " << trimmed.size();
  EXPECT_EQ(left, std::vector<std::string>{"ELEBBS.LOG"});
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(on_disk.tallies.nodes[static_cast<size_t>(k)].calls,
              in_memory.tallies.nodes[static_cast<size_t>(k)].calls);
    EXPECT_EQ(on_disk.tallies.nodes[static_cast<size_t>(k)].minutes,
              in_memory.tallies.nodes[static_cast<size_t>(k)].minutes);
  }
}

}  // namespace
