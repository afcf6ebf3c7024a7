// The binary64 word of a native real, shared by ieeepk and encodr2.
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/platform.h"

// True when native reals are IEEE binary64 held whole in an integer word: the
// high 32 bits of the stored square root of 2 are 3FF6A09E.
bool ieeenative();

// The bit pattern of X, with negative zero written as zero.
inline word ieeeword(double X) {
  const auto W = std::bit_cast<std::uint64_t>(X);
  return W == 0x8000000000000000u ? 0 : static_cast<word>(W);
}
