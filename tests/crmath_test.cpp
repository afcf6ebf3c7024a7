// The correctly rounded functions against MPFR at 200 bits (tests only): their
// constants word for word, a million random arguments per function and range, the
// accurate phases alone, and the arguments that make reduction and rounding hard.
// Without MPFR (VELDRAN_HAVE_MPFR 0) they report that they skipped.
#include "core/crmath.h"
#include "core/simd.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if VELDRAN_HAVE_MPFR
#include <mpfr.h>
#endif

namespace {

using u64 = std::uint64_t;

// cosline and cosarray on every vector path the machine runs give cr::cos of each
// argument, bit for bit: arguments of every size their vector lanes take, and those
// they hand back (beyond 2^15, infinite, NaN), in rows of every length.
TEST(Crmath, CoslineIsCosAndSinarraySinOnEveryPath) {
  std::mt19937_64 g(11);
  std::vector<double> out(400), add(400);
  for (const Simd P : SIMDPATHS) {
    if (!simdhas(P)) continue;
    SCOPED_TRACE(std::string(simdname(P)));
    int wrong = 0;
    for (int t = 0; t < 5000; ++t) {
      double base = std::uniform_real_distribution<double>(-20.0, 20.0)(g);
      if (t % 50 == 0) base = std::ldexp(1.0, static_cast<int>(g() % 40));
      if (t % 97 == 0) base = t % 2 == 0 ? 1e300 : NAN;
      const double step = std::uniform_real_distribution<double>(-0.1, 0.1)(g);
      const auto k0 = static_cast<double>(g() % 1000);
      const std::size_t n = 1 + g() % 300;
      cr::cosline(P, base, k0, step, n, out.data());
      for (std::size_t I = 0; I < n; ++I) {
        const double want = cr::cos(base + (k0 + static_cast<double>(I)) * step);
        if (std::bit_cast<u64>(want) != std::bit_cast<u64>(out[I]) && ++wrong <= 5)
          ADD_FAILURE() << "base " << base << " k0 " << k0 << " step " << step << " I " << I;
      }
      // The same arguments as base + add[I], in another order.
      for (std::size_t I = 0; I < n; ++I) add[I] = (k0 + static_cast<double>(n - 1 - I)) * step;
      cr::cosarray(P, base, add.data(), n, out.data());
      for (std::size_t I = 0; I < n; ++I)
        if (std::bit_cast<u64>(cr::cos(base + add[I])) != std::bit_cast<u64>(out[I]) &&
            ++wrong <= 5)
          ADD_FAILURE() << "cosarray: base " << base << " add " << add[I];
      // And sin of them; near 0 too, where sin x is x (of -0, -0).
      if (t % 7 == 0)
        for (std::size_t I = 0; I < n; ++I)
          add[I] = std::ldexp(add[I], -static_cast<int>(g() % 60)) - (t % 14 == 0 ? base : 0.0);
      if (t % 211 == 0) add[0] = -base - 0.0;  // base + add[0]: -0 or 0
      cr::sinarray(P, base, add.data(), n, out.data());
      for (std::size_t I = 0; I < n; ++I)
        if (std::bit_cast<u64>(cr::sin(base + add[I])) != std::bit_cast<u64>(out[I]) &&
            ++wrong <= 5)
          ADD_FAILURE() << "sinarray: base " << base << " add " << add[I];
    }
    // -0 + -0 is -0, whose sine is -0; and others near 0, a vector's worth.
    const double tiny[8] = {-0.0,       -1e-300, 1e-30, -0x1p-27, 0x1p-26, -0x1.fffffffffffffp-27,
                            -0x1p-1074, 0.0};
    cr::sinarray(P, -0.0, tiny, 8, out.data());
    for (std::size_t I = 0; I < 8; ++I)
      EXPECT_EQ(std::bit_cast<u64>(cr::sin(-0.0 + tiny[I])), std::bit_cast<u64>(out[I])) << I;
    EXPECT_EQ(wrong, 0);
  }
}

#if VELDRAN_HAVE_MPFR

// A number of MPFR at PREC bits, freed with its scope.
struct Big {
  mpfr_t v;
  explicit Big(mpfr_prec_t prec = 200) { mpfr_init2(v, prec); }
  ~Big() { mpfr_clear(v); }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
};

// A function of ours and MPFR's.
struct Fn {
  const char* name;
  double (*ours)(double);
  int (*theirs)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
};
const Fn SIN{"sin", cr::sin, mpfr_sin}, COS{"cos", cr::cos, mpfr_cos},
    ASIN{"asin", cr::asin, mpfr_asin}, ACOS{"acos", cr::acos, mpfr_acos};

// The correctly rounded value of f at x, and how far the exact value lies from the
// nearest midpoint between two doubles, in units in the last place.
double exact(const Fn& f, double x, double* frommid = nullptr) {
  Big b;
  mpfr_set_d(b.v, x, MPFR_RNDN);
  f.theirs(b.v, b.v, MPFR_RNDN);
  const double r = mpfr_get_d(b.v, MPFR_RNDN);
  if (frommid != nullptr && r != 0.0 && std::isfinite(r)) {
    Big d;
    mpfr_sub_d(d.v, b.v, r, MPFR_RNDN);  // within half an ulp of r
    const double ulp = std::nextafter(std::fabs(r), INFINITY) - std::fabs(r);
    // 0.5 - |d| / ulp in MPFR: in doubles it would keep nothing below 2^-54.
    mpfr_abs(d.v, d.v, MPFR_RNDN);
    mpfr_div_d(d.v, d.v, ulp, MPFR_RNDN);
    mpfr_d_sub(d.v, 0.5, d.v, MPFR_RNDN);
    *frommid = mpfr_get_d(d.v, MPFR_RNDN);
  }
  return r;
}

// How many random arguments each function and range gets (VELDRAN_CRMATH_COUNT; a
// million by default), and the seed of a random stream (VELDRAN_CRMATH_SEED shifts
// every stream, so that one large run can be split into jobs of other arguments).
std::size_t count() {
  const char* env = std::getenv("VELDRAN_CRMATH_COUNT");
  return env != nullptr ? std::stoull(env) : 1000000;
}
std::mt19937_64 stream(std::uint64_t seed) {
  const char* env = std::getenv("VELDRAN_CRMATH_SEED");
  return std::mt19937_64(seed + (env != nullptr ? std::stoull(env) : 0));
}

std::string hex(double x) {
  char s[40];
  std::snprintf(s, sizeof s, "%a", x);
  return s;
}

// Checks g (f or its accurate phase) on every argument; returns the closest any
// exact value came to a midpoint, in ulps.
template <class G>
double against(const std::vector<double>& xs, const Fn& f, G g) {
  double closest = 1.0;
  int wrong = 0;
  for (const double x : xs) {
    double frommid = 1.0;
    const double want = exact(f, x, &frommid), got = g(x);
    closest = std::fmin(closest, frommid);
    if (std::bit_cast<u64>(want) != std::bit_cast<u64>(got) &&
        !(std::isnan(want) && std::isnan(got)) && ++wrong <= 5)
      ADD_FAILURE() << f.name << "(" << hex(x) << ") = " << hex(got) << ", not " << hex(want);
  }
  EXPECT_EQ(wrong, 0);
  return closest;
}

// The arguments of one range: N random doubles.
std::vector<double> arguments(int range, std::size_t N, std::mt19937_64& g) {
  std::vector<double> xs(N);
  for (double& x : xs) switch (range) {
      case 0:  // the fast phase's own range, no reduction
        x = std::uniform_real_distribution<double>(-0.8, 0.8)(g);
        break;
      case 1:  // hour angles and longitudes: Cody and Waite's reduction
        x = std::uniform_real_distribution<double>(-100.0, 100.0)(g);
        break;
      case 2: {  // every exponent from 2^-30 to the largest: both reductions
        const u64 e = 0x3e1 + g() % (0x7fe - 0x3e1 + 1);
        x = std::bit_cast<double>((g() & 0x800fffffffffffffu) | (e << 52));
        break;
      }
      case 3:  // small arguments: the series' first terms near a unit's half
        x = std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(g),
                       -static_cast<int>(g() % 26));
        break;
      case 4:  // asin and acos: every exponent down to 2^-60
        x = std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(g),
                       -static_cast<int>(g() % 60));
        break;
      default:  // asin and acos near +-1: 1 - |x| of every exponent to 2^-53
        x = (g() % 2 == 0 ? 1.0 : -1.0) *
            (1.0 - std::ldexp(std::uniform_real_distribution<double>(0.0, 1.0)(g),
                              -static_cast<int>(g() % 53)));
    }
  return xs;
}

