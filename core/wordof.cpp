// wordof: a real truncated toward zero to a word, when a word holds it.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/word.h"

#include <cstdio>

bool wordof(double x, word& w) {
  // -2^63 and 2^63 are exact reals; every real in between truncates into range.
  constexpr double LO = -9223372036854775808.0;
  constexpr double HI = 9223372036854775808.0;
  if (!(x >= LO && x < HI)) return false;
  w = static_cast<word>(x);
  return true;
}

std::string unwordtext(std::string_view what, double x) {
  char b[160];
  std::snprintf(b, sizeof b, "%.*s of %.6E does not fit an integer word",
                static_cast<int>(what.size()), what.data(), x);
  return b;
}
