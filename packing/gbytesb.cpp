// gbytesb: take codes of NBITS bits out of 64-bit code words.
//
// Given:    JPAK   the code words
//           NBITS  width of a code field, 1 to 32
//           IDIM   number of codes
// Returned: J      the codes J(1) to J(IDIM); nothing beyond is written
// Takes the abort path after "0*** ERROR *** GBYTESB: NBITS > 32 IS ILLEGAL." (or
// "NBITS < 1", or "ILLEGAL MACHINE TYPE.").
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#include "packing/packing.h"

#include "core/bitfld.h"

void gbytesb(std::span<const word> JPAK, std::span<word> J, word NBITS, word IDIM) {
  bitchk("GBYTESB", NBITS);
  unpackcodes(JPAK, J, Bitfld(NBITS), IDIM);
}