TEST(Crmath, TablesAreTheirConstants) {
  Big pi(2700), t(2700);
  mpfr_const_pi(pi.v, MPFR_RNDN);
  // 2/pi and pi/2 - 1, word by word.
  const auto words = [&](const u64* w, int n, bool twoopi) {
    if (twoopi)
      mpfr_ui_div(t.v, 2, pi.v, MPFR_RNDN);
    else {
      mpfr_div_2ui(t.v, pi.v, 1, MPFR_RNDN);
      mpfr_sub_ui(t.v, t.v, 1, MPFR_RNDN);
    }
    for (int k = 0; k < n; ++k) {
      mpfr_mul_2ui(t.v, t.v, 32, MPFR_RNDN);
      const u64 hi = mpfr_get_ui(t.v, MPFR_RNDZ);
      mpfr_sub_ui(t.v, t.v, hi, MPFR_RNDN);
      mpfr_mul_2ui(t.v, t.v, 32, MPFR_RNDN);
      const u64 lo = mpfr_get_ui(t.v, MPFR_RNDZ);
      mpfr_sub_ui(t.v, t.v, lo, MPFR_RNDN);
      EXPECT_EQ(w[k], (hi << 32) | lo) << (twoopi ? "TWOOPI[" : "PIO2FRAC[") << k << "]";
    }
  };
  words(cr::TWOOPI, 36, true);
  words(cr::PIO2FRAC, 20, false);
  // A double-double: hi nearest to v, lo nearest to v - hi.
  const auto pair = [](mpfr_t v, double hi, double lo, const std::string& what) {
    Big r(2700);
    EXPECT_EQ(mpfr_get_d(v, MPFR_RNDN), hi) << what;
    mpfr_sub_d(r.v, v, hi, MPFR_RNDN);
    EXPECT_EQ(mpfr_get_d(r.v, MPFR_RNDN), lo) << what;
  };
  mpfr_div_2ui(t.v, pi.v, 1, MPFR_RNDN);
  pair(t.v, cr::PIO2[0], cr::PIO2[1], "PIO2");
  // The three parts of pi/2: the first two of 37 bits, all within 2^-127.
  Big rest(2700);
  mpfr_set(rest.v, t.v, MPFR_RNDN);
  for (int k = 0; k < 3; ++k) mpfr_sub_d(rest.v, rest.v, cr::PIO2CW[k], MPFR_RNDN);
  EXPECT_LT(std::fabs(mpfr_get_d(rest.v, MPFR_RNDN)), 0x1p-127);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(std::bit_cast<u64>(cr::PIO2CW[k]) & 0xffff, 0u);
  for (int j = 0; j <= 8; ++j) {
    Big a(2700);
    mpfr_set_d(a.v, j / 8.0, MPFR_RNDN);
    mpfr_atan(a.v, a.v, MPFR_RNDN);
    EXPECT_EQ(mpfr_get_d(a.v, MPFR_RNDN), cr::ATAN8[j]) << "atan(" << j << "/8)";
  }
  for (int i = 0; i < 102; ++i) {
    Big a(2700), s(2700), c(2700);
    mpfr_set_d(a.v, i / 128.0, MPFR_RNDN);
    mpfr_sin_cos(s.v, c.v, a.v, MPFR_RNDN);
    pair(s.v, cr::SINCOS128[i][0], cr::SINCOS128[i][1], "sin(" + std::to_string(i) + "/128)");
    pair(c.v, cr::SINCOS128[i][2], cr::SINCOS128[i][3], "cos(" + std::to_string(i) + "/128)");
  }
}

