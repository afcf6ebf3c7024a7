// The correctly rounded functions against the C library's, in ns per call: each on
// 4096 arguments of the range the runs use (hour angles and longitudes to 4 pi,
// sines of latitudes and declinations, the almanac's right ascensions, the orbit's
// 1 - e^2 below 2), one after another; and cr::cosline per cosine on every vector
// path this machine runs, on rows of 193 hour angles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/cpumodel.h"
#include "core/crmath.h"
#include "core/simd.h"

namespace {

std::vector<double> arguments(double lo, double hi) {
  std::mt19937_64 g(1);
  std::vector<double> x(4096);
  for (double& v : x) v = std::uniform_real_distribution<double>(lo, hi)(g);
  return x;
}

template <double (*F)(double)>
void calls(benchmark::State& state, double lo, double hi) {
  const std::vector<double> x = arguments(lo, hi);
  for (auto _ : state)
    for (const double v : x) benchmark::DoNotOptimize(F(v));
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations() * x.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double libsin(double x) {
  return std::sin(x);
}
double libcos(double x) {
  return std::cos(x);
}
double libasin(double x) {
  return std::asin(x);
}
double libacos(double x) {
  return std::acos(x);
}
double libpow32(double x) {
  return std::pow(x, 1.5);
}

// atan2 on 4096 pairs of sines and cosines of an angle, as the almanac's right
// ascension takes them.
template <double (*F)(double, double)>
void calls2(benchmark::State& state) {
  const std::vector<double> a = arguments(-3.1, 3.1);
  std::vector<double> y(a.size()), x(a.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    y[k] = 0.917 * std::sin(a[k]);
    x[k] = std::cos(a[k]);
  }
  for (auto _ : state)
    for (std::size_t k = 0; k < a.size(); ++k) benchmark::DoNotOptimize(F(y[k], x[k]));
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations() * a.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
double libatan2(double y, double x) {
  return std::atan2(y, x);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("cpu_model", cpumodel());
  constexpr double PI = 3.141592653589793;
  benchmark::RegisterBenchmark("cr::sin", calls<cr::sin>, -4 * PI, 4 * PI);
  benchmark::RegisterBenchmark("libc sin", calls<libsin>, -4 * PI, 4 * PI);
  benchmark::RegisterBenchmark("cr::cos", calls<cr::cos>, -4 * PI, 4 * PI);
  benchmark::RegisterBenchmark("libc cos", calls<libcos>, -4 * PI, 4 * PI);
  benchmark::RegisterBenchmark("cr::asin", calls<cr::asin>, -1.0, 1.0);
  benchmark::RegisterBenchmark("libc asin", calls<libasin>, -1.0, 1.0);
  benchmark::RegisterBenchmark("cr::acos", calls<cr::acos>, -1.0, 1.0);
  benchmark::RegisterBenchmark("libc acos", calls<libacos>, -1.0, 1.0);
  benchmark::RegisterBenchmark("cr::atan2", calls2<cr::atan2>);
  benchmark::RegisterBenchmark("libc atan2", calls2<libatan2>);
  benchmark::RegisterBenchmark("cr::powthreehalves", calls<cr::powthreehalves>, 0.0, 2.0);
  benchmark::RegisterBenchmark("libc pow(x, 1.5)", calls<libpow32>, 0.0, 2.0);
  for (const Simd P : SIMDPATHS) {
    if (!simdhas(P)) continue;
    const std::string name = "cr::cosline/" + std::string(simdname(P)) + "/193";
    benchmark::RegisterBenchmark(name.c_str(), [P](benchmark::State& state) {
      std::vector<double> row(193);
      double base = 0.0;
      for (auto _ : state) {
        cr::cosline(P, base, 0.0, 2 * PI / 192, row.size(), row.data());
        benchmark::DoNotOptimize(row.data());
        base = base < 6.0 ? base + 0.01 : 0.0;
      }
      state.counters["ns_per_call"] =
          benchmark::Counter(static_cast<double>(state.iterations() * row.size()),
                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
