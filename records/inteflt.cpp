// inteflt: does an integer word hold a whole real?
//
// Given:    dummy  ignored
// Returned: 1 when a 64-bit real survives storage in an integer word unchanged,
//           else 2 (integers half the size of reals).
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <bit>
#include <cstdint>

word inteflt(word /*dummy*/) {
  constexpr std::uint64_t SQRT2 = 0x3FF6A09E667F3BCD;
  const double A = std::bit_cast<double>(SQRT2);
  volatile word I = std::bit_cast<word>(A);
  const double B = std::bit_cast<double>(static_cast<word>(I));
  return A == B ? 1 : 2;
}
