// A thread of its own that runs the tasks given to it one after another, in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TaskThread {
 public:
  // When the system gives no more threads, each task runs at once in Add instead.
  TaskThread();
  // Runs the tasks still waiting, then ends the thread.
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  void Add(std::function<void()> task);
  // Returns once every task added so far has run.
  void Drain();

 private:
  void Run();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;  // a task taken from tasks_ is running
  bool ending_ = false;
  std::thread thread_;
};
