// Benchmark W: the whole program on a 193 x 96 grid, 1460 six-hourly GRID records at
// density 2 (steps 12, 24, ..., 17520), DELT 1800, INCDAY 1: NT3 12, 3.25e8
// point-steps, 108 MB read and 108 MB written. Each run starts in the same
// directory with a warm page cache and no output file. Reports the median wall
// time, the same for the point-by-point evaluation (veldran_straight) and their
// ratio, the largest resident set size and the time per point-step.
#include <benchmark/benchmark.h>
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

namespace fs = std::filesystem;

namespace {

constexpr double POINTSTEPS = 193.0 * 96.0 * 12.0 * 1460.0;

const fs::path& workdir() {
  static const fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "veldran_benchw_XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr) std::abort();
    const fs::path d = t;
    const std::string cmd =
        std::string(MKGRID_EXE) + " " + (d / "in.grd").string() + " 193 96 1460 12 12 2 little";
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ofstream(d / "cards") << "           172.   0.     1800.    1\n";
    return d;
  }();
  return dir;
}

// One run of the program; returns its wall time in seconds and its largest RSS.
double runonce(const char* exe, long& maxrss_kb) {
  fs::remove(workdir() / "out.fso");
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(workdir().c_str()) != 0) _exit(120);
    if (!freopen("/dev/null", "w", stdout)) _exit(121);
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

void W(benchmark::State& state) {
  long rss = 0, rssmax = 0;
  runonce(VELDRAN_EXE, rss);  // warm the page cache
  std::vector<double> times;
  for (auto _ : state) {
    const double t = runonce(VELDRAN_EXE, rss);
    rssmax = std::max(rssmax, rss);
    state.SetIterationTime(t);
    times.push_back(t);
  }
  static double straight = 0.0;
  if (straight == 0.0) straight = runonce(VELDRAN_STRAIGHT_EXE, rss);
  const double m = median(times);
  state.counters["median_ms"] = m * 1e3;
  state.counters["straight_ms"] = straight * 1e3;
  state.counters["ratio"] = straight / m;
  state.counters["maxrss_kB"] = static_cast<double>(rssmax);
  state.counters["ns_per_point_step"] = m / POINTSTEPS * 1e9;
}

}  // namespace

BENCHMARK(W)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
