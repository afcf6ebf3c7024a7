// me32o64: word size of the default real.
//
// Given:    dummy  ignored
// Returned: 1 when a 64-bit real survives storage in a default real unchanged
//           (64-bit machine words), else 2.
// The probe stores the square root of 2 (bit pattern 3FF6A09E667F3BCD).
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <bit>
#include <cstdint>

word me32o64(word /*dummy*/) {
  constexpr std::uint64_t SQRT2 = 0x3FF6A09E667F3BCD;
  volatile double A = std::bit_cast<double>(SQRT2);
  volatile double B = A;
  return A == B ? 1 : 2;
}
