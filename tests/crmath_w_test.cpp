// Every argument a year of W gives the correctly rounded functions, against MPFR at
// 200 bits (tests only). W: the 193 x 96 Gaussian grid, 30-minute steps, 6-hourly
// means, a year; on the program's orbit, on the almanac's Sun of 2000 and on other
// elements. This executable is linked with the core's calls of cr::sin, cos, asin,
// acos, atan2, powthreehalves and cosline caught (ld --wrap): each call records its
// arguments and goes on to the function, the run is made in-process, and every
// distinct argument recorded is then checked. Without MPFR it reports that it
// skipped.
#include <veldran/insolation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/crmath.h"
#include "core/simd.h"

#if VELDRAN_HAVE_MPFR
#include <mpfr.h>

namespace {

using u64 = std::uint64_t;

// The arguments the core passed while recording is on, per function.
struct Recorded {
  bool on = false;
  std::vector<double> sin, cos, asin, acos, powthreehalves;
  std::vector<std::pair<double, double>> atan2;
  long linewrong = 0;  // values of cosline that are not cr::cos of their argument
};
Recorded rec;

}  // namespace

// The functions as linked (__real_) and the catchers the core's calls reach
// (__wrap_), by their mangled names.
extern "C" {
double __real__ZN2cr3sinEd(double);
double __real__ZN2cr3cosEd(double);
double __real__ZN2cr4asinEd(double);
double __real__ZN2cr4acosEd(double);
double __real__ZN2cr5atan2Edd(double, double);
double __real__ZN2cr14powthreehalvesEd(double);
void __real__ZN2cr7coslineE4SimddddmPd(Simd, double, double, double, std::size_t, double*);

double __wrap__ZN2cr3sinEd(double x) {
  if (rec.on) rec.sin.push_back(x);
  return __real__ZN2cr3sinEd(x);
}
double __wrap__ZN2cr3cosEd(double x) {
  if (rec.on) rec.cos.push_back(x);
  return __real__ZN2cr3cosEd(x);
}
double __wrap__ZN2cr4asinEd(double x) {
  if (rec.on) rec.asin.push_back(x);
  return __real__ZN2cr4asinEd(x);
}
double __wrap__ZN2cr4acosEd(double x) {
  if (rec.on) rec.acos.push_back(x);
  return __real__ZN2cr4acosEd(x);
}
double __wrap__ZN2cr5atan2Edd(double y, double x) {
  if (rec.on) rec.atan2.emplace_back(y, x);
  return __real__ZN2cr5atan2Edd(y, x);
}
double __wrap__ZN2cr14powthreehalvesEd(double x) {
  if (rec.on) rec.powthreehalves.push_back(x);
  return __real__ZN2cr14powthreehalvesEd(x);
}
// cosline's arguments, formed as it forms them: cos(base + (k0 + I) step); and
// whether each value of its vector path is cr::cos of its argument.
void __wrap__ZN2cr7coslineE4SimddddmPd(Simd P, double base, double k0, double step, std::size_t n,
                                       double* out) {
  __real__ZN2cr7coslineE4SimddddmPd(P, base, k0, step, n, out);
  if (rec.on)
    for (std::size_t I = 0; I < n; ++I) {
      const double x = base + (k0 + static_cast<double>(I)) * step;
      rec.cos.push_back(x);
      if (std::bit_cast<u64>(out[I]) != std::bit_cast<u64>(__real__ZN2cr3cosEd(x))) ++rec.linewrong;
    }
}
}

