// What the flux targets share: the card of a run as they draw it from their input
// (DAY with fractions and past 365, GMT, DELT negative, fractional or near +-86400,
// INCDAY 0 or 1, SOLARC 0 or less for the default), and the comparison of the fast
// values with the straightforward ones.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/word.h"

namespace fuzzing {

struct Drawncard {
  double DAY, GMT0, DELT;
  bool INCDAY;
  double SOLARC;
};

// The card's DELT: small, fractional, negative, near +-86400, or far below -86400
// (the step test lets any DELT through that rounds below 86400).
inline double drawdelt(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return static_cast<double>(in.ConsumeIntegralInRange<word>(-3600, 3600));
    case 1:
      return in.ConsumeFloatingPointInRange(-7200.0, 7200.0);
    case 2:
      return 86399.5 - in.ConsumeFloatingPointInRange(0.0, 2.0);
    case 3:
      return -86400.0 + in.ConsumeFloatingPointInRange(-2.0, 2.0);
    default:
      return in.ConsumeFloatingPointInRange(-1.0e7, 86399.0);
  }
}

inline Drawncard drawcard(FuzzedDataProvider& in) {
  Drawncard c{};
  c.DAY = in.ConsumeBool() ? static_cast<double>(in.ConsumeIntegralInRange(1, 366))
                           : in.ConsumeFloatingPointInRange(-10.0, 1000.0);
  c.GMT0 = in.ConsumeFloatingPointInRange(-30.0, 30.0);
  c.DELT = drawdelt(in);
  c.INCDAY = in.ConsumeBool();
  c.SOLARC = in.ConsumeBool() ? 0.0 : in.ConsumeFloatingPointInRange(-2000.0, 2000.0);
  return c;
}

// The first of the n values whose bits differ between fast and ref (NaN payloads
// included), or n.
inline std::size_t firstdiff(const double* fast, const double* ref, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::bit_cast<std::uint64_t>(fast[i]) != std::bit_cast<std::uint64_t>(ref[i])) return i;
  return n;
}

}  // namespace fuzzing
