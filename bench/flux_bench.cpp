// The flux alone, on the grids of W (193 x 96) and W65 (65 x 32): records of 12
// half-hourly steps, four records a day, the Sun of midsummer. Reported per
// point-step; the point-by-point evaluation for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bench/cpumodel.h"
#include "core/flux.h"
#include "core/gauss.h"
#include "core/sizes.h"
#include "core/sun.h"

namespace {

constexpr word IDELT = 1800, NT3 = 12, RECORDS = 8;

Simd PATH = Simd::baseline;  // the vector path of fluxadd being measured
Fluxwork WORK;

void fast(std::span<double> FSO, const Fluxgrid& G, std::span<const Fluxstep> STEPS, bool FIRST,
          bool LAST, double FNORM) {
  fluxadd(PATH, WORK, FSO, G, STEPS, FIRST, LAST, FNORM);
}

template <auto FLUX>
void Flux(benchmark::State& state, word ILG1, word ILAT) {
  std::vector<double> SINL(MAXLAT), COSL(MAXLAT), W(MAXLAT), RAD(MAXLAT), WOCS(MAXLAT);
  gaussg(ILAT / 2, SINL, W, COSL, RAD, WOCS);
  trigl(ILAT / 2, SINL, W, COSL, RAD, WOCS);
  const Fluxgrid G = fluxgrid(ILG1, ILAT, IDELT, SINL, COSL);
  std::vector<double> FSO(static_cast<std::size_t>(ILG1 * ILAT));
  const double d = 0.409;
  std::vector<Fluxstep> steps;
  for (word k = 1; k <= NT3 * RECORDS; ++k) {
    const word NSEC = k * IDELT % 86400;
    steps.push_back({NSEC, static_cast<double>(NSEC) / 3600.0, std::sin(d), std::cos(d), 1370.0});
  }
  for (auto _ : state) {
    for (word r = 0; r < RECORDS; ++r) {
      const std::span<const Fluxstep> rec(steps.data() + r * NT3, NT3);
      FLUX(FSO, G, rec, true, true, 1.0 / static_cast<double>(NT3));
      benchmark::DoNotOptimize(FSO.data());
    }
  }
  state.counters["ns_per_point_step"] =
      benchmark::Counter(static_cast<double>(state.iterations() * RECORDS * NT3 * ILG1 * ILAT),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Fluxadd on every vector path this machine runs, named by the path, and Fluxref.
int main(int argc, char** argv) {
  benchmark::AddCustomContext("cpu_model", cpumodel());
  for (const Simd P : SIMDPATHS) {
    if (!simdhas(P)) continue;
    for (const auto& [ILG1, ILAT] : {std::pair<word, word>{193, 96}, {65, 32}}) {
      const std::string name = "Fluxadd/" + std::string(simdname(P)) + "/" + std::to_string(ILG1) +
                               "/" + std::to_string(ILAT);
      benchmark::RegisterBenchmark(name.c_str(),
                                   [P, ILG1 = ILG1, ILAT = ILAT](benchmark::State& s) {
                                     PATH = P;
                                     Flux<fast>(s, ILG1, ILAT);
                                   });
    }
  }
  benchmark::RegisterBenchmark("Fluxref/193/96", [](benchmark::State& s) {
    Flux<fluxref>(s, 193, 96);
  })->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