// A million random arguments per function and range (VELDRAN_CRMATH_COUNT sets
// another number: 10^8 once, locally, split into jobs by VELDRAN_CRMATH_SEED).
TEST(Crmath, RandomArguments) {
  const std::size_t N = count();
  std::mt19937_64 g = stream(20261218);
  const char* names[] = {"|x| < 0.8",
                         "|x| < 100",
                         "2^-30 <= |x| < 2^1024",
                         "|x| < 1",
                         "|x| < 1, every exponent to 2^-60",
                         "|x| near 1"};
  const struct {
    int range;
    const Fn* f;
  } runs[] = {{0, &SIN}, {0, &COS}, {1, &SIN},  {1, &COS},  {2, &SIN},  {2, &COS},
              {3, &SIN}, {3, &COS}, {4, &ASIN}, {4, &ACOS}, {5, &ASIN}, {5, &ACOS}};
  for (const auto& run : runs) {
    const std::vector<double> xs = arguments(run.range, N, g);
    SCOPED_TRACE(std::string(run.f->name) + ", " + names[run.range]);
    const double closest = against(xs, *run.f, run.f->ours);
    std::printf("%s on %s: %zu arguments, the closest to a midpoint %.3g ulp away\n", run.f->name,
                names[run.range], N, closest);
  }
}

