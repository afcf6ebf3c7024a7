// lblchk: length of a record pair from its label.
//
// Given:    IBUF   word[8]  the label (KIND, NDIM1, NDIM2, NPACK are used)
// Returned: LEN    word     words of the label record plus the data record
//           NWDS   word     number of values
//           NPACK  word     packing density, |IBUF(8)|
// Ends the run: "LBLCHK" -1 when the density is outside 0..32 (after the label line).
//
// NWDS is NDIM1 x NDIM2, doubled for "SPEC" and "FOUR", 10 for "LABL". Densities 0
// and 1 hold one value per word; density n packs NPACK64 values per word, never
// splitting a value across the two 32-bit halves, after 2 header words (3 for
// "SPEC", which packs one value fewer).
//
// Notes:
//  1. The ceiling of a/b is q + (r + b - 1)/b with the truncating quotient q and
//     remainder r, so a = -1 (a "SPEC" label with no values) gives 0.
//  2. Sizes read from a file can be anything: the products and sums saturate at the
//     ends of the word range instead of wrapping, so a huge label asks for a huge
//     length and is refused by the caller's capacity test.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <cstdint>
#include <limits>

#include "jobctl/xit.h"

namespace {

constexpr word WMAX = std::numeric_limits<word>::max();
constexpr word WMIN = std::numeric_limits<word>::min();

word satmul(word a, word b) {
  word r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) == (b < 0) ? WMAX : WMIN;
}

word satadd(word a, word b) {
  word r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? WMAX : WMIN;
}

word ceildiv(word a, word b) {
  const word q = a / b;
  const word r = a % b;
  return q + (r + b - 1) / b;
}

}  // namespace

void lblchk(word& LEN, word& NWDS, word& NPACK, std::span<const word> IBUF) {
  static const word SPEC = nc4to8("SPEC");
  static const word FOUR = nc4to8("FOUR");
  static const word LABL = nc4to8("LABL");

  if (IBUF[7] < -32 || IBUF[7] > 32) {
    Line l;
    labhead(l.text(" "), IBUF);
    for (int k = 3; k < 8; ++k) l.i(IBUF[k], 6);
    uwriteln(LISTUNIT, l.view());
    Line e;
    e.text("a record label (").text(chars4(IBUF[0])).text(" at step ").i(IBUF[1], 0);
    e.text(") asks for packing density ").i(IBUF[7], 0);
    e.text(", beyond 32: is the file damaged, or not a file of labelled records?");
    notice(e.view());
    xit("LBLCHK", -1);
  }
  NPACK = IBUF[7] < 0 ? -IBUF[7] : IBUF[7];

  NWDS = satmul(IBUF[4], IBUF[5]);
  if (IBUF[0] == SPEC || IBUF[0] == FOUR) NWDS = satmul(NWDS, 2);
  if (IBUF[0] == LABL) NWDS = 10;

  const word NBITS = 64 / std::max<word>(1, NPACK);
  const word NPACK32 = 32 / NBITS;
  const word NPACK64 = std::max<word>(1, 2 * NPACK32);

  if (NPACK <= 1) {
    LEN = satadd(NWDS, 8);
  } else if (IBUF[0] == SPEC) {
    LEN = satadd(ceildiv(satadd(NWDS, -1), NPACK64), 11);
  } else {
    LEN = satadd(ceildiv(NWDS, NPACK64), 10);
  }
}
