// The helper thread: jobs run on another thread, in the order handed over, in the
// caller's floating-point environment and with every signal blocked; join waits for
// all jobs or for all but the last few. A helper lives as long as the process (its
// thread never ends), so each test keeps its own in static storage.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

// A helper started as VELDRAN_THREADS asks.
bool startwith(Helper& H, const char* threads) {
  setenv("VELDRAN_THREADS", threads, 1);
  const bool on = H.start();
  unsetenv("VELDRAN_THREADS");
  return on;
}

}  // namespace

TEST(Helper, RunsJobsInOrderOnAnotherThread) {
  static Helper H;
  ASSERT_TRUE(startwith(H, "2"));  // on one CPU too
  struct Job {
    int k;
    std::vector<int>* ran;
    std::thread::id on;
  };
  std::vector<int> ran;
  std::vector<Job> jobs;
  for (int k = 0; k < 100; ++k) jobs.push_back({k, &ran, {}});  // more than DEPTH
  for (Job& j : jobs)
    H.post(
        [](void* p) {
          auto& job = *static_cast<Job*>(p);
          job.ran->push_back(job.k);
          job.on = std::this_thread::get_id();
        },
        &j);
  H.join();
  std::vector<int> order(100);
  for (int k = 0; k < 100; ++k) order[k] = k;
  EXPECT_EQ(ran, order);
  for (const Job& j : jobs) EXPECT_NE(j.on, std::this_thread::get_id());
  H.join();  // nothing pending: returns at once
}

TEST(Helper, JoinCanLeaveTheLastJobsPending) {
  static Helper H;
  ASSERT_TRUE(startwith(H, "2"));
  std::atomic<bool> go{false};
  std::atomic<int> done{0};
  struct Job {
    std::atomic<bool>* go;
    std::atomic<int>* done;
  } first{nullptr, &done}, held{&go, &done};
  const auto job = [](void* p) {
    auto& j = *static_cast<Job*>(p);
    while (j.go != nullptr && !j.go->load()) std::this_thread::yield();
    j.done->fetch_add(1);
  };
  H.post(job, &first);
  H.post(job, &held);  // waits for go
  H.join(1);
  EXPECT_EQ(done.load(), 1);
  go.store(true);
  H.join();
  EXPECT_EQ(done.load(), 2);
}

// The helper computes as the caller would: the caller's rounding and traps, and no
// signal of the process delivered to it.
TEST(Helper, JobsRunInTheCallersArithmeticWithSignalsBlocked) {
  static Helper H;
  ASSERT_TRUE(startwith(H, "2"));
  struct Seen {
    double third = 0.0;
    int round = -1;
    int traps = -1;
    bool blocked = false;
  } seen;
  const int round = fegetround();
  const int traps = fegetexcept();
  fesetround(FE_UPWARD);
  feenableexcept(FE_DIVBYZERO);
  volatile double one = 1.0, three = 3.0;
  const double third = one / three;
  H.post(
      [](void* p) {
        auto& s = *static_cast<Seen*>(p);
        volatile double a = 1.0, b = 3.0;
        s.third = a / b;
        s.round = fegetround();
        s.traps = fegetexcept();
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        s.blocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                    sigismember(&mask, SIGHUP) == 1;
      },
      &seen);
  H.join();
  fesetround(round);
  fedisableexcept(FE_ALL_EXCEPT);
  feenableexcept(traps);
  EXPECT_EQ(seen.round, FE_UPWARD);
  EXPECT_EQ(seen.traps, FE_DIVBYZERO);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(seen.third), std::bit_cast<std::uint64_t>(third));
  EXPECT_NE(third, 1.0 / 3.0);  // rounded up, not to nearest
  EXPECT_TRUE(seen.blocked);
}

TEST(Helper, OneThreadWhenAskedFor) {
  static Helper H;
  EXPECT_FALSE(startwith(H, "1"));
  EXPECT_FALSE(H.start());  // decided once
}