namespace {

template <class T>
void distinct(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The number of arguments x of f whose value is not MPFR's correctly rounded one.
template <class Ours, class Theirs>
int wrongs(const char* name, const std::vector<double>& xs, Ours ours, Theirs theirs) {
  mpfr_t b;
  mpfr_init2(b, 200);
  int wrong = 0;
  for (const double x : xs) {
    mpfr_set_d(b, x, MPFR_RNDN);
    theirs(b, b, MPFR_RNDN);
    const double want = mpfr_get_d(b, MPFR_RNDN), got = ours(x);
    if (std::bit_cast<u64>(want) != std::bit_cast<u64>(got) && ++wrong <= 5)
      ADD_FAILURE() << name << "(" << x << ") = " << got << ", not " << want;
  }
  mpfr_clear(b);
  return wrong;
}

TEST(CrmathW, EveryArgumentOfAYearOfW) {
  rec.on = true;
  const auto grid = veldran::Grid::gaussian(96, 193);
  const veldran::Card card{172, 0, 1800, 1, 1370};
  const veldran::Steps steps{12, 12, 1460};
  std::vector<double> out(static_cast<std::size_t>(1460) * 96 * 193);
  for (const veldran::Orbit orbit : {veldran::Orbit::legacy, veldran::Orbit::almanac(2000),
                                     veldran::Orbit::elements(0.0187, 24.2, 95.0)})
    veldran::fso(grid, card, steps, out, 0, -1, nullptr, 1, orbit);
  rec.on = false;
  for (auto* v : {&rec.sin, &rec.cos, &rec.asin, &rec.acos, &rec.powthreehalves}) distinct(*v);
  distinct(rec.atan2);
  // Each function is reached: the grid's rows, the Sun of every day or step, and
  // the hour angles of every step.
  for (const auto* v : {&rec.sin, &rec.cos, &rec.asin, &rec.acos, &rec.powthreehalves})
    EXPECT_FALSE(v->empty());
  EXPECT_FALSE(rec.atan2.empty());
  EXPECT_GT(rec.cos.size(), 17520u * 193u);
  EXPECT_EQ(rec.linewrong, 0);

  EXPECT_EQ(wrongs("sin", rec.sin, __real__ZN2cr3sinEd, mpfr_sin), 0);
  EXPECT_EQ(wrongs("cos", rec.cos, __real__ZN2cr3cosEd, mpfr_cos), 0);
  EXPECT_EQ(wrongs("asin", rec.asin, __real__ZN2cr4asinEd, mpfr_asin), 0);
  EXPECT_EQ(wrongs("acos", rec.acos, __real__ZN2cr4acosEd, mpfr_acos), 0);
  // x^1.5 as (x^3)^(1/2): x^3 is exact at 200 bits (three 53-bit factors), and its
  // square root rounded once, to 53 bits.
  const auto pow32 = [](mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
    mpfr_t c, d;
    mpfr_init2(c, 200);
    mpfr_init2(d, 53);
    mpfr_pow_si(c, x, 3, rnd);
    const int t = mpfr_sqrt(d, c, rnd);
    mpfr_set(r, d, rnd);
    mpfr_clear(c);
    mpfr_clear(d);
    return t;
  };
  EXPECT_EQ(wrongs("x^1.5", rec.powthreehalves, __real__ZN2cr14powthreehalvesEd, pow32), 0);
  mpfr_t a, b;
  mpfr_init2(a, 200);
  mpfr_init2(b, 200);
  int wrong = 0;
  for (const auto& [y, x] : rec.atan2) {
    mpfr_set_d(a, y, MPFR_RNDN);
    mpfr_set_d(b, x, MPFR_RNDN);
    mpfr_atan2(a, a, b, MPFR_RNDN);
    const double want = mpfr_get_d(a, MPFR_RNDN), got = __real__ZN2cr5atan2Edd(y, x);
    if (std::bit_cast<u64>(want) != std::bit_cast<u64>(got) && ++wrong <= 5)
      ADD_FAILURE() << "atan2(" << y << ", " << x << ") = " << got << ", not " << want;
  }
  mpfr_clear(a);
  mpfr_clear(b);
  EXPECT_EQ(wrong, 0);
  std::printf("a year of W: %zu sin, %zu cos, %zu asin, %zu acos, %zu atan2, %zu x^1.5 arguments\n",
              rec.sin.size(), rec.cos.size(), rec.asin.size(), rec.acos.size(), rec.atan2.size(),
              rec.powthreehalves.size());
}

}  // namespace

#else

TEST(CrmathW, SkippedWithoutMpfr) {
  GTEST_SKIP() << "MPFR not found: the arguments of W are not checked";
}

#endif
