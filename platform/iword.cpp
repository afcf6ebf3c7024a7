// iword: a real truncated toward zero to a word, checked (wordof), or the end of the run.
//
// A conversion of a real outside the word range (or of a NaN) has no defined
// result; such a value, which only an unusable card can bring, ends the run
// through failuser() with a line naming the value.
#include "platform/platform.h"

#include <cstdio>

word iword(double x, std::string_view what) {
  word w = 0;
  if (wordof(x, w)) return w;
  char msg[160];
  std::snprintf(msg, sizeof msg, "%.*s of %.6E does not fit an integer word",
                static_cast<int>(what.size()), what.data(), x);
  failuser(msg);
}