// The accurate phases decide about one call in 5000 (sin, cos) or 1000 (asin,
// acos): here they decide every call.
TEST(Crmath, TheAccuratePhasesAlone) {
  std::mt19937_64 g(7);
  for (int range = 1; range < 4; ++range) {
    std::vector<double> xs = arguments(range, 20000, g);
    for (double& x : xs)
      if (std::fabs(x) < 0x1p-27) x = 0x1p-27;
    for (const Fn* f : {&SIN, &COS})
      against(xs, *f, [&](double x) { return cr::sincosslow(x, f == &COS); });
  }
  // From a start 2^-60 off, as the fast phase's is at worst.
  for (int range = 4; range < 6; ++range) {
    std::vector<double> xs = arguments(range, 20000, g);
    for (double& x : xs)
      if (std::fabs(x) < 0x1p-55 || std::fabs(x) == 1.0) x = 0x1p-55;
    for (const Fn* f : {&ASIN, &ACOS})
      against(xs, *f, [&](double x) {
        const double a = exact(ASIN, std::fabs(x));
        return cr::asinacosslow(x, f == &ACOS, a, a * 0x1p-60);
      });
  }
}

// The arguments that are hard to reduce or to round: the doubles nearest the
// multiples of pi/2 up to 10^5 pi/2 and their neighbours, the double closest of
// all to one (6381956970095103 2^797), the bounds between the methods, the ends of
// the range, zeros, subnormals, infinities and NaN.
TEST(Crmath, HardAndSpecialArguments) {
  std::vector<double> xs = {std::ldexp(6381956970095103.0, 797),
                            0x1p-26,
                            std::nextafter(0x1p-26, 0.0),
                            0x1p-27,
                            std::nextafter(0x1p-27, 0.0),
                            0x1.921fb54442d18p-1,
                            0x1.921fb54442d19p-1,
                            0x1p15,
                            std::nextafter(0x1p15, 0.0),
                            std::numeric_limits<double>::max(),
                            0x1p1023,
                            0x1p-1022,
                            0x1p-1074,
                            -0x1p-1074};
  for (int k = 1; k <= 100000; ++k) {
    Big m;
    mpfr_const_pi(m.v, MPFR_RNDN);
    mpfr_mul_ui(m.v, m.v, static_cast<unsigned long>(k), MPFR_RNDN);
    mpfr_div_2ui(m.v, m.v, 1, MPFR_RNDN);
    const double x = mpfr_get_d(m.v, MPFR_RNDN);
    if (k <= 1000 || k % 97 == 0)
      xs.insert(xs.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, INFINITY)});
    else
      xs.push_back(x);
  }
  // The bounds between the rows of the kernel's table, (i + 1/2)/128, and a few
  // doubles about each: 2^-8 - 2^-61 once took the row of 1/128.
  for (int i = 0; i <= 101; ++i)
    for (double x = std::ldexp(2.0 * i + 1.0, -8), k = 0; k < 4; ++k) {
      xs.insert(xs.end(), {x, std::nextafter(x, INFINITY)});
      x = std::nextafter(x, 0.0);
    }
  const std::size_t n = xs.size();
  for (std::size_t i = 0; i < n; ++i) xs.push_back(-xs[i]);
  for (const Fn* f : {&SIN, &COS}) against(xs, *f, f->ours);

  // asin and acos: the ends, the bounds between the methods, beyond the domain.
  std::vector<double> as = {0.0,
                            0x1p-1074,
                            0x1p-1022,
                            0x1p-55,
                            std::nextafter(0x1p-55, 0.0),
                            0x1p-26,
                            std::nextafter(0x1p-26, 0.0),
                            0.5,
                            std::nextafter(0.5, 0.0),
                            std::nextafter(0.5, 1.0),
                            std::nextafter(1.0, 0.0),
                            1.0,
                            std::nextafter(1.0, 2.0),
                            2.0,
                            INFINITY,
                            NAN};
  const std::size_t m = as.size();
  for (std::size_t i = 0; i < m; ++i) as.push_back(-as[i]);
  for (const Fn* f : {&ASIN, &ACOS}) against(as, *f, f->ours);

  EXPECT_EQ(std::bit_cast<u64>(cr::sin(0.0)), 0u);
  EXPECT_EQ(std::bit_cast<u64>(cr::sin(-0.0)), std::bit_cast<u64>(-0.0));
  EXPECT_EQ(cr::cos(-0.0), 1.0);
  for (const double bad : {INFINITY, -INFINITY, NAN}) {
    EXPECT_TRUE(std::isnan(cr::sin(bad)));
    EXPECT_TRUE(std::isnan(cr::cos(bad)));
  }
}

