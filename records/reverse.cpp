// reverse: reverse the bytes of a word in place.
//
// Given:    IX      the word
//           NBYTES  8: all 8 bytes; 4: the lowest 4 bytes, the upper 4 become 0
// Returned: IX      reversed
// Ends the run through the stop with a message for any other NBYTES.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <cstdint>

#include "jobctl/xit.h"

void reverse(word& IX, word NBYTES) {
  const auto X = static_cast<std::uint64_t>(IX);
  if (NBYTES == 8) {
    IX = static_cast<word>(__builtin_bswap64(X));
    return;
  }
  if (NBYTES == 4) {
    IX = static_cast<word>(__builtin_bswap32(static_cast<std::uint32_t>(X & 0xFFFFFFFFu)));
    return;
  }
  xstop("REVERSE CALLED WITH INVALID NBYTES");
}
