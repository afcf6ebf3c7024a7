// The floating-point environment of the arithmetic: the exceptions the program
// traps, and the default environment every library call computes in.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cfenv>
#include <cstdint>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

// The floating-point exceptions the program traps: invalid operations, division by
// zero and overflow. The library, which traps nothing, looks at their flags.
constexpr int FPTRAPS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The controls that flush subnormals to zero, which the arithmetic keeps off.
#if defined(__x86_64__)
inline constexpr std::uint32_t FTZ = 0x8000,
                               DAZ = 0x0040;  // MXCSR: flush to zero, denormals are zero
#elif defined(__aarch64__)
// FPCR: FZ (flush to zero), and FIZ and AH of the cores that have them (zero, and
// left so, on the others).
inline constexpr std::uint64_t FPCRFLUSH = (1u << 24) | (1u << 1) | 1u;
#endif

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
#if defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() & ~(FTZ | DAZ));
#elif defined(__aarch64__)
    std::uint64_t fpcr = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr &= ~FPCRFLUSH;
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
  }

 private:
  fenv_t saved_;
};
