// nc4to8: the character word of a 4-character text.
//
// Given:    text  up to 4 characters (a shorter text is padded with blanks)
// Returned: the character word in memory form: the 4 characters followed by 4
//           blanks in address order, e.g. "GRID" is 2020202044495247.
// The first call fills machtyp and sets up the byte-order table IORDR.
//
// Notes:
//  1. The word is built by shifting characters in, in the order IORDR and the loop
//     bounds KSTRT, KFNSH, KINCR give, so that the memory form comes out on either
//     byte order.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <cstdint>

#include "records/machtyp.h"

namespace {

word IFLAG = 0;
int IORDR[4] = {};
int KSTRT = 0;
int KFNSH = 0;
int KINCR = 0;
constexpr std::string_view CBLANK = "    ";

}  // namespace

word nc4to8(std::string_view text) {
  if (IFLAG != -99) {
    machtyp.MACHINE = me32o64();
    machtyp.INTSIZE = inteflt();
    const int H = machtyp.MACHINE == 1 && machtyp.INTSIZE == 1 ? 2 : 1;
    if (ltest(lendian())) {
      IORDR[0] = 4, IORDR[1] = 3, IORDR[2] = 2, IORDR[3] = 1;
      KSTRT = H, KFNSH = 1, KINCR = -1;
    } else {
      IORDR[0] = 1, IORDR[1] = 2, IORDR[2] = 3, IORDR[3] = 4;
      KSTRT = 1, KFNSH = H, KINCR = 1;
    }
    IFLAG = -99;
  }
  char work[8];
  for (std::size_t k = 0; k < 4; ++k) work[k] = k < text.size() ? text[k] : ' ';
  CBLANK.copy(work + 4, 4);
  std::uint64_t W = 0;
  for (int K = KSTRT; KINCR > 0 ? K <= KFNSH : K >= KFNSH; K += KINCR)
    for (int I = 0; I < 4; ++I)
      W = (W << 8) + static_cast<unsigned char>(work[(K - 1) * 4 + IORDR[I] - 1]);
  return static_cast<word>(W);
}
