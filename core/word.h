// The core's words: the 64-bit integer every count, step and second of a run is
// held in, and the conversions of reals to it that say when no word holds a value.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using word = std::int64_t;
constexpr word DAYSEC = 86400;  // seconds of a day: the model clock's midnight
// Twice a word: products and sums of two words are exact in it.
__extension__ typedef __int128 wide;

// Logical words: true is all bits set, false is zero; a test looks at the lowest bit.
constexpr word LTRUE = -1;
constexpr word LFALSE = 0;
constexpr bool ltest(word L) {
  return (L & 1) != 0;
}

// x truncated toward zero into w; false, w unchanged, for a NaN or a value outside
// the word range.
bool wordof(double x, word& w);
// The words for a value no word holds: "<what> of <x, %.6E> does not fit an integer
// word", as iword ends the run with them and the library throws them.
std::string unwordtext(std::string_view what, double x);
