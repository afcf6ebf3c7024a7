// The library's fso() per point-step, with one thread and with two: the records of
// W in one call (193 x 96, 1460 records of 12 half-hourly steps from midsummer, the
// work of bench_run's W without the files), 16 of them (a short call), and a regular
// 0.25-degree grid (1441 x 721, poles included), one day of 30-minute steps to
// 3-hourly means. The long calls also into a new array each call ("new"), as a
// caller that keeps no output array gives it, against bench_flux's Fluxadd on the
// same grid and steps: the kernel with its output in the cache. W also as the
// continuous mean, and as a set of its 18528 points with either mean (per
// point-step of W's steps, to set beside the step mean's).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <veldran/insolation.h>
#include "bench/cpumodel.h"

namespace {

// fso into one array kept from call to call, or (fresh) into a new one each call
// whose pages no one has written yet.
void call(benchmark::State& state, const veldran::Grid& grid, const veldran::Card& card,
          const veldran::Steps& steps, int threads, bool fresh = false,
          veldran::Mean mean = veldran::Mean::step) {
  const std::size_t size = grid.size();
  const std::size_t n = static_cast<std::size_t>(steps.nout) * size;
  std::vector<double> kept(fresh ? 0 : n);
  veldran::Workspace work;
  for (auto _ : state) {
    const std::unique_ptr<double[]> made(fresh ? new double[n] : nullptr);
    double* out = fresh ? made.get() : kept.data();
    veldran::fso(grid, card, steps, {out, n}, 0, -1, &work, threads, veldran::Orbit::legacy, {},
                 veldran::Quantity::fso, mean);
    benchmark::DoNotOptimize(out);
  }
  state.counters["ns_per_point_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(size) *
                             static_cast<double>(steps.nout * steps.nt3),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void W(benchmark::State& state, bool fresh) {
  call(state, veldran::Grid::gaussian(96, 193), {172, 0, 1800, 1, 1370}, {12, 12, 1460},
       static_cast<int>(state.range(0)), fresh);
}

void Wmean(benchmark::State& state, bool points, veldran::Mean mean) {
  const veldran::Grid rows = veldran::Grid::gaussian(96, 193);
  std::vector<double> lat, lon;
  for (int j = 0; j < 96; ++j)
    for (int i = 0; i < 193; ++i) {
      lat.push_back(rows.lat()[static_cast<std::size_t>(j)]);
      lon.push_back(rows.lon()[static_cast<std::size_t>(i)]);
    }
  call(state, points ? veldran::Grid::points(lat, lon) : rows, {172, 0, 1800, 1, 1370},
       {12, 12, 1460}, static_cast<int>(state.range(0)), false, mean);
}

void Short(benchmark::State& state) {
  call(state, veldran::Grid::gaussian(96, 193), {172, 0, 1800, 1, 1370}, {12, 12, 16},
       static_cast<int>(state.range(0)));
}

void Quarter(benchmark::State& state, bool fresh) {
  std::vector<double> lat(721);
  for (int j = 0; j < 721; ++j) lat[j] = -90.0 + 0.25 * j;
  call(state, veldran::Grid::latitudes(lat, 1441), {172, 0, 1800, 1, 1361}, {6, 6, 8},
       static_cast<int>(state.range(0)), fresh);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("cpu_model", cpumodel());
  for (const bool fresh : {false, true}) {
    const std::string to = fresh ? "/new" : "";
    benchmark::RegisterBenchmark(("Fso/W" + to).c_str(), W, fresh)
        ->Arg(1)
        ->Arg(2)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Fso/1441x721" + to).c_str(), Quarter, fresh)
        ->Arg(1)
        ->Arg(2)
        ->UseRealTime();
  }
  for (const bool points : {false, true})
    for (const auto mean : {veldran::Mean::step, veldran::Mean::continuous}) {
      if (!points && mean == veldran::Mean::step) continue;  // Fso/W
      const std::string name = std::string(points ? "Fso/Wpoints" : "Fso/W") +
                               (mean == veldran::Mean::continuous ? "/continuous" : "");
      benchmark::RegisterBenchmark(name.c_str(), Wmean, points, mean)
          ->Arg(1)
          ->Arg(2)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::RegisterBenchmark("Fso/193x96x16", Short)->Arg(1)->Arg(2)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
