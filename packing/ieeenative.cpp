// ieeenative: are native reals IEEE binary64 in 64-bit integer words?
//
// Returned: true when a real survives storage in an integer word (the probe of
//           inteflt) and the high 32 bits of the stored square root of 2 are
//           3FF6A09E (1073127582). The 32-bit variants are not built.
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#include "packing/ieee.h"
#include "records/records.h"

bool ieeenative() {
  constexpr std::uint64_t SQRT2 = 0x3FF6A09E667F3BCD;
  constexpr std::uint64_t HIGH = 1073127582;
  volatile double A = std::bit_cast<double>(SQRT2);
  const auto W = std::bit_cast<std::uint64_t>(static_cast<double>(A));
  return inteflt() == 1 && (W >> 32) == HIGH;
}
