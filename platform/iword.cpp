// iword, wordof: a real truncated toward zero to a word, checked.
//
// A conversion of a real outside the word range (or of a NaN) has no defined
// result; such a value, which only an unusable card can bring, ends the run
// through the uncaught-failure path with a diagnostic naming the value.
#include "platform/platform.h"

#include <cstdio>

bool wordof(double x, word& w) {
  // -2^63 and 2^63 are exact reals; every real in between truncates into range.
  constexpr double LO = -9223372036854775808.0;
  constexpr double HI = 9223372036854775808.0;
  if (!(x >= LO && x < HI)) return false;
  w = static_cast<word>(x);
  return true;
}

word iword(double x, std::string_view what) {
  word w = 0;
  if (wordof(x, w)) return w;
  char msg[160];
  std::snprintf(msg, sizeof msg, "%.*s of %.6E does not fit an integer word",
                static_cast<int>(what.size()), what.data(), x);
  fail(msg);
}
