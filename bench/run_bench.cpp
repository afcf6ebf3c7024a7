// Benchmark W: the whole program on a 193 x 96 grid, 1460 six-hourly GRID records at
// density 2 (steps 12, 24, ..., 17520), DELT 1800, INCDAY 1: NT3 12, 3.25e8
// point-steps, 108 MB read and 108 MB written. Each run starts in the same
// directory with a warm page cache, no output file and nothing left to write back. Every run of the
// program is paired with a run of cat copying the same input to a fresh output file, so that both
// see the same machine: reported are the medians, the median ratio to cat, the point-by-point
// evaluation (veldran_straight) and its ratio, the largest resident set size and the time per
// point-step. W65 is the same on a 65 x 32 grid, where the per-record costs weigh most.
// The context names the processor, the CPUs the runs may use and VELDRAN_THREADS.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/cpumodel.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

constexpr int NREC = 1460;
constexpr double STEPS = 12.0 * NREC;

// A working directory with the input of a grid, made once.
fs::path workdir(int ilg1, int ilat) {
  std::string t = (fs::temp_directory_path() / "veldran_benchw_XXXXXX").string();
  if (mkdtemp(t.data()) == nullptr) std::abort();
  const fs::path d = t;
  const std::string cmd = std::string(MKGRID_EXE) + " " + (d / "in.grd").string() + " " +
                          std::to_string(ilg1) + " " + std::to_string(ilat) + " " +
                          std::to_string(NREC) + " 12 12 2 little";
  if (std::system(cmd.c_str()) != 0) std::abort();
  std::ofstream(d / "cards") << "           172.   0.     1800.    1\n";
  return d;
}

// Reads the whole file, so that it is in the page cache: this machine hands back
// pages of files not used for a while, and a run must not find its input on disk.
void warm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  static char chunk[1 << 20];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
  }
}

// One run of the program in dir (or of cat when exe is null), on the vector path
// named (or the machine's own); returns its wall time in seconds and its largest RSS.
double runonce(const fs::path& dir, const char* exe, long& maxrss_kb, const char* path = nullptr) {
  fs::remove(dir / "out.fso");
  // Every run starts with nothing left to write back from the one before, so that
  // the write-back of one does not fall into the time of the next, and with all of
  // its input in memory.
  sync();
  warm(dir / "in.grd");
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (exe == nullptr) {
      if (!freopen("out.fso", "w", stdout)) _exit(121);
      execl("/bin/cat", "cat", "in.grd", static_cast<char*>(nullptr));
      _exit(122);
    }
    if (!freopen("/dev/null", "w", stdout)) _exit(121);
    if (path != nullptr) setenv("VELDRAN_SIMD", path, 1);
    execl(exe, "veldran", "in.grd", "out.fso", "cards", static_cast<char*>(nullptr));
    _exit(122);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  const auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  maxrss_kb = ru.ru_maxrss;
  return std::chrono::duration<double>(t1 - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void run(benchmark::State& state, int ilg1, int ilat, const std::string& path) {
  const fs::path dir = workdir(ilg1, ilat);
  long rss = 0, rssmax = 0;
  runonce(dir, VELDRAN_EXE, rss, path.c_str());  // warm the page cache
  runonce(dir, nullptr, rss);
  std::vector<double> times, cats, ratios;
  for (auto _ : state) {
    const double t = runonce(dir, VELDRAN_EXE, rss, path.c_str());
    rssmax = std::max(rssmax, rss);
    const double c = runonce(dir, nullptr, rss);
    state.SetIterationTime(t);
    times.push_back(t);
    cats.push_back(c);
    ratios.push_back(t / c);
  }
  const double straight = runonce(dir, VELDRAN_STRAIGHT_EXE, rss);
  const double m = median(times);
  state.counters["median_ms"] = m * 1e3;
  state.counters["cat_ms"] = median(cats) * 1e3;
  state.counters["ratio_to_cat"] = median(ratios);
  state.counters["straight_ms"] = straight * 1e3;
  state.counters["straight_ratio"] = straight / m;
  state.counters["maxrss_kB"] = static_cast<double>(rssmax);
  state.counters["ns_per_point_step"] = m / (STEPS * ilg1 * ilat) * 1e9;
  fs::remove_all(dir);
}

}  // namespace

// W and W65 on every vector path this machine runs (VELDRAN_SIMD), named by the path;
// the point-by-point program has none.
int main(int argc, char** argv) {
  benchmark::AddCustomContext("cpu_model", cpumodel());
  benchmark::AddCustomContext("default_path", std::string(simdname(simdpath())));
  // The program computes the flux on a helper thread where it may run on two CPUs
  // (VELDRAN_THREADS=1 keeps it to one).
  cpu_set_t cpus;
  const int ncpu = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  const char* threads = std::getenv("VELDRAN_THREADS");
  benchmark::AddCustomContext("cpus", std::to_string(ncpu));
  benchmark::AddCustomContext("VELDRAN_THREADS", threads != nullptr ? threads : "(unset)");
  for (const Simd P : SIMDPATHS) {
    if (!simdhas(P)) continue;
    const std::string path(simdname(P));
    benchmark::RegisterBenchmark(("W/" + path).c_str(),
                                 [path](benchmark::State& s) { run(s, 193, 96, path); })
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("W65/" + path).c_str(),
                                 [path](benchmark::State& s) { run(s, 65, 32, path); })
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
