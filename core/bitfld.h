// Layout of code fields in 64-bit code words, shared by sbytesb and gbytesb.
//
// A word holds NPACK64 = 2 x NPACK32 codes, NPACK32 = 32 / NBITS in each 32-bit half;
// the upper half is filled first. Within a half the fields lie against its least
// significant end, the first code in the highest field.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cstdint>
#include <span>

#include "core/word.h"

struct Bitfld {
  word NBITS;
  word NPACK32;
  word NPACK64;
  std::uint64_t MASK;  // the low min(NBITS, 31) bits of a code are stored

  explicit Bitfld(word nbits)
      : NBITS(nbits),
        NPACK32(32 / nbits),
        NPACK64(2 * NPACK32),
        MASK((std::uint64_t{1} << (nbits < 31 ? nbits : 31)) - 1) {}

  // Bit offset of position p (1 to NPACK64) of a word.
  word offset(word p) const {
    return p <= NPACK32 ? 32 + (NPACK32 - p) * NBITS : (NPACK32 - (p - NPACK32)) * NBITS;
  }
};

// Codes of B.NBITS bits (1 to 32, unchecked) into their code words and out again:
// ceil(IDIM / NPACK64) words, the fields after the last code 0; unpacking writes
// J(1) to J(IDIM) only.
void packcodes(std::span<word> JPAK, std::span<const word> J, const Bitfld& B, word IDIM);
void unpackcodes(std::span<const word> JPAK, std::span<word> J, const Bitfld& B, word IDIM);
