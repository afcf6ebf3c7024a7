// encodr2: one real as an IEEE binary64 word.
//
// Given:    X      the value
// Returned: IEEEF  word 1: the bit pattern of X, negative zero as 0
// Takes the abort path after "0 *** ERROR *** ENCODR2: UNKNOWN MACHINE FORMAT." when
// native reals are not binary64.
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#include "packing/packing.h"

#include "jobctl/xit.h"
#include "packing/ieee.h"

void encodr2(std::span<word> IEEEF, double X) {
  if (!ieeenative()) {
    uwriteln(LISTUNIT, "0 *** ERROR *** ENCODR2: UNKNOWN MACHINE FORMAT.");
    xabort();
  }
  IEEEF[0] = ieeeword(X);
}
