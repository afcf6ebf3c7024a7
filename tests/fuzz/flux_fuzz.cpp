// Fuzz target: the fast flux against the point-by-point one, bit for bit.
//
// The input chooses a grid (2 to 193 points a row, 2 to 96 rows, odd rows too), a
// card (DAY with fractions and past 365, GMT, DELT negative, fractional or near
// +-86400, INCDAY 0 or 1, SOLARC 0 or less for the default), what the steps sum
// (the flux, COSZ or the lit steps), the model steps of a record (NT3), the records
// and the batch sizes. The clock runs as in the program;
// fluxref and fluxadd on every vector path this machine runs take the same batches,
// and the first value whose bits differ (NaN payloads included) aborts with both.
// One workspace a path serves every input, as in a process that runs grid after grid. The
// point-step work of an input is bounded so that each runs in milliseconds under the sanitizers.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "cardraw.h"
#include "core/flux.h"
#include "core/gauss.h"
#include "core/record.h"
#include "core/sizes.h"
#include "core/sun.h"
#include "core/timeaxis.h"

namespace {

constexpr word MAXNT3 = 64;
constexpr word MAXREC = 3;
constexpr word MAXWORK = 1 << 18;  // point-steps of one input at most

constexpr std::size_t NPATH = std::size(SIMDPATHS);
Fluxwork WORK[NPATH];
double FAST[NPATH][MAXX], REF[MAXX];
double SINL[MAXLAT], COSL[MAXLAT], W[MAXLAT], RAD[MAXLAT], WOCS[MAXLAT];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const word ILAT = in.ConsumeIntegralInRange<word>(2, MAXLAT);
  const word ILG1 = in.ConsumeIntegralInRange<word>(2, std::min<word>(193, MAXX / ILAT));
  const auto [DAY, GMT0, DELT, INCDAY, SOLARC] = fuzzing::drawcard(in);
  const word NT3 = in.ConsumeIntegralInRange<word>(1, MAXNT3);
  const word NREC = in.ConsumeIntegralInRange<word>(1, MAXREC);
  if (NREC * NT3 * ILG1 * ILAT > MAXWORK) return 0;

  for (word J = 0; J < MAXLAT; ++J) SINL[J] = COSL[J] = W[J] = RAD[J] = WOCS[J] = 0.0;
  gaussg(ILAT / 2, SINL, W, COSL, RAD, WOCS);
  trigl(ILAT / 2, SINL, W, COSL, RAD, WOCS);
  const word IDELT = static_cast<word>(DELT);  // truncated, as the clock uses it
  Fluxgrid G = fluxgrid(ILG1, ILAT, IDELT, SINL, COSL);
  G.SUM = static_cast<Fluxsum>(in.ConsumeIntegralInRange(0, 2));  // the flux, COSZ, lit steps
  const auto NSIZE = static_cast<std::size_t>(ILG1 * ILAT);
  const std::span<double> ref(REF, NSIZE);
  const double FNORM = 1.0 / static_cast<double>(NT3);

  // The clock of the program, from the start of the first interval of a run whose
  // records are at steps NT3, 2 NT3, ... (a DELT the program refuses ends the input).
  const Timeaxis T = timeaxis({DAY, GMT0, DELT, INCDAY ? 1 : 0, SOLARC}, NT3, 2 * NT3, NREC * NT3);
  if (T.code != 0) return 0;
  Clock clock(T, true);
  Fluxstep batch[MAXBATCH];
  for (word K = 0; K < NREC; ++K) {
    std::size_t NB = 0;
    bool FIRST = true;
    const auto most = in.ConsumeIntegralInRange<std::size_t>(1, MAXBATCH);
    for (word ITIME = 1; ITIME <= NT3; ++ITIME) {
      if (!clock.step(batch[NB++])) return 0;
      if (NB == most || ITIME == NT3) {
        const bool LAST = ITIME == NT3;
        fluxref(ref, G, {batch, NB}, FIRST, LAST, FNORM);
        for (std::size_t p = 0; p < NPATH; ++p)
          if (simdhas(SIMDPATHS[p]))
            fluxadd(SIMDPATHS[p], WORK[p], {FAST[p], NSIZE}, G, {batch, NB}, FIRST, LAST, FNORM);
        FIRST = false;
        NB = 0;
      }
    }
    for (std::size_t p = 0; p < NPATH; ++p) {
      if (!simdhas(SIMDPATHS[p])) continue;
      const std::size_t N = fuzzing::firstdiff(FAST[p], REF, NSIZE);
      if (N == NSIZE) continue;
      const std::string_view path = simdname(SIMDPATHS[p]);
      std::fprintf(stderr,
                   "fluxadd (%.*s) differs from fluxref: %lld x %lld, DELT %a, record %lld, "
                   "point %zu: %a against %a\n",
                   static_cast<int>(path.size()), path.data(), static_cast<long long>(ILG1),
                   static_cast<long long>(ILAT), DELT, static_cast<long long>(K), N, FAST[p][N],
                   REF[N]);
      std::abort();
    }
  }
  return 0;
}
