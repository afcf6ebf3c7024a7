// The flux alone, on the grids of W (193 x 96) and W65 (65 x 32): records of 12
// half-hourly steps, four records a day, the Sun of midsummer; and on a regular
// 0.25-degree grid (1441 x 721, poles included), records of 6 half-hourly steps, a
// day of them. One record's output, kept from record to record. Reported per
// point-step; the point-by-point evaluation for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/cpumodel.h"
#include "core/crmath.h"
#include "core/flux.h"
#include "core/gauss.h"
#include "core/points.h"
#include "core/sizes.h"
#include "core/sun.h"

namespace {

constexpr word IDELT = 1800;

// A grid's rows and the records measured on it.
struct Benchgrid {
  word ILG1, ILAT, NT3, RECORDS;
  std::vector<double> SINL, COSL;
};

// The Gaussian grid of ILAT rows (at most MAXLAT), 8 records of 12 steps.
Benchgrid gaussian(word ILG1, word ILAT) {
  Benchgrid B{ILG1, ILAT, 12, 8, std::vector<double>(MAXLAT), std::vector<double>(MAXLAT)};
  std::vector<double> W(MAXLAT), RAD(MAXLAT), WOCS(MAXLAT);
  gaussg(ILAT / 2, B.SINL, W, B.COSL, RAD, WOCS);
  trigl(ILAT / 2, B.SINL, W, B.COSL, RAD, WOCS);
  return B;
}

// The 0.25-degree grid from pole to pole, 8 records of 6 steps.
Benchgrid quarter() {
  Benchgrid B{1441, 721, 6, 8, {}, {}};
  for (int j = 0; j < 721; ++j) {
    const double r = (-90.0 + 0.25 * j) * (3.141592653589793 / 180.0);
    B.SINL.push_back(j == 0 ? -1.0 : j == 720 ? 1.0 : cr::sin(r));
    B.COSL.push_back(j == 0 || j == 720 ? 0.0 : cr::cos(r));
  }
  return B;
}

Simd PATH = Simd::baseline;  // the vector path of fluxadd being measured
Fluxwork WORK;

void fast(std::span<double> FSO, const Fluxgrid& G, std::span<const Fluxstep> STEPS, bool FIRST,
          bool LAST, double FNORM) {
  fluxadd(PATH, WORK, FSO, G, STEPS, FIRST, LAST, FNORM);
}

template <auto FLUX>
void Flux(benchmark::State& state, const Benchgrid& B) {
  const auto [ILG1, ILAT, NT3, RECORDS] = std::tuple(B.ILG1, B.ILAT, B.NT3, B.RECORDS);
  const Fluxgrid G = fluxgrid(ILG1, ILAT, IDELT, B.SINL, B.COSL);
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

// The points of B's grid as a set of points, row after row (or shuffled), through
// pointadd in tiles, each tile with tables of its own: record after record, each
// record tile after tile, or (tilemajor) tile after tile, each tile record after
// record.
void Points(benchmark::State& state, const Benchgrid& B, bool shuffled, bool tilemajor) {
  const auto [ILG1, ILAT, NT3, RECORDS] = std::tuple(B.ILG1, B.ILAT, B.NT3, B.RECORDS);
  const auto n = static_cast<std::size_t>(ILG1 * ILAT);
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937_64(1));
  std::vector<double> SINL, COSL, LON;
  for (const std::size_t k : order) {
    const auto J = static_cast<std::size_t>(k) / static_cast<std::size_t>(ILG1);
    const auto I = static_cast<double>(k % static_cast<std::size_t>(ILG1));
    SINL.push_back(B.SINL[J]);
    COSL.push_back(B.COSL[J]);
    LON.push_back(I * (360.0 / static_cast<double>(ILG1 - 1)) * (flux::PI / 180.0));
  }
  const Pointgrid G = pointgrid(IDELT, SINL, COSL, LON);
  const std::size_t tiles = (n + Pointwork::TILE - 1) / Pointwork::TILE;
  std::vector<std::unique_ptr<Pointwork>> work;
  for (std::size_t t = 0; t < tiles; ++t) {
    work.push_back(std::make_unique<Pointwork>());
    work.back()->OWNER = t + 1;
  }
  std::vector<double> FSO(n * (tilemajor ? static_cast<std::size_t>(RECORDS) : 1));
  const double d = 0.409;
  std::vector<Fluxstep> steps;
  for (word k = 1; k <= NT3 * RECORDS; ++k) {
    const word NSEC = k * IDELT % 86400;
    steps.push_back({NSEC, static_cast<double>(NSEC) / 3600.0, std::sin(d), std::cos(d), 1370.0});
  }
  const double FNORM = 1.0 / static_cast<double>(NT3);
  const auto one = [&](std::size_t t, word r) {
    const std::size_t first = t * Pointwork::TILE, m = std::min(Pointwork::TILE, n - first);
    const std::span<const Fluxstep> rec(steps.data() + r * NT3, static_cast<std::size_t>(NT3));
    double* out = FSO.data() + (tilemajor ? static_cast<std::size_t>(r) * n : 0) + first;
    pointadd(PATH, *work[t], {out, m}, pointpiece(G, first, m), rec, true, true, FNORM);
  };
  for (auto _ : state) {
    if (tilemajor) {
      for (std::size_t t = 0; t < tiles; ++t)
        for (word r = 0; r < RECORDS; ++r) one(t, r);
    } else {
      for (word r = 0; r < RECORDS; ++r)
        for (std::size_t t = 0; t < tiles; ++t) one(t, r);
    }
    benchmark::DoNotOptimize(FSO.data());
  }
  state.counters["ns_per_point_step"] = benchmark::Counter(
      static_cast<double>(state.iterations() * RECORDS * NT3) * static_cast<double>(n),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Fluxadd on every vector path this machine runs, named by the path, and Fluxref;
// pointadd on W's grid as a set of points.
int main(int argc, char** argv) {
  benchmark::AddCustomContext("cpu_model", cpumodel());
  static const Benchgrid W = gaussian(193, 96), W65 = gaussian(65, 32), Q = quarter();
  for (const Simd P : SIMDPATHS) {
    if (!simdhas(P)) continue;
    for (const Benchgrid* B : {&W, &W65, &Q}) {
      const std::string name = "Fluxadd/" + std::string(simdname(P)) + "/" +
                               std::to_string(B->ILG1) + "/" + std::to_string(B->ILAT);
      benchmark::RegisterBenchmark(name.c_str(), [P, B](benchmark::State& s) {
        PATH = P;
        Flux<fast>(s, *B);
      });
    }
    for (const bool shuffled : {false, true})
      for (const bool tilemajor : {false, true}) {
        const std::string name = "Pointadd/" + std::string(simdname(P)) + "/193x96" +
                                 (shuffled ? "/shuffled" : "") + (tilemajor ? "/tilemajor" : "");
        benchmark::RegisterBenchmark(name.c_str(), [P, shuffled, tilemajor](benchmark::State& s) {
          PATH = P;
          Points(s, W, shuffled, tilemajor);
        });
      }
  }
  benchmark::RegisterBenchmark("Fluxref/193/96", [](benchmark::State& s) {
    Flux<fluxref>(s, W);
  })->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
