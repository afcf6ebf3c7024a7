// The floating-point environment of the arithmetic: the exceptions the program
// traps, and the default environment every library call computes in.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <xmmintrin.h>

#include <cfenv>
#include <cstdint>

// The floating-point exceptions the program traps: invalid operations, division by
// zero and overflow. The library, which traps nothing, looks at their flags.
constexpr int FPTRAPS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

inline constexpr std::uint32_t FTZ = 0x8000,
                               DAZ = 0x0040;  // MXCSR: flush to zero, denormals are zero

// The default environment for the duration of a call; the caller's comes back.
class Fenv {
 public:
  Fenv() {
    fegetenv(&saved_);
    standard();
  }
  ~Fenv() { fesetenv(&saved_); }
  Fenv(const Fenv&) = delete;
  Fenv& operator=(const Fenv&) = delete;
  // Rounding to nearest, every exception masked, subnormals kept.
  static void standard() {
    fesetenv(FE_DFL_ENV);
    _mm_setcsr(_mm_getcsr() & ~(FTZ | DAZ));
  }

 private:
  fenv_t saved_;
};
