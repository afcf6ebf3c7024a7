// Pack, unpack and write one field of 18528 values (193 x 96) at density 2.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <vector>

#include "packing/packing.h"
#include "records/records.h"

namespace {

// Times packing, unpacking and writing separately, all on the same synthetic field and label;
// Unpack packs once before its timed loop, so only decoding is measured.
constexpr word N = 18528;

// Negative halves of the cosine are clipped, so about half the values are exactly 0.
std::vector<double> field() {
  std::vector<double> g(N);
  for (word k = 0; k < N; ++k) g[k] = std::fmax(0.0, std::cos(0.0137 * double(k))) * 1370.0;
  return g;
}

// Eight label words, the last the density, then room for N more, beyond what density 2 fills.
std::vector<word> buffer() {
  std::vector<word> b = {nc4to8("GRID"), 1, nc4to8(" FSO"), 1, 193, 96, 0, 2};
  b.resize(8 + N);
  return b;
}

void Pack(benchmark::State& state) {
  const auto g0 = field();
  auto g = g0;
  auto b = buffer();
  for (auto _ : state) {
    // This copy is inside the timed loop and counts in the figure.
    g = g0;
    recpk2(b, N, g);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * N);
}

void Unpack(benchmark::State& state) {
  auto g = field();
  auto b = buffer();
  recpk2(b, N, g);
  std::vector<double> x(N);
  std::vector<word> codes(N);
  for (auto _ : state) {
    // The range lies after the label as raw double bits, so codes start at word 10.
    double xmin = std::bit_cast<double>(b[8]), xmax = std::bit_cast<double>(b[9]);
    pavorm(x, codes, std::span<word>(b).subspan(10), N, 32, xmin, xmax, -1);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * N);
}

void Write(benchmark::State& state) {
  auto g = field();
  auto b = buffer();
  char name[] = "/tmp/veldran_bench_XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  uopenx(40, name, Form::unformatted);
  for (auto _ : state) {
    putfld2(40, g, b, N);
    if (state.iterations() % 1000 == 0) urewind(40);
  }
  uclose(40);
  unlink(name);
  state.SetItemsProcessed(state.iterations() * N);
  // 9266 is two range words plus 18528 / 2 = 9264 code words.
  state.SetBytesProcessed(state.iterations() * (72 + 8 + 8 * 9266));
}

}  // namespace

BENCHMARK(Pack);
BENCHMARK(Unpack);
BENCHMARK(Write);
BENCHMARK_MAIN();