// The arguments whose exact values lie closest to a midpoint between two doubles,
// built from the functions' structure: there the fast phase's rounding test fails
// and the accurate phase alone decides, to within 2^-40 ulp and far closer.
//  - Near zero f(x) = x + c x^3 + ... (sin, c = -1/6; asin, 1/6; atan as
//    atan2(y, 1) and as atan2(y 2^p, 2^p), p = 1000 and -960, -1/3). In the binade
//    of 2^e, f(x) stays in it and (f(x) - x) / ulp(x), about c x^3 2^(52 - e), crosses
//    each j + 1/2 (the sign of c) at one x_j: Newton's method in MPFR finds it. The
//    double nearest x_j lies within half an ulp of it, and f there within 3 |c| x^2 / 2
//    < 2^-41 ulp of the midpoint x + (j + 1/2) ulp(x) for x < 2^-20. From the first
//    binade with a crossing (2^-27 or 2^-26) to that of 2^-21, up to 129 j a binade
//    spread over it, x and -x.
//  - Near a constant f(0): acos x = pi/2 - x - ..., atan2(1, x) = pi/2 - x + ...,
//    atan2(y, -1) = pi - y + .... With P the double nearest f(0) and u its ulp, x_k
//    solves f(x_k) = P + (k + 1/2) u: k from -256 to 255 (x_k of both signs: acos -x
//    and atan2(1, -x) too), or from -512 to -1 for atan2(y, -1) (y > 0, and -y: -pi
//    + y). |x_k| < 512 u, the double nearest x_k lies within 2^-53 |x_k| of it, and f
//    there within 2^-44 ulp of the midpoint.
// Each crossing's nearest double is checked with its two neighbours; one of them
// must lie within 2^-40 ulp of the midpoint, so that the arguments cannot drift to
// easy ones unnoticed.
TEST(Crmath, NearMidpointArguments) {
  // atan, and the angles near pi/2 and pi, as functions of one argument.
  const Fn ATAN{"atan2(y, 1)", [](double y) { return cr::atan2(y, 1.0); }, mpfr_atan},
      ATANBIG{"atan2(y 2^1000, 2^1000)", [](double y) { return cr::atan2(y * 0x1p1000, 0x1p1000); },
              mpfr_atan},
      ATANSMALL{"atan2(y 2^-960, 2^-960)",
                [](double y) { return cr::atan2(y * 0x1p-960, 0x1p-960); }, mpfr_atan},
      ATAN1X{"atan2(1, x)", [](double x) { return cr::atan2(1.0, x); },
             [](mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
               Big one;
               mpfr_set_ui(one.v, 1, MPFR_RNDN);
               return mpfr_atan2(r, one.v, x, rnd);
             }},
      ATANYM1{"atan2(y, -1)", [](double y) { return cr::atan2(y, -1.0); },
              [](mpfr_ptr r, mpfr_srcptr y, mpfr_rnd_t rnd) {
                Big m1;
                mpfr_set_si(m1.v, -1, MPFR_RNDN);
                return mpfr_atan2(r, y, m1.v, rnd);
              }};
  // The double nearest the x where f(x) = x + T0 (c != 0) or f(x) = T0 + T1 (c = 0),
  // by Newton's method from x0 with the derivative of f(x) - x taken as 3 c x^2, or
  // that of f as -1: both within a relative x^2 < 2^-40, so each step gains 40 bits.
  const auto solve = [](const Fn& f, double c, double T0, double T1, double x0) {
    Big x, y, d;
    mpfr_set_d(x.v, x0, MPFR_RNDN);
    for (int step = 0; step < 6; ++step) {
      f.theirs(y.v, x.v, MPFR_RNDN);
      mpfr_sub_d(y.v, y.v, T0, MPFR_RNDN);
      mpfr_sub_d(y.v, y.v, T1, MPFR_RNDN);
      if (c == 0) {
        mpfr_add(x.v, x.v, y.v, MPFR_RNDN);
        continue;
      }
      mpfr_sub(y.v, y.v, x.v, MPFR_RNDN);
      mpfr_sqr(d.v, x.v, MPFR_RNDN);
      mpfr_mul_d(d.v, d.v, 3.0 * c, MPFR_RNDN);
      mpfr_div(y.v, y.v, d.v, MPFR_RNDN);
      mpfr_sub(x.v, x.v, y.v, MPFR_RNDN);
    }
    return mpfr_get_d(x.v, MPFR_RNDN);
  };
  // f on each crossing's nearest double, its neighbours and, for odd f, their
  // negatives.
  const auto run = [](const Fn& f, bool odd, const std::vector<double>& xs) {
    SCOPED_TRACE(f.name);
    std::size_t n = 0;
    double closest = 1.0, farthest = 0.0;
    for (const double x : xs) {
      std::vector<double> near = {std::nextafter(x, -INFINITY), x, std::nextafter(x, INFINITY)};
      if (odd) near.insert(near.end(), {-near[0], -near[1], -near[2]});
      const double d = against(near, f, f.ours);
      n += near.size();
      closest = std::fmin(closest, d);
      farthest = std::fmax(farthest, d);
    }
    std::printf(
        "%s: %zu arguments near %zu midpoints, the closest 2^%.1f ulp from one, each "
        "crossing's within 2^%.1f\n",
        f.name, n, xs.size(), std::log2(closest), std::log2(farthest));
    EXPECT_GE(xs.size(), 200u);
    EXPECT_LT(farthest, 0x1p-40);
  };

  const struct {
    const Fn* f;
    double c;
  } series[] = {{&SIN, -1.0 / 6},
                {&ASIN, 1.0 / 6},
                {&ATAN, -1.0 / 3},
                {&ATANBIG, -1.0 / 3},
                {&ATANSMALL, -1.0 / 3}};
  for (const auto& s : series) {
    std::vector<double> xs;
    for (int e = -30; e <= -21; ++e) {
      // (f(x) - x) / ulp(x) runs from |c| 2^(2e + 52) to 8 times that in the binade:
      // the j + 1/2 inside, kept off its ends.
      const double lo = std::fabs(s.c) * std::ldexp(1.0, 2 * e + 52);
      const auto jlo = static_cast<long>(std::ceil(lo * (1 + 0x1p-10) - 0.5));
      const auto jhi = static_cast<long>(std::floor(8 * lo * (1 - 0x1p-10) - 0.5));
      for (long j = jlo; j <= jhi; j += 1 + (jhi - jlo) / 128) {
        const double t = std::ldexp(static_cast<double>(j) + 0.5, e - 52);
        xs.push_back(solve(*s.f, s.c, std::copysign(t, s.c), 0.0, std::cbrt(t / std::fabs(s.c))));
      }
    }
    run(*s.f, true, xs);
  }

  const struct {
    const Fn* f;
    int klo, khi;
    bool odd;
  } constants[] = {
      {&ACOS, -256, 256, false}, {&ATAN1X, -256, 256, false}, {&ATANYM1, -512, 0, true}};
  for (const auto& s : constants) {
    const double P = exact(*s.f, 0.0), u = std::nextafter(P, INFINITY) - P;
    std::vector<double> xs;
    for (int k = s.klo; k < s.khi; ++k) xs.push_back(solve(*s.f, 0.0, P, (k + 0.5) * u, 0.0));
    run(*s.f, s.odd, xs);
  }
}

