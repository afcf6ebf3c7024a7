// Fuzz target: the fast flux at sets of points against the point-by-point one, bit
// for bit.
//
// The input chooses the points (1 to 600, in tiles of at most Pointwork::TILE; each
// latitude a pole, the equator, within a hair of a pole or anything from -90 to 90
// degrees, each longitude anything from -1000 to 1000 degrees, in the order given),
// a card as the flux target does (DAY with fractions and past 365, GMT, DELT
// negative, fractional or near +-86400, INCDAY 0 or 1, SOLARC 0 or less for the
// default), what the steps sum (the flux, COSZ or the lit steps), the model steps of
// a record, the records and the batch sizes. The clock
// runs as in the program; pointref and pointadd on every vector path this machine
// runs take the same batches, and the first value whose bits differ aborts with
// both. The workspaces of the tiles serve every input, each input's points under
// names of their own, as in a process that runs point set after point set. The
// point-step work of an input is bounded so that each runs in milliseconds under the
// sanitizers. The same points and clock then give the continuous mean's records
// with the tiles' tables and without (arcadd), which must agree bit for bit too.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "cardraw.h"
#include "core/arcs.h"
#include "core/crmath.h"
#include "core/points.h"
#include "core/record.h"
#include "core/sizes.h"
#include "core/timeaxis.h"

namespace {

constexpr std::size_t MAXN = 600, MAXTILES = (MAXN + Pointwork::TILE - 1) / Pointwork::TILE;
constexpr word MAXNT3 = 64;
constexpr word MAXREC = 3;
constexpr word MAXWORK = 1 << 17;  // point-steps of one input at most

double latitude(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return in.ConsumeBool() ? 90.0 : -90.0;
    case 1:
      return 0.0;
    case 2:
      return (in.ConsumeBool() ? 1.0 : -1.0) * std::nextafter(90.0, 0.0);
    default:
      return in.ConsumeFloatingPointInRange(-90.0, 90.0);
  }
}

constexpr std::size_t NPATH = std::size(SIMDPATHS);
Pointwork WORK[NPATH][MAXTILES];
Arcwork ARCWORK[MAXTILES];
double FAST[NPATH][MAXN], REF[MAXN], SINL[MAXN], COSL[MAXN], LON[MAXN];
std::uint64_t INPUTS = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto N = in.ConsumeIntegralInRange<std::size_t>(1, MAXN);
  for (std::size_t P = 0; P < N; ++P) {
    const double lat = latitude(in), r = lat * (3.141592653589793 / 180.0);
    SINL[P] = std::fabs(lat) == 90.0 ? (lat > 0 ? 1.0 : -1.0) : cr::sin(r);
    COSL[P] = std::fabs(lat) == 90.0 ? 0.0 : cr::cos(r);
    LON[P] = in.ConsumeFloatingPointInRange(-1000.0, 1000.0) * (flux::PI / 180.0);
  }
  const auto [DAY, GMT0, DELT, INCDAY, SOLARC] = fuzzing::drawcard(in);
  const word NT3 = in.ConsumeIntegralInRange<word>(1, MAXNT3);
  const word NREC = in.ConsumeIntegralInRange<word>(1, MAXREC);
  if (NREC * NT3 * static_cast<word>(N) > MAXWORK) return 0;

  const word IDELT = static_cast<word>(DELT);  // truncated, as the clock uses it
  Pointgrid G = pointgrid(IDELT, {SINL, N}, {COSL, N}, {LON, N});
  G.SUM = static_cast<Fluxsum>(in.ConsumeIntegralInRange(0, 2));  // the flux, COSZ, lit steps
  const double FNORM = 1.0 / static_cast<double>(NT3);
  ++INPUTS;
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
        pointref({REF, N}, G, {batch, NB}, FIRST, LAST, FNORM);
        for (std::size_t p = 0; p < NPATH; ++p) {
          if (!simdhas(SIMDPATHS[p])) continue;
          for (std::size_t t = 0, first = 0; first < N; ++t, first += Pointwork::TILE) {
            const std::size_t n = std::min(Pointwork::TILE, N - first);
            WORK[p][t].OWNER = INPUTS;
            pointadd(SIMDPATHS[p], WORK[p][t], {FAST[p] + first, n}, pointpiece(G, first, n),
                     {batch, NB}, FIRST, LAST, FNORM);
          }
        }
        FIRST = false;
        NB = 0;
      }
    }
    for (std::size_t p = 0; p < NPATH; ++p) {
      if (!simdhas(SIMDPATHS[p])) continue;
      const std::size_t P = fuzzing::firstdiff(FAST[p], REF, N);
      if (P == N) continue;
      const std::string_view path = simdname(SIMDPATHS[p]);
      std::fprintf(stderr,
                   "pointadd (%.*s) differs from pointref: %zu points, DELT %a, record %lld, "
                   "point %zu: %a against %a\n",
                   static_cast<int>(path.size()), path.data(), N, DELT, static_cast<long long>(K),
                   P, FAST[p][P], REF[P]);
      std::abort();
    }
  }
  // The continuous mean of the same records, from a clock of its own.
  Clock plain(T, false), tiled(T, false);
  for (word K = 0; K < NREC; ++K) {
    if (!recordarc(plain, NT3, {REF, N}, G)) return 0;
    for (std::size_t t = 0, first = 0; first < N; ++t, first += Arcwork::TILE) {
      const std::size_t n = std::min(Arcwork::TILE, N - first);
      Clock c = tiled;
      ARCWORK[t].OWNER = INPUTS;
      if (!recordarc(c, NT3, {FAST[0] + first, n}, pointpiece(G, first, n), ARCWORK[t])) return 0;
    }
    tiled.advance(NT3);
    const std::size_t P = fuzzing::firstdiff(FAST[0], REF, N);
    if (P == N) continue;
    std::fprintf(stderr,
                 "arcadd with tables differs from arcadd: %zu points, DELT %a, record %lld, "
                 "point %zu: %a against %a\n",
                 N, DELT, static_cast<long long>(K), P, FAST[0][P], REF[P]);
    std::abort();
  }
  return 0;
}
