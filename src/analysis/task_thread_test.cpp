// Tests of the task thread: tasks run in order, off the caller's thread, and Drain waits.
#include "analysis/task_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

TEST(TaskThread, RunsTasksInOrderAndDrainWaitsForThem) {
  std::vector<int> ran;
  std::atomic<bool> other_thread{true};
  const std::thread::id caller = std::this_thread::get_id();
  {
    TaskThread thread;
    for (int i = 0; i < 100; ++i) {
      thread.Add([&, i] {
        if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::this_thread::get_id() == caller) other_thread = false;
        ran.push_back(i);
      });
    }
    thread.Drain();
    ASSERT_EQ(ran.size(), 100u);
    thread.Add([&] { ran.push_back(100); });
  }  // the last task runs before the thread ends
  ASSERT_EQ(ran.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
  EXPECT_TRUE(other_thread);
}

}  // namespace