// atan2 against MPFR: a million pairs per range (points in the square of side 4,
// any two finite doubles, points near the axes and the diagonals, with y / x down
// to 2^-66 and up to 2^66), every pair of the special values, and the accurate
// phase alone.
TEST(Crmath, Atan2) {
  const auto exact2 = [](double y, double x) {
    Big a, b, r;
    mpfr_set_d(a.v, y, MPFR_RNDN);
    mpfr_set_d(b.v, x, MPFR_RNDN);
    mpfr_atan2(r.v, a.v, b.v, MPFR_RNDN);
    return mpfr_get_d(r.v, MPFR_RNDN);
  };
  int wrong = 0;
  const auto check = [&](double y, double x, double got) {
    const double want = exact2(y, x);
    if (std::bit_cast<u64>(want) != std::bit_cast<u64>(got) &&
        !(std::isnan(want) && std::isnan(got)) && ++wrong <= 5)
      ADD_FAILURE() << "atan2(" << hex(y) << ", " << hex(x) << ") = " << hex(got) << ", not "
                    << hex(want);
  };
  const std::size_t N = count();
  std::mt19937_64 g = stream(20261219);
  const auto any = [&] {
    return std::bit_cast<double>(g() & 0xffefffffffffffffu);  // finite, subnormals too
  };
  for (int range = 0; range < 3; ++range)
    for (std::size_t k = 0; k < N; ++k) {
      double y = 0, x = 0;
      if (range == 0) {
        y = std::uniform_real_distribution<double>(-2.0, 2.0)(g);
        x = std::uniform_real_distribution<double>(-2.0, 2.0)(g);
      } else if (range == 1) {
        y = any();
        x = any();
      } else {
        x = std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(g),
                       static_cast<int>(g() % 200) - 100);
        y = x *
            std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(g),
                       static_cast<int>(g() % 133) - 66) *
            (g() % 2 == 0 ? 1.0 : -1.0);
      }
      check(y, x, cr::atan2(y, x));
    }
  const double special[] = {
      0.0,       -0.0,       1.0,         -1.0, INFINITY, -INFINITY,  NAN,
      0x1p-1074, -0x1p-1074, 0x1.8p-1073, 3.0,  0x1p1023, -0x1p-1022, 0x1.fffffffffffffp1023};
  for (const double y : special)
    for (const double x : special) check(y, x, cr::atan2(y, x));
  // The accurate phase from a start 2^-60 off: m pi/2 + sign atan(N / D).
  for (int k = 0; k < 20000; ++k) {
    const double D = 1.0 + std::uniform_real_distribution<double>(0.0, 1.0)(g);
    const double Nn =
        std::fmin(D, D * std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(g),
                                    -static_cast<int>(g() % 57)));
    const double th = exact2(Nn, D);
    check(Nn, D, cr::atan2slow(Nn, D, 0, 1.0, th, th * 0x1p-60));    // theta
    check(D, Nn, cr::atan2slow(Nn, D, 1, -1.0, th, th * 0x1p-60));   // pi/2 - theta
    check(D, -Nn, cr::atan2slow(Nn, D, 1, 1.0, th, th * 0x1p-60));   // pi/2 + theta
    check(Nn, -D, cr::atan2slow(Nn, D, 2, -1.0, th, th * 0x1p-60));  // pi - theta
  }
  EXPECT_EQ(wrong, 0);
}

