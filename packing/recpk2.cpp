// recpk2: a field as the payload of a data record, at the label's density.
//
// Given:    IBUF   label in words 1 to 8 (KIND, sizes, density in word 8)
//           MAXPK  capacity of the data area after the label, in words
//           LCM    the field: N values (raw words for "CHAR", "LABL", density 0)
// Returned: IBUF   data words from word 9; word 8 as the density rules leave it
//           LCM    densities 2 and above: the values a reader will decode
// Ends the run: "RECPK2" -2 when the payload is longer than MAXPK (after the label
// line), or when the field holds fewer than the label's N values.
//
// Payload by density: 0 a raw copy; 1 one binary64 word per value (raw for "LABL"
// and "CHAR"); 2 to 4 XMIN, XMAX (and for "SPEC" its first value exactly) as binary64
// words, then the codes of 32, 21 or 16 bits, 2, 2 or 4 per word.
//
// Notes:
//  1. Densities above 4 are written as 4 (sign kept), with a warning once per run;
//     density 3 gets an advisory once per run. A negative density of 2 or more is
//     written as positive.
//  2. A "CHAR" record is always a raw copy. When its label asks for density 2 or
//     more, density 1 is written into the label so that the length rule, the
//     capacity test and the writer all count every word copied: no character is
//     lost. putfld2 gives the caller its own label back.
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#include "packing/packing.h"

#include <algorithm>
#include <cstring>

#include "jobctl/xit.h"
#include "records/records.h"

namespace {

word IPKGT4 = 0;  // the maximum-density warning was printed
word IPK3WR = 0;  // the density-3 advisory was printed

}  // namespace

void recpk2new() {
  IPKGT4 = 0;
  IPK3WR = 0;
}

void recpk2(std::span<word> IBUF, word MAXPK, std::span<double> LCM) {
  static const word SPEC = nc4to8("SPEC");
  static const word LABL = nc4to8("LABL");
  static const word CHAR = nc4to8("CHAR");

  const word D = IBUF[7];
  if (D > 4 || D < -4) {
    IBUF[7] = D > 0 ? 4 : -4;
    if (IPKGT4 == 0) {
      IPKGT4 = -1;
      uwriteln(LISTUNIT, "");
      uwriteln(
          LISTUNIT,
          "0 RECPK2 - WARNING: A MAXIMUM PACKING DENSITY OF 4 IS ENFORCED ON ALL WRITTEN RECORDS.");
      uwriteln(LISTUNIT, "");
    }
  }
  if ((IBUF[7] == 3 || IBUF[7] == -3) && IPK3WR == 0) {
    IPK3WR = -1;
    uwriteln(LISTUNIT, "");
    uwriteln(LISTUNIT,
             "0 RECPK2 - ADVISORY: A PACKING DENSITY OF 3 IS DETECTED. RECOMMEND THE USE OF A");
    uwriteln(LISTUNIT,
             "                     PACKING DENSITY OF 2 INSTEAD; (BETTER ACCURACY FOR THE SAME");
    uwriteln(LISTUNIT, "                     DATA STORAGE SPACE).");
    uwriteln(LISTUNIT, "");
  }
  const bool chars = IBUF[0] == CHAR;
  if (chars && (IBUF[7] > 1 || IBUF[7] < -1)) IBUF[7] = 1;

  word LEN = 0, NWDS = 0, NPACK = 0;
  lblchk(LEN, NWDS, NPACK, IBUF.first(8));
  if (LEN - 8 > MAXPK || LEN - 8 > static_cast<word>(IBUF.size()) - 8 ||
      NWDS > static_cast<word>(LCM.size())) {
    prtlab(IBUF.first(8));
    Line e;
    e.text("the packed record of ").text(chars4(IBUF[0])).text(" at step ").i(IBUF[1], 0);
    e.text(" is longer than the buffer it is made in");
    notice(e.view());
    xit("RECPK2", -2);
  }
  // The sizes come from a label and can be anything: counts start from N >= 0.
  const word NV = std::max<word>(NWDS, 0);
  const auto N = static_cast<std::size_t>(NV);
  std::span<word> DATA = IBUF.subspan(8);

  if (NPACK == 0 || (NPACK == 1 && (chars || IBUF[0] == LABL))) {
    std::memcpy(DATA.data(), LCM.data(), N * sizeof(word));
    return;
  }
  if (NPACK == 1) {
    ieeepk(NV, LCM, DATA);
    return;
  }

  IBUF[7] = NPACK;
  const word NBITS = 64 / NPACK;
  const bool spec = IBUF[0] == SPEC;
  const std::size_t first = spec && !LCM.empty() ? 1 : 0;
  const word COUNT = spec ? NV - 1 : NV;
  const std::size_t HDR = spec ? 3 : 2;
  std::span<double> X = LCM.subspan(first);
  // The codes take the place of the values they replace (see pavorm).
  std::span<word> IX(reinterpret_cast<word*>(X.data()), X.size());
  double XMIN = 0.0, XMAX = 0.0;
  pavorm(X, IX, DATA.subspan(HDR), COUNT, NBITS, XMIN, XMAX, 1);
  encodr2(DATA.subspan(0), XMIN);
  encodr2(DATA.subspan(1), XMAX);
  if (spec) encodr2(DATA.subspan(2), LCM.empty() ? 0.0 : LCM[0]);
}
