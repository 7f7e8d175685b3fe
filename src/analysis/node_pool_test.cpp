// Tests of the node pool: how many workers, and commits in node order.
#include "analysis/node_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(PassWorkers, Processors) {
  struct Case {
    int processors;
    int want;
  };
  // The count is held between 1 and kMostWorkers: 15 gives min(15, 8) = 8, and 0 is raised to 1.
  const Case cases[] = {{15, 8}, {2, 2}, {1, 1}, {64, kMostWorkers}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.processors) + " processors");
    EXPECT_EQ(PassWorkers(c.processors), c.want);
  }
}

TEST(RunNodePool, CommitsInOrderAndWorksAheadNoFurther) {
  for (int workers : {1, 3, 8}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    // With 1, 3 and 8 workers this gives 2, 6 and 16, all below 40, so the limit on working ahead
    // comes into play in each round.
    const int count = 40, ahead = 2 * workers;
    std::mutex mutex;
    std::vector<int> committed;
    std::vector<char> worked(count + 1, 0);
    std::atomic<int> last_committed{0};
    std::atomic<bool> too_far{false};
    RunNodePool(
        count, workers, ahead,
        [&](int node, int worker) {
          EXPECT_GE(worker, 0);
          EXPECT_LT(worker, workers);
          // The commit callback stores last_committed before the pool raises its own count, so the
          // value loaded here is never behind the one that let this piece start, and a correct
          // pool can't set too_far.
          if (node > last_committed.load() + ahead) too_far = true;
          // Early nodes take longest, so later ones finish first and wait their turn.
          std::this_thread::sleep_for(std::chrono::microseconds(node < 4 ? 3000 : 100));
          std::lock_guard<std::mutex> hold(mutex);
          worked[static_cast<size_t>(node)] = 1;
        },
        [&](int node) {
          std::lock_guard<std::mutex> hold(mutex);
          // Fails if a piece is committed before its work has stored its mark.
          EXPECT_TRUE(worked[static_cast<size_t>(node)]) << node;
          committed.push_back(node);
          last_committed = node;
        });
    std::vector<int> want;
    for (int node = 1; node <= count; ++node) want.push_back(node);
    // No lock is needed here: the pool has joined its threads.
    EXPECT_EQ(committed, want);
    EXPECT_FALSE(too_far);
  }
}

}  // namespace
