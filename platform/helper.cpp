// Helper: one thread that runs the jobs handed to it, one at a time.
//
// The two counters say it all: posted_ is the number of jobs handed over, done_
// the number finished; job n waits in slot n mod DEPTH. A job's slot is written
// before posted_ is raised (release) and read after it is seen (acquire); the job's
// results are published the same way through done_.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/platform.h"

namespace {

// How long a waiter spins before it sleeps: a few microseconds, enough for a job
// about to end or a hand-over in flight, and no more, so that a waiter on a machine
// with other work gives its CPU back at once instead of burning it.
constexpr auto SPIN = std::chrono::microseconds(5);

// Waits until a differs from old.
void await(const std::atomic<std::uint32_t>& a, std::uint32_t old) {
  const auto until = std::chrono::steady_clock::now() + SPIN;
  do {
    for (int i = 0; i < 16; ++i) {
      if (a.load(std::memory_order_acquire) != old) return;
#if defined(__x86_64__)
      __builtin_ia32_pause();
#elif defined(__aarch64__)
      __asm__ volatile("yield");
#endif
    }
  } while (std::chrono::steady_clock::now() < until);
  while (a.load(std::memory_order_acquire) == old) a.wait(old, std::memory_order_acquire);
}

// VELDRAN_THREADS, or an empty value where it is not set.
std::string_view threads() {
  const char* want = std::getenv("VELDRAN_THREADS");
  return want != nullptr ? want : "";
}

// Whether a helper thread can run beside the caller.
bool wanted() {
  if (threads() == "1") return false;
  if (threads() == "2") return true;
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) >= 2;
}

}  // namespace

bool Helper::asked() {
  return threads() == "2";
}

bool Helper::start() {
  if (tried_) return running_;
  tried_ = true;
  if (!wanted()) return false;
  // The thread starts with every signal blocked; this thread's mask is restored.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread([this] { serve(); }).detach();
    running_ = true;
  } catch (const std::system_error&) {
    running_ = false;  // no thread to be had: the caller runs its jobs itself
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return running_;
}

void Helper::post(void (*fn)(void*), void* arg) {
  const std::uint32_t n = posted_.load(std::memory_order_relaxed);
  for (std::uint32_t d = done_.load(std::memory_order_acquire); n - d >= DEPTH;
       d = done_.load(std::memory_order_acquire))
    await(done_, d);
  Job& job = jobs_[n % DEPTH];
  job.fn = fn;
  job.arg = arg;
  fegetenv(&job.env);
  posted_.store(n + 1, std::memory_order_release);
  posted_.notify_one();
}

void Helper::join(std::uint32_t pending) {
  const std::uint32_t n = posted_.load(std::memory_order_relaxed);
  std::uint32_t d = done_.load(std::memory_order_acquire);
  if (n - d <= pending) return;
  const auto t0 = std::chrono::steady_clock::now();
  for (; n - d > pending; d = done_.load(std::memory_order_acquire)) await(done_, d);
  waited_ += std::chrono::steady_clock::now() - t0;
}

void Helper::serve() {
  for (std::uint32_t next = 0;; ++next) {
    await(posted_, next);
    const Job& job = jobs_[next % DEPTH];
    fesetenv(&job.env);
    feclearexcept(FE_ALL_EXCEPT);  // the caller's flags are its own
    job.fn(job.arg);
    done_.store(next + 1, std::memory_order_release);
    done_.notify_one();
  }
}
