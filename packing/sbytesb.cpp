// sbytesb: store codes of NBITS bits into 64-bit code words.
//
// Given:    J      the codes, one per word
//           NBITS  width of a code field, 1 to 32
//           IDIM   number of codes
// Returned: JPAK   ceil(IDIM / NPACK64) code words; fields after the last code are 0
// Takes the abort path after "0*** ERROR *** SBYTESB: NBITS > 32 IS ILLEGAL." (or
// "NBITS < 1", or "ILLEGAL MACHINE TYPE." when machtyp is not the 64-bit machine).
// The work is packcodes' (codes.cpp), which lays the fields out.
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#include "packing/packing.h"

#include "core/bitfld.h"

void sbytesb(std::span<word> JPAK, std::span<const word> J, word NBITS, word IDIM) {
  bitchk("SBYTESB", NBITS);
  packcodes(JPAK, J, Bitfld(NBITS), IDIM);
}
