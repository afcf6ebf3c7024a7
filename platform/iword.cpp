// iword: a real truncated toward zero to a word, checked (wordof), or the end of the run.
//
// A conversion of a real outside the word range (or of a NaN) has no defined
// result; such a value, which only an unusable card can bring, ends the run
// through failuser() with a line naming the value.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/platform.h"

word iword(double x, std::string_view what) {
  word w = 0;
  if (wordof(x, w)) return w;
  failuser(unwordtext(what, x));
}
