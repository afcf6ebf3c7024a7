// ieeepk: reals as IEEE binary64 words.
//
// Given:    NWDS   number of values (0 or less: nothing)
//           LCM    the values
// Returned: IEEEF  one word per value: its bit pattern, negative zero as 0
// Takes the abort path after "0 *** ERROR *** IEEEPK: UNKNOWN MACHINE FORMAT." when
// native reals are not binary64.
//
// Notes:
//  1. NaN and infinite values are copied bit for bit.
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#include "packing/packing.h"

#include "jobctl/xit.h"
#include "packing/ieee.h"

void ieeepk(word NWDS, std::span<const double> LCM, std::span<word> IEEEF) {
  if (!ieeenative()) {
    uwriteln(LISTUNIT, "0 *** ERROR *** IEEEPK: UNKNOWN MACHINE FORMAT.");
    xabort();
  }
  for (word I = 0; I < NWDS; ++I) IEEEF[I] = ieeeword(LCM[I]);
}
