// putfld2: pack a field of reals and write it as a record pair.
//
// Given:    NF     unit
//           G      the field (values in the order of the label's sizes)
//           IBUF   record buffer holding the label; its data part holds MAXPK words
//           MAXPK  capacity of the data part in words
// Returned: IBUF   label words 1 to 8 as on entry; the data words hold what was
//                  written (the packing step may lower the density it writes)
//           G      for densities 2 and above, the values a reader will decode
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include "packing/packing.h"

void putfld2(word NF, std::span<double> G, std::span<word> IBUF, word MAXPK) {
  word JBUF[LHEAD];
  for (int k = 0; k < LHEAD; ++k) JBUF[k] = IBUF[k];
  recpk2(IBUF, MAXPK, G);
  recput(NF, IBUF);
  for (int k = 0; k < LHEAD; ++k) IBUF[k] = JBUF[k];
}
