// recput: write a record pair from a buffer holding the label and the data words.
//
// Given:    NF    unit
//           IBUF  label (character words in memory form) and data words
// The label's length rule gives the data words D = LEN - 8. On return IBUF is bit
// for bit as on entry.
// Ends the run: "LBLCHK" -1 for a density beyond 32; "RECPUT" -1 when the label
// record cannot be written, -2 when the data record cannot (or when the label asks
// for more data words than the buffer holds; then nothing is written). A label
// whose sizes give a negative length is written with an empty data record.
//
// Notes:
//  1. On a little-endian machine the character words of the label, and the text of
//     "LABL" and "CHAR" records, are reversed into stored form in place for the
//     write and reversed back afterwards.
//  2. The label record and the data record go to the file in one write (the two
//     records wrtbuf would write one by one); a failure names the first record not
//     written whole, so the codes are those of writing them in turn.
//  3. On a unit that keeps records back (udefer), a pair may reach the file
//     with later ones, and a failure to write it ends the run at a later recput or
//     at recsync, with the code of the record that failed.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <algorithm>

#include <cerrno>

#include "jobctl/xit.h"

namespace {

// Ends the run on a pair that did not reach the file: first the reason on standard
// error (a full disk, a reader gone, the file-size limit), then the termination line.
[[noreturn]] void putfail(word NF, word code) {
  const int err = uwriteerror(static_cast<int>(NF));
  Line l;
  l.text(ioerror("write", uname(static_cast<int>(NF)), err != 0 ? err : EIO)).text(" (RECPUT ");
  l.i(code, 0)
      .text(code == -1 ? ": a label record" : ": a data record")
      .text(" not written whole)");
  notice(l.view());
  xit("RECPUT", code);
}

}  // namespace

void recput(word NF, std::span<word> IBUF) {
  static const word LABL = nc4to8("LABL");
  static const word CHAR = nc4to8("CHAR");

  word LEN = 0, NWDS = 0, NPACK = 0;
  lblchk(LEN, NWDS, NPACK, IBUF.first(LHEAD));
  // LEN >= WMIN + 8 (lblchk saturates), so LEN - 8 is defined; a label whose sizes
  // make it negative gets an empty data record, and the loops below count from 0.
  const word D = std::max<word>(LEN - 8, 0);
  if (D > static_cast<word>(IBUF.size()) - LHEAD) xit("RECPUT", -2);
  const bool little = ltest(lendian());
  const bool text = IBUF[0] == LABL || IBUF[0] == CHAR;
  auto data = [&](word k) -> word& { return IBUF[LHEAD + k]; };

  if (little) {
    if (text)
      for (word k = 0; k < D; ++k) reverse(data(k), 8);
    reverse(IBUF[0], 8);
    reverse(IBUF[2], 8);
  }
  word JBUF[LHEAD];
  for (int k = 0; k < LHEAD; ++k) JBUF[k] = IBUF[k];
  // Both records in one write; the place of the first record not written whole (2
  // when both were) tells which failed.
  const std::span<const word> RECS[] = {JBUF, IBUF.subspan(LHEAD, static_cast<std::size_t>(D))};
  const std::size_t PLACE = uwriterecs(static_cast<int>(NF), RECS);
  if (little) {
    reverse(IBUF[0], 8);
    reverse(IBUF[2], 8);
  }
  if (little && text)
    for (word k = D - 1; k >= 0; --k) reverse(data(k), 8);
  if (PLACE < 1) putfail(NF, -1);
  if (PLACE < 2) putfail(NF, -2);
}

void recsync(word NF) {
  std::size_t place = 0;
  if (usyncrecs(static_cast<int>(NF), place)) return;
  putfail(NF, place < 1 ? -1 : -2);
}
