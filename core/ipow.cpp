// ipow: the integer power of a real.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/sun.h"

double ipow(double x, int n) {
  double p = 1.0;
  for (unsigned u = static_cast<unsigned>(n); u != 0;) {
    if (u & 1u) p = p * x;
    u >>= 1;
    if (u != 0) x = x * x;
  }
  return p;
}
