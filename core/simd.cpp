// simdpath: the vector path of the loops over whole fields, chosen once.
//
// The machine's own widths come from the processor's feature flags; VELDRAN_SIMD
// can ask for a narrower one (to compare or measure the paths on one machine).
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/simd.h"

#include <cstdlib>

bool simdhas(Simd P) {
#if defined(__x86_64__)
  __builtin_cpu_init();  // the flags may be read before the constructors that set them
  switch (P) {
    case Simd::avx512:
      return __builtin_cpu_supports("avx512f");
    case Simd::avx2:
      return __builtin_cpu_supports("avx2");
    case Simd::baseline:
      return true;
  }
  return false;
#else
  return P == Simd::baseline;  // the x86 paths are x86's alone
#endif
}

std::string_view simdname(Simd P) {
  switch (P) {
    case Simd::avx512:
      return "avx512";
    case Simd::avx2:
      return "avx2";
    case Simd::baseline:
      return "baseline";
  }
  return "";
}

namespace {

Simd choose() {
  if (const char* want = std::getenv("VELDRAN_SIMD"))
    for (const Simd P : SIMDPATHS)
      if (simdname(P) == want && simdhas(P)) return P;
  Simd best = Simd::baseline;
  for (const Simd P : SIMDPATHS)
    if (simdhas(P)) best = P;
  return best;
}

}  // namespace

Simd simdpath() {
  static const Simd path = choose();
  return path;
}