// x^1.5 against MPFR's power: a million random x of every exponent and in [0, 2),
// every x = m^2 whose m^3 lies exactly halfway between two doubles (m odd, m^3 of
// 54 bits: ties to even), exact squares, subnormals, the ends of the range, the
// orbit's 1 - e^2, and the values outside the domain.
TEST(Crmath, PowThreeHalves) {
  const auto exact32 = [](double x) {
    Big b, y(64);
    mpfr_set_d(b.v, x, MPFR_RNDN);
    mpfr_set_d(y.v, 1.5, MPFR_RNDN);
    mpfr_pow(b.v, b.v, y.v, MPFR_RNDN);
    return mpfr_get_d(b.v, MPFR_RNDN);
  };
  const std::size_t N = count();
  std::mt19937_64 g = stream(15);
  std::vector<double> xs(N);
  for (std::size_t k = 0; k < N; ++k)
    xs[k] = k % 3 == 0 ? std::uniform_real_distribution<double>(0.0, 2.0)(g)
                       : std::bit_cast<double>(g() & 0x7fefffffffffffffu);
  for (u64 m = 208065; m < 262144; m += 2) xs.push_back(static_cast<double>(m * m));
  xs.insert(xs.end(), {0.0, 1.0, 4.0, 0x1p-1074, 0x1p-1073, 0x1.8p-1050, 0x1p-716, 0x1p682,
                       0x1.fffffffffffffp1023, 1.0 - 0.016724 * 0.016724, INFINITY, -1.0, NAN});
  int wrong = 0;
  for (const double x : xs) {
    const double want = exact32(x), got = cr::powthreehalves(x);
    if (std::bit_cast<u64>(want) != std::bit_cast<u64>(got) &&
        !(std::isnan(want) && std::isnan(got)) && ++wrong <= 5)
      ADD_FAILURE() << hex(x) << "^1.5 = " << hex(got) << ", not " << hex(want);
  }
  EXPECT_EQ(wrong, 0);
}

#else

TEST(Crmath, SkippedWithoutMpfr) {
  GTEST_SKIP() << "MPFR not found: the correctly rounded functions are not checked";
}

#endif

}  // namespace
