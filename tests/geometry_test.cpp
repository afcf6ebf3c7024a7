// Astronomy and grid geometry: Sun position against reference values, Gaussian
// nodes and weights against an independent long-double computation, the tables.
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "driver/flux.h"
#include "include/eccent.h"
#include "testutil.h"

namespace {

// Gauss-Legendre nodes and weights of degree n in long double: Newton's method on
// the three-term recurrence, from the classical first guesses.
void legendre(int n, std::vector<long double>& x, std::vector<long double>& w) {
  x.clear();
  w.clear();
  const long double pi = 3.141592653589793238462643383279502884L;
  // P(n, z) and its derivative by the recurrence.
  auto pn = [n](long double z, long double& dp) {
    long double p0 = 1, p1 = z;
    for (int k = 2; k <= n; ++k) {
      const long double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
      p0 = p1;
      p1 = p2;
    }
    dp = n * (z * p1 - p0) / (z * z - 1);
    return p1;
  };
  for (int i = 1; i <= n / 2; ++i) {
    long double z = std::cos(pi * (i - 0.25L) / (n + 0.5L));
    long double dp = 0;
    for (int it = 0; it < 100; ++it) {
      const long double dz = pn(z, dp) / dp;
      z -= dz;
      if (std::fabs(dz) < 1e-19L) break;
    }
    pn(z, dp);
    x.push_back(z);
    w.push_back(2 / ((1 - z * z) * dp * dp));
  }
}

struct Tables {
  std::vector<double> F, WT, SIA, RAD, WOCS;
  explicit Tables(std::size_t n) : F(n), WT(n), SIA(n), RAD(n), WOCS(n) {}
};

}  // namespace

