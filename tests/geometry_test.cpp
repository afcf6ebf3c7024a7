// Astronomy and grid geometry: Sun position against reference values, Gaussian
// nodes and weights against an independent long-double computation, the tables.
#include "core/gauss.h"
#include "core/sun.h"
#include "driver/sdet2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/flux.h"
#include "driver/eccent.h"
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

// The global latitude tables of a 48-row grid as the driver has them after gaussg
// and trigl: SINL, COSL, W, RAD and WOCS. Rows 1 to 24 (south to the equator) are
// pinned; row 49 - J holds the pattern of row J with the sign bit of SINL and RAD
// flipped. The output of a run is only as exact as its packing: these rows see a
// change of the last bit of any table that a packed record swallows. The row count
// is not a power of two, so that a product with the degree regrouped rounds otherwise.
TEST(BitPins, LatitudeTablesOfA48RowGrid) {
  constexpr std::size_t ILATH = 24;
  constexpr std::uint64_t SIGN = std::uint64_t{1} << 63;
  Tables t(2 * ILATH);
  gaussg(static_cast<word>(ILATH), t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  trigl(static_cast<word>(ILATH), t.F, t.WT, t.SIA, t.RAD, t.WOCS);
  const std::uint64_t sinl[ILATH] = {
      0xBFEFF5EE9D8AF2E2, 0xBFEFCAFFC9AF24A4, 0xBFEF7DF2D6C8EED7, 0xBFEF0F161978472F,
      0xBFEE7EE011520DFB, 0xBFEDCDEB7610754B, 0xBFECFCF63E4A4E84, 0xBFEC0CE0C3F55453,
      0xBFEAFEACCF5EEB9E, 0xBFE9D37C81006D1D, 0xBFE88C91196F8E2D, 0xBFE72B49A0302D99,
      0xBFE5B1216AAC49A1, 0xBFE41FAE84D5A002, 0xBFE2789FFD1F24A1, 0xBFE0BDBC159F3713,
      0xBFDDE1BCB894046D, 0xBFDA27EB589DEA3C, 0xBFD65204357A638B, 0xBFD26425A1527D3F,
      0xBFCCC50F5488FBF8, 0xBFC4A2EF25599832, 0xBFB8D54CCAA9B7B2, 0xBFA094223EA6196D};
  const std::uint64_t cosl[ILATH] = {
      0x3FA9604CEE98CC6F, 0x3FBD12D2B581A626, 0x3FC6B7A1F467A814, 0x3FCED04F81EE223E,
      0x3FD3647FBF3113D5, 0x3FD74C4A3269D57A, 0x3FDB1B37F57687CD, 0x3FDECD23A69C823F,
      0x3FE12F06CB583B91, 0x3FE2E50E60BEBE78, 0x3FE486D0B9CEDCAE, 0x3FE6128C422FB876,
      0x3FE786975BA945C5, 0x3FE8E1620ACF9BC2, 0x3FEA21779395CF33, 0x3FEB457FFF027ADA,
      0x3FEC4C4185BDE877, 0x3FED34A1DC7EC8F9, 0x3FEDFDA760198349, 0x3FEEA67A1F6FB5DF,
      0x3FEF2E64C1D39D7C, 0x3FEF94D548B6747C, 0x3FEFD95DABB226B8, 0x3FEFFBB44E327888};
  const std::uint64_t w[ILATH] = {
      0x3F69D50BC55D66D2, 0x3F7E037F45D9BAF4, 0x3F8781605954A6AF, 0x3F8FE80C5C315B5C,
      0x3F9416423E8CB962, 0x3F9822EEFBC97525, 0x3F9C15B1E8F699D9, 0x3F9FEA4D40FED2ED,
      0x3FA1CE51F31F7022, 0x3FA3945ED05D7D6D, 0x3FA54565A91A8418, 0x3FA6DF9583AF7189,
      0x3FA86135EDF0AA4B, 0x3FA9C8A8D58618B9, 0x3FAB146C443C7E1A, 0x3FAC431BFE4B325E,
      0x3FAD537300BFD4D0, 0x3FAE444CDE6CFFCC, 0x3FAF14A6F9E10A9F, 0x3FAFC3A19B11A2D3,
      0x3FB028406FC86D0E, 0x3FB05D56C2248C43, 0x3FB080DAC3F37265, 0x3FB092A652A0FBB3};
  const std::uint64_t rad[ILATH] = {
      0xBFF856E39F4D08B9, 0xBFF74FCCABDB19AD, 0xBFF64727FAE9A0B8, 0xBFF53E296D6192E2,
      0xBFF43508CB18E700, 0xBFF32BD7AC75C2E2, 0xBFF2229D58F0D4AB, 0xBFF1195D5DBB3A09,
      0xBFF01019AB07FF23, 0xBFEE0DA6CD511226, 0xBFEBFB16938FF4B5, 0xBFE9E8839E057439,
      0xBFE7D5EE95C6C4DD, 0xBFE5C357F3744AB7, 0xBFE3B0C00FB06E71, 0xBFE19E272D57F94E,
      0xBFDF171B002E2A54, 0xBFDAF1E6619495B8, 0xBFD6CCB0C0FD54E4, 0xBFD2A77A551E58C8,
      0xBFCD048698B4B110, 0xBFC4BA179E16C050, 0xBFB8DF5005224320, 0xBFA094E022A03240};
  const std::uint64_t wocs[ILATH] = {
      0x3FF489FBC78DE2DE, 0x3FE22E135B83B04F, 0x3FD751D89BC6C57F, 0x3FD13489458D5AED,
      0x3FCB58E2A26DA4E6, 0x3FC6C45AABD43334, 0x3FC39204699A1CBF, 0x3FC1394BC60A6D1F,
      0x3FBEDFE6EB2C1515, 0x3FBC146041379168, 0x3FB9D90D3F4AC484, 0x3FB809BCE335B021,
      0x3FB68DAB8448B675, 0x3FB5535E9D750090, 0x3FB44E2FDDE69765, 0x3FB374C81DC2F579,
      0x3FB2C026289B9E35, 0x3FB22AFA632DE343, 0x3FB1B137CA26A1FE, 0x3FB14FC792A29FAE,
      0x3FB10453F7DCFD0F, 0x3FB0CD2307B070A2, 0x3FB0A8FCDA919A31, 0x3FB0971A495264FE};
  struct Case {
    const char* name;
    const std::vector<double>& table;
    std::uint64_t mirror;  // the bits that differ between rows J and 49 - J
    const std::uint64_t* rows;
  } cases[] = {{"SINL", t.F, SIGN, sinl},
               {"COSL", t.SIA, 0, cosl},
               {"W", t.WT, 0, w},
               {"RAD", t.RAD, SIGN, rad},
               {"WOCS", t.WOCS, 0, wocs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t j = 0; j < ILATH; ++j) {
      EXPECT_BITS(c.table[j], c.rows[j]) << "row " << j + 1;
      EXPECT_BITS(c.table[2 * ILATH - 1 - j], c.rows[j] ^ c.mirror) << "row " << 2 * ILATH - j;
    }
  }
}
