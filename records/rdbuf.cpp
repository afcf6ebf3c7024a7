// rdbuf: read the next record of a unit into words.
//
// Given:    NF      unit
//           LENGTH  words wanted (0 or less: none)
//           TRANSFER  false: the record is checked in the same way but its words are
//                   passed over, not read (IBUF unchanged)
// Returned: IBUF    the record's first LENGTH words; a longer record is consumed
//                   whole and its remaining words are passed over
//           LENGTH  0 at end of file, else unchanged
//           OK      logical: true on success
//
// Notes:
//  1. A record with fewer than LENGTH words, a file that ends inside a record and a
//     record whose framing is broken all give OK false with LENGTH unchanged; a
//     short record is consumed, a broken one leaves the unit where it stood.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <algorithm>

void rdbuf(word NF, std::span<word> IBUF, word& LENGTH, word& OK, bool TRANSFER) {
  OK = LFALSE;
  const auto n =
      static_cast<std::size_t>(std::clamp<word>(LENGTH, 0, static_cast<word>(IBUF.size())));
  const Rec r = TRANSFER ? ureadrec(static_cast<int>(NF), IBUF.first(n))
                         : uskiprec(static_cast<int>(NF), static_cast<std::int64_t>(n));
  if (r == Rec::ok && n == static_cast<std::size_t>(std::max<word>(LENGTH, 0))) OK = LTRUE;
  if (r == Rec::eof) LENGTH = 0;
}