TEST(Sdet2, ReferenceDays) {
  struct Case {
    double day;
    word month;
    double sinsd, cossd, rrsq;
  } cases[] = {
      {1.0, 1, -0.392266, 0.919852, 1.034132},    {31.0, 1, -0.303887, 0.952708, 1.030137},
      {31.995, 2, -0.299309, 0.954156, 1.029850}, {59.0, 2, -0.145749, 0.989322, 1.018988},
      {60.0, 3, -0.139235, 0.990259, 1.018491},   {80.5, 3, 0.000000, 1.000000, 1.007412},
      {172.0, 6, 0.397800, 0.917472, 0.968109},   {355.0, 12, -0.397734, 0.917501, 1.033206},
      {365.0, 12, -0.393390, 0.919372, 1.034101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    double cosd = 0, sind = 0;
    word month = 0;
    sdet2(cosd, sind, month, c.day);
    EXPECT_EQ(month, c.month);
    EXPECT_NEAR(sind, c.sinsd, 1.0e-6);
    EXPECT_NEAR(cosd, c.cossd, 1.0e-6);
    EXPECT_NEAR(eccent.RRSQ, c.rrsq, 1.0e-6);
  }
}

TEST(Sdet2, MonthsAndWrapOfTheYear) {
  struct Case {
    double day;
    word month;
  } cases[] = {{0.0, 12},  {366.0, 1}, {31.98, 1},  {31.995, 2},
               {-1.0, 12}, {-5.0, 1},  {334.0, 11}, {334.995, 12}};
  for (const auto& c : cases) {
    double cosd, sind;
    word month = 0;
    sdet2(cosd, sind, month, c.day);
    EXPECT_EQ(month, c.month) << c.day;
  }
  double c0, s0, c365, s365, c1, s1, c366, s366;
  word m;
  sdet2(c0, s0, m, 0.0);
  const double r0 = eccent.RRSQ;
  sdet2(c365, s365, m, 365.0);
  EXPECT_NEAR(eccent.RRSQ, r0, 1e-12);
  EXPECT_NEAR(s0, s365, 1e-12);
  sdet2(c1, s1, m, 1.0);
  sdet2(c366, s366, m, 366.0);
  EXPECT_NEAR(s1, s366, 1e-12);
}

TEST(Sdet2, YearlyMeanOfTheDistanceFactorAndBounds) {
  double sum = 0.0;
  for (int d = 1; d <= 365; ++d) {
    double cosd, sind;
    word m;
    sdet2(cosd, sind, m, double(d));
    sum += eccent.RRSQ;
    EXPECT_GE(cosd, 0.0);
    EXPECT_LE(std::fabs(sind), 0.397885);
    EXPECT_GT(eccent.RRSQ, 0.96723);
    EXPECT_LT(eccent.RRSQ, 1.03417);
  }
  EXPECT_NEAR(sum / 365.0, 1.0, 1.0e-10);
}

TEST(Angles, CircularOrbitTakesTheShortPath) {
  constexpr double PI = 3.1415926535898;
  double tanom = 0, tlam = 0;
  angles(tanom, tlam, 365.0, 80.5, 0.0, 1.0, 172.0);
  EXPECT_BITEQ(tlam, (172.0 - 80.5) * ((PI + PI) / 365.0));
  EXPECT_BITEQ(tanom, tlam + ((PI + PI) - 1.0));
  angles(tanom, tlam, 365.0, 80.5, 0.016724, 282.04 * (PI / 180.0), 80.5);
  EXPECT_LT(std::fabs(tlam), 2.0e-7);  // the equinox
}

TEST(Ordleg, Examples) {
  double sx = 0;
  ordleg(sx, 0.5, 1);
  EXPECT_NEAR(sx, 0.6123724356957945, 4e-16);
  ordleg(sx, 0.5, 2);
  EXPECT_NEAR(sx, -0.19764235376052403, 4e-16);
}

TEST(Gaussg, SmallRules) {
  Tables t(2);
  gaussg(1, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  EXPECT_NEAR(t.F[0], 0.5773502691896257, 2e-16);
  EXPECT_NEAR(t.WT[0], 1.0, 4.5e-16);
  EXPECT_NEAR(t.RAD[0], 0.9553166181245093, 4e-16);
  gaussg(2, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  EXPECT_NEAR(t.F[0], 0.8611363115940526, 2e-16);
  EXPECT_NEAR(t.F[1], 0.3399810435848562, 2e-16);
  EXPECT_NEAR(t.WT[0], 0.3478548451374535, 2e-16);
  EXPECT_NEAR(t.WT[1], 0.6521451548625461, 2e-16);
  Tables u(3);
  u.F[2] = 7.0;
  gaussg(2, u.F, u.WT, u.SIA, u.RAD, u.WOCS);
  EXPECT_EQ(u.F[2], 7.0);  // nothing beyond NZERO
  gaussg(-1, u.F, u.WT, u.SIA, u.RAD, u.WOCS);
  EXPECT_EQ(u.F[0], t.F[0]);  // a negative NZERO changes nothing
}

// Every grid up to 96 rows against the independent computation. Nodes agree within
// 1.0E-15. The weight formula 2(1 - x^2) / (N^2 P(N-1, x)^2) is not stationary at
// a root, so the rounding of a node near a pole moves its weight by up to about
// 1.2E-14 here (NZERO 43 and 45); elsewhere the weights agree within 1.0E-14.
TEST(Gaussg, AgreesWithLongDoubleNewtonUpTo48) {
  long double worstx = 0, worstw = 0;
  for (word nz = 1; nz <= 48; ++nz) {
    SCOPED_TRACE(nz);
    Tables t(static_cast<std::size_t>(nz));
    gaussg(nz, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
    std::vector<long double> x, w;
    legendre(static_cast<int>(2 * nz), x, w);
    double sum = 0.0;
    for (std::size_t i = 0; i < t.F.size(); ++i) {
      const long double ex = std::fabs(static_cast<long double>(t.F[i]) - x[i]);
      const long double ew = std::fabs(static_cast<long double>(t.WT[i]) - w[i]);
      worstx = std::max(worstx, ex);
      worstw = std::max(worstw, ew);
      EXPECT_LE(ex, 1.0e-15L) << i;
      EXPECT_LE(ew, i == 0 ? 1.5e-14L : 1.0e-14L) << i;
      EXPECT_GT(t.F[i], 0.0);
      EXPECT_LT(t.F[i], 1.0);
      if (i > 0) {
        EXPECT_LT(t.F[i], t.F[i - 1]);
      }
      EXPECT_NEAR(t.WOCS[i] * t.SIA[i] * t.SIA[i], t.WT[i], 4 * 2.3e-16 * t.WT[i]);
      sum += t.WT[i];
    }
    EXPECT_NEAR(sum, 1.0, nz == 48 ? 1.0e-14 : 2.0e-14);
  }
  std::printf("largest node error %.3Lg, largest weight error %.3Lg\n", worstx, worstw);
  Tables t(48);
  gaussg(48, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  EXPECT_NEAR(t.F[0], 0.9996895038832307, 2e-16);
  EXPECT_NEAR(t.F[47], 0.01627674484960339, 2e-16);
}

TEST(Trigl, MirrorsSouthToNorth) {
  const double PIH = 3.14159265 * 0.5;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(PIH), std::bit_cast<std::uint64_t>(1.570796325));
  for (word h : {1, 2, 5, 48}) {
    SCOPED_TRACE(h);
    const auto n = static_cast<std::size_t>(2 * h);
    Tables t(n);
    gaussg(h, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
    const Tables g = t;
    trigl(h, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t k = n - 1 - j;
      EXPECT_EQ(t.F[j], -t.F[k]);
      EXPECT_EQ(t.RAD[j], -t.RAD[k]);
      EXPECT_EQ(t.SIA[j], t.SIA[k]);
      EXPECT_EQ(t.WT[j], t.WT[k]);
      EXPECT_EQ(t.WOCS[j], t.WOCS[k]);
      if (j > 0) {
        EXPECT_LT(t.F[j - 1], t.F[j]);
        EXPECT_LT(t.RAD[j - 1], t.RAD[j]);
      }
    }
    // Northern row nearest the pole at the top, latitude PIH minus its colatitude.
    EXPECT_EQ(t.F[n - 1], g.F[0]);
    EXPECT_BITEQ(t.RAD[n - 1], PIH - g.RAD[0]);
  }
  Tables t(2);
  gaussg(1, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  trigl(1, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  EXPECT_NEAR(t.F[0], -0.5773502691896257, 2e-16);
  EXPECT_NEAR(t.RAD[1], 0.6154797, 1e-7);
  const Tables before = t;
  trigl(0, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  EXPECT_EQ(t.F, before.F);
}

// Bit pins: the exact binary64 value of every constant whose value is part of the
// output, and of the results the whole run is built on. A change of a literal, of
// a grouping or of the order of an operation changes one of these patterns.
TEST(BitPins, ConstantsOfTheResult) {
  struct Case {
    const char* name;
    double value;
    std::uint64_t bits;
  } cases[] = {
      {"gauss::PI", gauss::PI, 0x400921FB54442D28},    // 3.1415926535898
      {"orbit::PI", orbit::PI, 0x400921FB54442D28},    // 3.1415926535898
      {"gauss::PIT", gauss::PIT, 0x400921FB53C8D4F1},  // 3.14159265
      {"flux::PI", flux::PI, 0x400921FB54524550},      // 3.141592654
      {"gauss::XLIM", gauss::XLIM, 0x3D3C25C268497682},
      {"gauss::SQR2", gauss::SQR2, 0x3FF6A09E667F3BCD},
      {"orbit::OBQ", orbit::OBQ, 0x4037722D0E560419},
      {"orbit::OMEGA", orbit::OMEGA, 0x4071A0A3D70A3D71},
      {"orbit::DAYPYR", orbit::DAYPYR, 0x4076D00000000000},
      {"orbit::EQNX", orbit::EQNX, 0x4054200000000000},
      {"orbit::ECC", orbit::ECC, 0x3F912018A43BB40B},
      {"flux::COSZMIN", flux::COSZMIN, 0x3F50624DD2F1A9FC},
      {"flux::SOLARC0", flux::SOLARC0, 0x4095680000000000},
      // The driver's radians of hour angle per hour, (PI + PI) / 24.0.
      {"RADTIM", (flux::PI + flux::PI) / 24.0, 0x3FD0C1523836D8E0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BITS(c.value, c.bits);
  }
}

// x^n by squaring from the lowest bit up: x^7 = (x * x^2) * x^4, one unit in the
// last place below the left-to-right product x * x * ... * x.
TEST(BitPins, IntegerPowerBySquaring) {
  EXPECT_BITS(ipow(1.1, 7), 0x3FFF2DF1FB5A7ED7);
  EXPECT_BITS(1.1 * 1.1 * 1.1 * 1.1 * 1.1 * 1.1 * 1.1, 0x3FFF2DF1FB5A7ED8);
  EXPECT_BITS(ipow(orbit::ECC, 5), 0x3E1679E0A47E2F35);
  EXPECT_BITS(ipow(3.0, 0), 0x3FF0000000000000);
  EXPECT_BITS(ipow(3.0, 2), 0x4022000000000000);
}

// These values come through the platform's sin, cos, asin and pow (the distance
// factor and the declination) and sin, cos and acos (the Gaussian nodes and
// weights): they hold for this machine's C library. On another platform they may
// differ in the last bits; the tolerance tests above say how far is acceptable.
TEST(BitPins, SunPositionAtFourDays) {
  struct Case {
    double day;
    std::uint64_t rrsq, sind;
  } cases[] = {
      {1.0, 0x3FF08BCDAF09C59D, 0xBFD91AE13C83E095},
      {80.5, 0x3FF01E5BE4615C97, 0x3E67844686961BE9},
      {172.0, 0x3FEEFAC0B822CE56, 0x3FD9758F8C62FEBD},
      {355.0, 0x3FF08802B0346CAE, 0xBFD9747A35619ADD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    double cosd = 0, sind = 0;
    word month = 0;
    sdet2(cosd, sind, month, c.day);
    EXPECT_BITS(eccent.RRSQ, c.rrsq);
    EXPECT_BITS(sind, c.sind);
  }
}

TEST(BitPins, GaussianNodesAndWeightsOfTheLargestGrid) {
  Tables t(48);
  gaussg(48, t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  EXPECT_BITS(t.F[0], 0x3FEFFD74D7AAA774);  // nearest the pole
  EXPECT_BITS(t.WT[0], 0x3F4A1BF9EE7FFD02);
  EXPECT_BITS(t.F[47], 0x3F90AAD9DB41ED9E);  // nearest the equator
  EXPECT_BITS(t.WT[47], 0x3FA0AA79616B36BB);
}

// The global latitude tables of a 32-row grid as the driver has them after gaussg
// and trigl: SINL, COSL, W, RAD and WOCS. Rows 1 to 16 (south to the equator) are
// pinned; row 33 - J holds the pattern of row J with the sign bit of SINL and RAD
// flipped. The output of a run is only as exact as its packing: these rows see a
// change of the last bit of any table that a packed record swallows.
TEST(BitPins, LatitudeTablesOfA32RowGrid) {
  constexpr std::size_t ILATH = 16;
  constexpr std::uint64_t SIGN = std::uint64_t{1} << 63;
  Tables t(2 * ILATH);
  gaussg(static_cast<word>(ILATH), t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  trigl(static_cast<word>(ILATH), t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  struct Case {
    const char* name;
    const std::vector<double>& table;
    std::uint64_t mirror;  // the bits that differ between rows J and 33 - J
    std::uint64_t rows[ILATH];
  } cases[] = {
      {"SINL",
       t.F,
       SIGN,
       {0xBFEFE995E70409B6, 0xBFEF8A212714BCDC, 0xBFEEDF5518053BAA, 0xBFEDEAC0259F7F42,
        0xBFECAEA9B4574CB9, 0xBFEB2E04FD686A13, 0xBFE96C69481C4BC6, 0xBFE76E0931D693BA,
        0xBFE537A89C487F8A, 0xBFE2CE9146962CA5, 0xBFE038862866B29C, 0xBFDAF76B57C6F8F1,
        0xBFD53D55CE57BDF8, 0xBFCEA0F7E19C0949, 0xBFC27E0EA717F239, 0xBFA8BBC8488CC497}},
      {"COSL",
       t.SIA,
       0,
       {0x3FB2ECB28E1B54FA, 0x3FC5A2A8D1292E09, 0x3FD0D702773295B1, 0x3FD6B69A82FF9E3F,
        0x3FDC60C137BD2840, 0x3FE0E3C06F55B060, 0x3FE36EE1B06A2A4C, 0x3FE5CBA4E8C85F68,
        0x3FE7F45E7108D59E, 0x3FE9E3E17C5A9C0F, 0x3FEB958B579E13AA, 0x3FED054DEFC9BA72,
        0x3FEE2FB9377AABFE, 0x3FEF120333E73813, 0x3FEFAA0E8EA0D481, 0x3FEFF66F94ECBBBB}},
      {"W",
       t.WT,
       0,
       {0x3F7CBF8BC743C9EC, 0x3F90AA3C248694C7, 0x3F9A0060A85320FA, 0x3FA18C5800A35608,
        0x3FA5EE963A3354CE, 0x3FAA1C6AE961FBDF, 0x3FAE0BD76C9248E3, 0x3FB0D9B9A62CAC0E,
        0x3FB2854103B35DDF, 0x3FB40483E126FCF5, 0x3FB553EE25EBEC03, 0x3FB6705E18E13ED1,
        0x3FB7572BDB3F6E03, 0x3FB8062FC0F6FEF9, 0x3FB87BC776F8C6F0, 0x3FB8B6D9EAEC77A2}},
      {"RAD",
       t.RAD,
       SIGN,
       {0xBFF7F2E96489D1CD, 0xBFF66A4F3E8F20D8, 0xBFF4DF63944850B5, 0xBFF353F1D974418E,
        0xBFF1C84D4EEB9FCE, 0xBFF03C903A247EAF, 0xBFED618AF7DF980E, 0xBFEA49E4CB0B0A1E,
        0xBFE73233C0C9CBF1, 0xBFE41A7B518CF551, 0xBFE102BDB35C09CA, 0xBFDBD5F8C7CAC348,
        0xBFD5A670E4747968, 0xBFCEEDCAA3E39B78, 0xBFC28EAEA00B2018, 0xBFA8BE3F549F1180}},
      {"WOCS",
       t.WOCS,
       0,
       {0x3FF48CA0C5DD220A, 0x3FE23A6FAC352167, 0x3FD778F7B0C7649F, 0x3FD16A6FEC130B2F,
        0x3FCBE34D6586832E, 0x3FC76EC44DE16F4A, 0x3FC45E2A1977819F, 0x3FC22951B3052569,
        0x3FC0867331614F14, 0x3FBE9495D8C86FDA, 0x3FBCB3F9533F2982, 0x3FBB4858CA6C1A96,
        0x3FBA3AB51F086D58, 0x3FB97BB9904829A7, 0x3FB90163D174C643, 0x3FB8C5A67AB58599}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t j = 0; j < ILATH; ++j) {
      EXPECT_BITS(c.table[j], c.rows[j]) << "row " << j + 1;
      EXPECT_BITS(c.table[2 * ILATH - 1 - j], c.rows[j] ^ c.mirror) << "row " << 2 * ILATH - j;
    }
  }
}
