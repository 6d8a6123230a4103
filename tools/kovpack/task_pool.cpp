#include "kovpack/task_pool.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <stdexcept>
#include <vector>

#include "support/crc32.h"

// The Windows build's compiler has no std::thread (its thread model is win32),
// so Windows gets the system's own threads, locks and condition variables.
#ifdef _WIN32
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace kovpack {

// ---- Locks, condition variables and threads of the system ----------------------

#ifdef _WIN32

struct Mutex::Native {
  SRWLOCK lock = SRWLOCK_INIT;
};
Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::Lock() { AcquireSRWLockExclusive(&native_->lock); }
void Mutex::Unlock() { ReleaseSRWLockExclusive(&native_->lock); }

class CondVar {
 public:
  CondVar() { InitializeConditionVariable(&variable_); }
  // Called with the mutex locked; returns with it locked.
  void Wait(Mutex& mutex) { SleepConditionVariableSRW(&variable_, &mutex.native_->lock, INFINITE, 0); }
  void WakeAll() { WakeAllConditionVariable(&variable_); }
  void WakeOne() { WakeConditionVariable(&variable_); }

 private:
  CONDITION_VARIABLE variable_;
};

class Thread {
 public:
  explicit Thread(std::function<void()> body) : body_(std::move(body)) {
    handle_ = CreateThread(nullptr, 0, &Thread::Start, this, 0, nullptr);
    if (handle_ == nullptr) throw std::runtime_error("cannot start a thread");
  }
  ~Thread() {
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

 private:
  static DWORD WINAPI Start(void* self) {
    static_cast<Thread*>(self)->body_();
    return 0;
  }
  std::function<void()> body_;
  HANDLE handle_ = nullptr;
};

unsigned ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return std::max<unsigned>(1, info.dwNumberOfProcessors);
}

#else

struct Mutex::Native {
  std::mutex mutex;
};
Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::Lock() { native_->mutex.lock(); }
void Mutex::Unlock() { native_->mutex.unlock(); }

class CondVar {
 public:
  // Called with the mutex locked; returns with it locked.
  void Wait(Mutex& mutex) {
    std::unique_lock<std::mutex> lock(mutex.native_->mutex, std::adopt_lock);
    variable_.wait(lock);
    lock.release();
  }
  void WakeAll() { variable_.notify_all(); }
  void WakeOne() { variable_.notify_one(); }

 private:
  std::condition_variable variable_;
};

class Thread {
 public:
  explicit Thread(std::function<void()> body) : thread_(std::move(body)) {}
  ~Thread() { thread_.join(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

 private:
  std::thread thread_;
};

unsigned ProcessorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

#endif

// ---- The pool ---------------------------------------------------------------------

struct TaskPool::Task {
  enum class State { Queued, Running, Done };
  std::function<void()> work;
  State state = State::Queued;
  std::exception_ptr error;

  void Run() {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    work = nullptr;  // frees what the work held on to
  }
};

struct TaskPool::Shared {
  Mutex mutex;
  CondVar workArrived;
  CondVar taskDone;
  std::deque<TaskRef> queue;
  bool stopping = false;
  std::vector<std::unique_ptr<Thread>> workers;
};

TaskPool::TaskPool(unsigned threads) : threads_(std::max(1u, threads)), shared_(std::make_unique<Shared>()) {
  // Everything the tasks share must be ready before the first thread starts.
  InitCrc32Table();
  for (unsigned i = 1; i < threads_; i++) shared_->workers.push_back(std::make_unique<Thread>([this] { WorkerLoop(); }));
}

TaskPool::~TaskPool() {
  {
    // Tasks nobody waited for (after a failure) still run: a running task may
    // wait for them.
    Lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->workArrived.WakeAll();
  }
  shared_->workers.clear();  // joins them
}

void TaskPool::WorkerLoop() {
  Shared& s = *shared_;
  s.mutex.Lock();
  for (;;) {
    while (!s.stopping && s.queue.empty()) s.workArrived.Wait(s.mutex);
    if (s.queue.empty()) break;
    TaskRef task = s.queue.front();
    s.queue.pop_front();
    task->state = Task::State::Running;
    s.mutex.Unlock();
    task->Run();
    s.mutex.Lock();
    task->state = Task::State::Done;
    s.taskDone.WakeAll();
  }
  s.mutex.Unlock();
}

TaskPool::TaskRef TaskPool::Submit(std::function<void()> work) {
  auto task = std::make_shared<Task>();
  task->work = std::move(work);
  if (shared_->workers.empty()) {
    task->Run();
    task->state = Task::State::Done;
    return task;
  }
  Lock lock(shared_->mutex);
  shared_->queue.push_back(task);
  shared_->workArrived.WakeOne();
  return task;
}

void TaskPool::Wait(const TaskRef& task) {
  Shared& s = *shared_;
  s.mutex.Lock();
  // While another thread runs the task, this one runs whatever else waits in
  // the queue, so that no thread sits idle while there is work.
  while (task->state != Task::State::Done) {
    TaskRef next;
    if (task->state == Task::State::Queued) {
      s.queue.erase(std::find(s.queue.begin(), s.queue.end(), task));
      next = task;
    } else if (!s.queue.empty()) {
      next = s.queue.front();
      s.queue.pop_front();
    } else {
      s.taskDone.Wait(s.mutex);
      continue;
    }
    next->state = Task::State::Running;
    s.mutex.Unlock();
    next->Run();
    s.mutex.Lock();
    next->state = Task::State::Done;
    s.taskDone.WakeAll();
  }
  s.mutex.Unlock();
  if (task->error) std::rethrow_exception(task->error);
}

void RunBoth(TaskPool* pool, const std::function<void()>& first, const std::function<void()>& second) {
  if (pool == nullptr || pool->threads() < 2) {
    first();
    second();
    return;
  }
  TaskPool::TaskRef task = pool->Submit(first);
  std::exception_ptr error;
  try {
    second();
  } catch (...) {
    error = std::current_exception();
  }
  pool->Wait(task);  // before anything the task uses goes away
  if (error) std::rethrow_exception(error);
}

void RunEach(TaskPool* pool, size_t count, const std::function<void(size_t)>& work) {
  if (pool == nullptr || pool->threads() < 2 || count < 2) {
    for (size_t i = 0; i < count; i++) work(i);
    return;
  }
  std::vector<TaskPool::TaskRef> tasks;
  for (size_t i = 1; i < count; i++) tasks.push_back(pool->Submit([&work, i] { work(i); }));
  std::exception_ptr error;
  try {
    work(0);
  } catch (...) {
    error = std::current_exception();
  }
  for (const TaskPool::TaskRef& task : tasks) {
    try {
      pool->Wait(task);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace kovpack
