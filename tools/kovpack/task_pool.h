#pragma once
// TaskPool: the packer's threads. Work is handed out as tasks that each write
// only their own results, and every caller waits for the tasks it needs in an
// order fixed by the data, never by the threads. So the packed bytes are the
// same for any number of threads: the threads only change when the work is done.
//
// A pool of N threads starts N - 1 of them; the thread that waits for a task
// runs it itself when no thread has taken it yet. A task may hand out tasks of
// its own and wait for them. With one thread every task runs where it is
// handed out, at once.
#include <functional>
#include <memory>

namespace kovpack {

// The processors the packer uses by default.
unsigned ProcessorCount();

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();
  void Unlock();

 private:
  friend class CondVar;
  struct Native;
  std::unique_ptr<Native> native_;
};

class Lock {
 public:
  explicit Lock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~Lock() { mutex_.Unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex& mutex_;
};

class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  unsigned threads() const { return threads_; }

  struct Task;
  using TaskRef = std::shared_ptr<Task>;
  TaskRef Submit(std::function<void()> work);
  // Returns when the task has run; runs it here if no thread has taken it
  // yet. Throws what the task threw.
  void Wait(const TaskRef& task);

 private:
  struct Shared;
  void WorkerLoop();

  unsigned threads_;
  std::unique_ptr<Shared> shared_;
};

// Runs `first` and `second` at the same time when the pool has a thread to
// spare (second on the calling thread) and returns when both have run. A null
// pool runs them one after the other.
void RunBoth(TaskPool* pool, const std::function<void()>& first, const std::function<void()>& second);

// Calls work(0) .. work(count - 1), spread over the pool's threads.
void RunEach(TaskPool* pool, size_t count, const std::function<void(size_t)>& work);

}  // namespace kovpack
