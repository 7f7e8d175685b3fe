// Works on the nodes of a pass on several threads and commits them in node order.
#include "analysis/node_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int PassWorkers(int processors, int node_count, bool display_drawn) {
  if (display_drawn) return 1;
  return std::max(1, std::min({processors, node_count, kMostWorkers}));
}

void RunNodePool(int count, int workers, int ahead, const std::function<void(int)>& work,
                 const std::function<void(int)>& commit) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> done(static_cast<size_t>(count) + 1, 0);
  int next = 1;       // the next node a worker takes
  int committed = 0;  // nodes 1 .. committed are committed
  auto worker = [&]() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return next > count || next <= committed + ahead; });
      if (next > count) return;
      const int node = next++;
      lock.unlock();
      work(node);
      lock.lock();
      done[static_cast<size_t>(node)] = 1;
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: those there are do the work
    }
  }
  if (threads.empty()) {
    for (int node = 1; node <= count; ++node) {
      work(node);
      commit(node);
    }
    return;
  }
  for (int node = 1; node <= count; ++node) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return done[static_cast<size_t>(node)] != 0; });
    }
    commit(node);
    std::lock_guard<std::mutex> lock(mutex);
    committed = node;
    changed.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
}
