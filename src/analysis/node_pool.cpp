// Works on the pieces of a pass on several threads and commits them in order.
#include "analysis/node_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int PassWorkers(int processors) { return std::max(1, std::min(processors, kMostWorkers)); }

void RunNodePool(int count, int workers, int ahead, const std::function<void(int, int)>& work,
                 const std::function<void(int)>& commit) {
  std::mutex mutex;
  // Workers wait for room ahead; the committing thread for the piece whose turn it is.
  std::condition_variable room, finished;
  std::vector<char> done(static_cast<size_t>(count) + 1, 0);
  int next = 1;         // the next piece a worker takes
  int committed = 0;    // pieces 1 .. committed are committed
  int waiting_for = 0;  // the piece the committing thread waits for, if any
  auto worker = [&](int index) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      room.wait(lock, [&] { return next > count || next <= committed + ahead; });
      if (next > count) return;
      const int piece = next++;
      lock.unlock();
      work(piece, index);
      lock.lock();
      done[static_cast<size_t>(piece)] = 1;
      if (piece == waiting_for) finished.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) {
    try {
      threads.emplace_back(worker, i);
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: those there are do the work
    }
  }
  if (threads.empty()) {
    for (int piece = 1; piece <= count; ++piece) {
      work(piece, 0);
      commit(piece);
    }
    return;
  }
  for (int piece = 1; piece <= count; ++piece) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      waiting_for = piece;
      finished.wait(lock, [&] { return done[static_cast<size_t>(piece)] != 0; });
      waiting_for = 0;
    }
    commit(piece);
    std::lock_guard<std::mutex> lock(mutex);
    committed = piece;
    // Only a worker that found no room waits: wake them when there is room for one more.
    if (next <= count && next == committed + ahead) room.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
}
