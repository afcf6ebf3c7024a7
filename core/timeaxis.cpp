// timeaxis: the start of the first averaging interval and the output count.
//
// The output record for step NT1 is the mean over the NT3 model steps that end at
// it, so the first interval begins NT3 x IDELT seconds before GMT x 3600 (both in
// whole seconds). A negative start is corrected by one day once only: NSEC can stay
// negative, with GMT negative and DAY one more than the instant's day. The output
// records are (NT2 - NT1 + NT3) div NT3, none when that is 0 or less.
//
// Notes:
//  1. The step test rounds DELT against a day while the clock truncates it: a
//     fractional step is used as its whole seconds. Kept. A step whose whole seconds
//     are less than one is refused with the same code.
//  2. The steps come from a file and can be any words. Nothing overflows: NT3
//     saturates (a saturated NT3 is refused as -3 or -6, as the true difference
//     would be), the output count is taken in 128 bits, and every other sum or
//     product that could leave the word range is checked (-7).
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/timeaxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/flux.h"

namespace {

// a - b, saturated at the ends of the word range.
word satsub(word a, word b) {
  word r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<word>::max() : std::numeric_limits<word>::min();
}

// True when the clock NSEC stays inside the word range over the NOUT x NT3 model
// steps of IDELT seconds that follow it. Each step adds IDELT and takes off 86400
// at most once, and only from a clock at 86400 or more, so the clock never rises
// above max(NSEC, 86400) + IDELT nor falls below min(NSEC, 0) + steps x IDELT - 86400.
bool clockfits(word NSEC, word IDELT, word NOUT, word NT3) {
  constexpr wide LO = std::numeric_limits<word>::min();
  constexpr wide HI = std::numeric_limits<word>::max();
  const wide steps = wide{NOUT} * NT3;
  const wide top = wide{std::max(NSEC, DAYSEC)} + std::max<word>(IDELT, 0);
  const wide bottom = wide{std::min<word>(NSEC, 0)} + steps * std::min<word>(IDELT, 0) - DAYSEC;
  return top <= HI && bottom >= LO;
}

}  // namespace

std::string listfield(word v, int w) {
  std::string s = std::to_string(v);
  if (s.size() > static_cast<std::size_t>(w)) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string refusaltext(const Timeaxis& T) {
  switch (T.code) {
    case -1:
      return DELTRANGE;
    case -3:
      return "THE FIRST INTERVAL WOULD BEGIN BEFORE STEP 0: NT1,NT3 =" + listfield(T.NT1, 10) +
             listfield(T.NT3, 10);
    case -6:
      return "STEPS OF THE FIRST TWO GRID RECORDS DO NOT INCREASE: NT1,NT3 =" +
             listfield(T.NT1, 10) + listfield(T.NT3, 10);
    case -7:
      return "TIME AXIS OUTSIDE THE RANGE OF A WORD: NT1,NT2,NT3,IDELT =" + listfield(T.NT1, 21) +
             listfield(T.NT2, 21) + listfield(T.NT3, 21) + listfield(T.IDELT, 21);
    case UNWORD:
      return unwordtext(T.what, T.value);
    default:
      return "";
  }
}

double solarconstant(double SOLARC) {
  return SOLARC > 0.0 ? SOLARC : flux::SOLARC0;
}

word delttest(double DELT) {
  // Below: whole seconds under one (0.4, 0, any negative step) would stamp every
  // record alike. Above: rounded to the nearest second, halves away from zero.
  // Both compared as reals, so that no step length can overflow an integer.
  return !(DELT >= 1.0) || std::round(DELT) >= static_cast<double>(DAYSEC) ? -1 : 0;
}

Timeaxis timeaxis(const Cardvalues& C, word NT1, word NTNEXT, word NT2) {
  Timeaxis T;
  T.NT1 = NT1;
  T.NT2 = NT2;
  T.NT3 = satsub(NTNEXT, NT1);
  T.INCDAY = C.INCDAY;
  T.SOLARC = solarconstant(C.SOLARC);
  const auto refuse = [&T](word code) {
    T.code = code;
    return T;
  };
  const auto unword = [&T](std::string_view what, double value) {
    T.code = UNWORD;
    T.what = what;
    T.value = value;
    return T;
  };
  if (const word c = delttest(C.DELT); c != 0) return refuse(c);
  if (T.NT3 <= 0) return refuse(-6);
  if (T.NT3 > NT1) return refuse(-3);  // NPREV = NT1 - NT3 would be negative
  if (!wordof(C.DELT, T.IDELT)) return unword("DELT", C.DELT);
  T.CARDDAY = C.DAY;
  if (!wordof(C.GMT * 3600.0, T.NSECC)) return unword("GMT x 3600", C.GMT * 3600.0);
  // (NT2 - NT1 + NT3) div NT3: at most NT2 / NT3 since NT1 >= NT3.
  T.NOUT = static_cast<word>(std::max<wide>(0, (wide{NT2} - NT1 + T.NT3) / T.NT3));
  word NSECI = 0;
  if (__builtin_mul_overflow(T.IDELT, T.NT3, &NSECI) ||
      __builtin_sub_overflow(T.NSECC, NSECI, &T.NSEC) || !clockfits(T.NSEC, T.IDELT, T.NOUT, T.NT3))
    return refuse(-7);
  T.DAY = C.DAY;
  if (T.NSEC < 0) {  // once only
    T.NSEC = T.NSEC + DAYSEC;
    T.DAY = T.DAY - 1.0;
    if (T.DAY <= 0.0) T.DAY = T.DAY + 365.0;
  }
  T.GMT = static_cast<double>(T.NSEC) / 3600.0;
  return T;
}

namespace {

// The seconds of timestamp at `steps` model steps after step NT1 (a count of any
// sign, exact in 128 bits, rounded once).
double secondsafter(const Timeaxis& T, wide steps) {
  const double days = std::trunc(T.CARDDAY) - 1.0;
  return days * static_cast<double>(DAYSEC) + static_cast<double>(T.NSECC) +
         static_cast<double>(steps) * static_cast<double>(T.IDELT);
}

}  // namespace

double timestamp(const Timeaxis& T, word step) {
  return secondsafter(T, wide{step} - T.NT1);
}

Interval interval(const Timeaxis& T, word step) {
  Interval I;
  I.end = timestamp(T, step);
  I.start = secondsafter(T, wide{step} - T.NT1 - T.NT3);
  I.middle = (I.start + I.end) * 0.5;
  return I;
}
