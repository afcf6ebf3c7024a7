// recget: find and read the next record pair that matches the keys.
//
// Given:    NFL    unit; negative: rewind unit |NFL| first
//           KIND   character word of the kind, or -1 for any
//           NSTEP  step, or -1 for any
//           NAME   character word of the name; -1 or "  -1": any name; 0 or "NEXT":
//                  the next pair of the kind, whatever its name, step and level
//           LEVEL  level, or -1 for any
//           MAXPK  capacity of the data part of IBUF in words
//           DATA   false: the data record of the match is checked as reading it would
//                  check it (framing, length, the capacity test) but not read
// Returned: IBUF   the label (character words in memory form) and the data words
//           OK     logical: true when a pair was found and read
// Ends the run: "LBLCHK" -1 for a density beyond 32 of the matching label,
//               "RECGET" -1 when its data record needs more than MAXPK words.
//
// Notes:
//  1. Labels that do not match have their data record passed over unread.
//  2. A level above 2^31 - 1 is reduced by 2^32: a negative level written as a
//     32-bit value without sign extension comes back negative.
//  3. At end of file IBUF keeps the last label read; the caller relies on it.
//  4. Text of "LABL" and "CHAR" pairs is byte-reversed into memory form whatever
//     the outcome of the data read; after an end of file LEN is 0.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <algorithm>

#include "jobctl/xit.h"

void recget(word NFL, word KIND, word NSTEP, word NAME, word LEVEL, std::span<word> IBUF,
            word MAXPK, word& OK, bool DATA) {
  static const word NEXT = nc4to8("NEXT");
  static const word ANYNAME = nc4to8("  -1");
  static const word LABL = nc4to8("LABL");
  static const word CHAR = nc4to8("CHAR");
  constexpr word BIGLEV = 2147483647;
  constexpr word TWO32 = 4294967296;

  const word NF = NFL < 0 ? -NFL : NFL;
  if (NFL < 0) urewind(static_cast<int>(NF));
  const bool little = ltest(lendian());

  for (;;) {
    // The label goes to IBUF only when it was read whole: a broken label record
    // leaves the last good one in place.
    word LABEL[LHEAD];
    word LENGTH = LHEAD;
    rdbuf(NF, LABEL, LENGTH, OK);
    if (!ltest(OK)) return;
    std::copy(LABEL, LABEL + LHEAD, IBUF.begin());
    OK = LFALSE;
    if (little) {
      reverse(IBUF[0], 8);
      reverse(IBUF[2], 8);
    }
    if (IBUF[3] > BIGLEV) IBUF[3] -= TWO32;

    bool match = true;
    if (KIND != -1 && KIND != IBUF[0])
      match = false;
    else if (NAME == 0 || NAME == NEXT)
      match = true;
    else if (NAME != -1 && NAME != ANYNAME && NAME != IBUF[2])
      match = false;
    else if (NSTEP != -1 && NSTEP != IBUF[1])
      match = false;
    else if (LEVEL != -1 && LEVEL != IBUF[3])
      match = false;

    if (match) break;
    word SCRATCH = 0;
    rdskip(NF, SCRATCH, OK);
    if (!ltest(OK)) return;
  }

  word LEN = 0, NWDS = 0, NPACK = 0;
  lblchk(LEN, NWDS, NPACK, IBUF.first(LHEAD));
  if (LEN - 8 > MAXPK) {
    Line l;
    labhead(l.text("0"), IBUF);
    for (int k = 3; k < 8; ++k) l.i(IBUF[k], 6);
    l.blanks(5).text(" BUFFER IS TOO SMALL").i(MAXPK, 6);
    uwriteln(LISTUNIT, l.view());
    Line e;
    e.text("the data record of ").text(chars4(IBUF[0])).text(" at step ").i(IBUF[1], 0);
    e.text(" (").i(IBUF[4], 0).text(" x ").i(IBUF[5], 0).text(") holds ").i(LEN - 8, 0);
    e.text(" words, more than the ").i(MAXPK, 0).text(" the program's buffer holds");
    notice(e.view());
    xit("RECGET", -1);
  }
  LEN = LEN - 8;
  rdbuf(NF, IBUF.subspan(LHEAD), LEN, OK, DATA);
  if (DATA && little && (IBUF[0] == LABL || IBUF[0] == CHAR))
    for (word k = 0; k < LEN && LHEAD + k < static_cast<word>(IBUF.size()); ++k)
      reverse(IBUF[LHEAD + k], 8);
}
