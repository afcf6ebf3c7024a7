// wrtbuf: write words as one unformatted record.
//
// Given:    NF      unit
//           IBUF    the words
//           LENGTH  number of words (0 or less: an empty record)
// Returned: OK      logical: true on success
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <algorithm>

void wrtbuf(word NF, std::span<const word> IBUF, word LENGTH, word& OK) {
  const auto n = static_cast<std::size_t>(std::max<word>(LENGTH, 0));
  OK = LFALSE;
  if (n > IBUF.size()) return;
  if (uwriterec(static_cast<int>(NF), IBUF.first(n))) OK = LTRUE;
}
