// Field packing: code fields in words, quantisation, binary64 words and the record
// payload at every density.
#include "packing/packing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "records/machtyp.h"
#include "records/records.h"
#include "testutil.h"

namespace {

// Counts the allocations of the process, to show that packing makes none.
std::size_t NEWS = 0;

// Builds the eight label words recpk2 expects at the front of its buffer. The density sits in the
// last of them, so the tests read it back as buf[7] and find the data from buf[8] on.
std::vector<word> label(const char* kind, word n1, word n2, word npack) {
  return {nc4to8(kind), 1, nc4to8("F"), 1, n1, n2, 0, npack};
}

std::string warning(std::string_view line) {
  return "\n" + std::string(line) + "\n\n";
}

const std::string MAXWARN = warning(
    "0 RECPK2 - WARNING: A MAXIMUM PACKING DENSITY OF 4 IS ENFORCED ON ALL WRITTEN RECORDS.");
const std::string ADVISORY =
    "\n0 RECPK2 - ADVISORY: A PACKING DENSITY OF 3 IS DETECTED. RECOMMEND THE USE OF A\n"
    "                     PACKING DENSITY OF 2 INSTEAD; (BETTER ACCURACY FOR THE SAME\n"
    "                     DATA STORAGE SPACE).\n\n";

class Packing : public ::testing::Test {
 protected:
  // The bit-field routines refuse to run while MACHINE is 0 (see BitFieldErrorsAbort), and the
  // first nc4to8 call is what sets it, so a test that began with pavorm or sbytesb would abort
  // without this.
  void SetUp() override { nc4to8("    "); }  // fills machtyp
};

// One suite per routine, each on the same fixture.
using Bitchk = Packing;
using Ieeepk = Packing;
using Pavorm = Packing;
using Recpk2 = Packing;
using Sbytesb = Packing;

}  // namespace

// Replaces the global allocator for the whole test program. The standard operator new[] forwards
// here as well, so vector and string storage is counted too.
void* operator new(std::size_t n) {
  ++NEWS;
  // malloc(0) may return null without having failed, so a request for 0 bytes asks for 1 and null
  // then means that memory ran out.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory comes from malloc above, so both forms of delete have to hand it to free; replacing new
// alone would leave the pairing to the library.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

// Codes are placed from the high end of a word, each 32-bit half holding as many whole fields as
// fit, pushed to the low end of that half. At 21 bits one code fits per half, so codes 1, 2, 3
// take two words although 63 bits would fit in one. At 32 bits a code keeps 31 bits: 2^31 + 5 is
// stored as 5.
TEST_F(Sbytesb, CodeWordsLayout) {
  struct Case {
    word nbits;
    std::vector<word> codes;
    std::vector<std::uint64_t> words;
  } cases[] = {
      {16, {1, 2, 3, 4, 5}, {0x0001000200030004, 0x0005000000000000}},
      {21, {1, 2, 3}, {0x0000000100000002, 0x0000000300000000}},
      {32, {(word{1} << 31) + 5, 7}, {0x0000000500000007}},
      {10, {1, 2, 3, 4, 5, 6, 7}, {0x0010020030004005ull | (0ull), 0x0070000000000000}},
      {8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x0102030405060708, 0x0900000000000000}},
  };
  // NBITS 10: fields 61-52, 51-42, 41-32 and 29-20, 19-10, 9-0.
  cases[3].words[0] =
      (1ull << 52) | (2ull << 42) | (3ull << 32) | (4ull << 20) | (5ull << 10) | 6ull;
  // Six 10-bit codes fill a word, so the seventh opens the next one in its top field, bits 61-52,
  // and the fields below it are zero.
  cases[3].words[1] = 7ull << 52;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nbits);
    // The words start with all bits set. The zeros expected in unused fields therefore prove that
    // sbytesb stores complete words and does not merge codes into old contents; the extra word at
    // the end is a sentinel.
    std::vector<word> w(c.words.size() + 1, -1);
    sbytesb(w, c.codes, c.nbits, static_cast<word>(c.codes.size()));
    for (std::size_t k = 0; k < c.words.size(); ++k)
      EXPECT_EQ(static_cast<std::uint64_t>(w[k]), c.words[k]) << k;
    EXPECT_EQ(w.back(), -1);  // nothing beyond the last code word
    std::vector<word> back(c.codes.size() + 1, -9);
    gbytesb(w, back, c.nbits, static_cast<word>(c.codes.size()));
    // The mask stops at 31 bits because the top bit of a 32-bit code is dropped on packing, so
    // 2^31 + 5 has to come back as 5.
    for (std::size_t k = 0; k < c.codes.size(); ++k)
      EXPECT_EQ(back[k], c.codes[k] & ((word{1} << std::min<word>(c.nbits, 31)) - 1));
    EXPECT_EQ(back.back(), -9);  // nothing beyond code IDIM
  }
}

TEST_F(Sbytesb, NoCodesTouchNoWords) {
  std::vector<word> w(2, -1), j(2, 5);
  sbytesb(w, j, 16, 0);
  EXPECT_EQ(w, std::vector<word>(2, -1));
  gbytesb(w, j, 16, 0);
  EXPECT_EQ(j, std::vector<word>(2, 5));
}

// Covers each legal width with counts from none to 70, so that the last word is tried full and
// partly filled. Codes are masked to what the width can hold, 31 bits at width 32, since anything
// above that would be lost and break the comparison.
TEST_F(Sbytesb, EveryWidthAndCountRoundTrips) {
  for (word nbits = 1; nbits <= 32; ++nbits) {
    for (word n = 0; n <= 70; ++n) {
      std::vector<word> codes(static_cast<std::size_t>(n));
      for (word k = 0; k < n; ++k)
        codes[k] = (k * 2654435761) & ((word{1} << std::min<word>(nbits, 31)) - 1);
      // A word holds at least two codes at any width up to 32, so 70 codes need at most 35 words
      // and 72 leave ample room.
      std::vector<word> w(72, 0), back(codes.size());
      sbytesb(w, codes, nbits, n);
      gbytesb(w, back, nbits, n);
      ASSERT_EQ(back, codes) << "NBITS " << nbits << " IDIM " << n;
    }
  }
}

TEST_F(Bitchk, BitFieldErrorsAbort) {
  std::vector<word> w(4), j(4, 1);
  EXPECT_RUN_ENDS(sbytesb(w, j, 33, 4), ABORT_STATUS, "ABORT",
                  "0*** ERROR *** SBYTESB: NBITS > 32 IS ILLEGAL.\n");
  EXPECT_RUN_ENDS(gbytesb(w, j, 33, 4), ABORT_STATUS, "ABORT",
                  "0*** ERROR *** GBYTESB: NBITS > 32 IS ILLEGAL.\n");
  EXPECT_RUN_ENDS(sbytesb(w, j, 0, 4), ABORT_STATUS, "ABORT",
                  "0*** ERROR *** SBYTESB: NBITS < 1 IS ILLEGAL.\n");
  // Width 16 is legal, so the machine type is the one thing left to complain about. MACHINE is
  // cleared inside the block that aborts, right before the call that checks it.
  EXPECT_RUN_ENDS(
      {
        machtyp.MACHINE = 0;
        gbytesb(w, j, 16, 4);
      },
      ABORT_STATUS, "ABORT", "0*** ERROR *** GBYTESB: ILLEGAL MACHINE TYPE.\n");
}

// LARGEST is 2^NBITS - 1, but 2^31 - 1 at width 32. With 16 bits and the range 0 to 2, the value
// 1.0 gives 1 * 32767.5 + 0.5 = 32768. A range as small as 5.0e-39 counts as constant: the codes
// are 0 and the end nearer zero, or the minimum on a tie, stands for both limits. With no values
// the limits keep their start values 1.0e38 and -1.0e38.
TEST_F(Pavorm, Quantisation) {
  struct Case {
    std::vector<double> x;
    word nbits;
    double xmin, xmax;
    std::vector<word> codes;
    std::vector<double> back;
  } cases[] = {
      {{0.0, 1.0, 2.0}, 16, 0.0, 2.0, {0, 32768, 65535}, {0.0, 32768 * (2.0 / 65535.0), 2.0}},
      {{7.5, 7.5, 7.5}, 16, 7.5, 7.5, {0, 0, 0}, {7.5, 7.5, 7.5}},
      {{-3.0e-39, 2.0e-39}, 16, 2.0e-39, 2.0e-39, {0, 0}, {2.0e-39, 2.0e-39}},
      {{-1.0e-39, 1.0e-39}, 16, -1.0e-39, -1.0e-39, {0, 0}, {-1.0e-39, -1.0e-39}},
      {{1.0e-40, 9.0e-39}, 16, 1.0e-40, 1.0e-40, {0, 0}, {1.0e-40, 1.0e-40}},
      {{-5.0, -4.0e-39}, 32, -5.0, -4.0e-39, {0, 2147483647}, {-5.0, -4.0e-39}},
      // The start value 1.0E38 takes part in the search for the minimum.
      {{2.0e38, 4.0e38},
       32,
       1.0e38,
       4.0e38,
       {715827882, 2147483647},
       {715827882 * (3.0e38 / 2147483647.0) + 1.0e38, 4.0e38}},
      {{}, 16, 1.0e38, -1.0e38, {}, {}},
      // Values on a half step, where the grouping decides the code: the code of x is
      // trunc((x - XMIN) * (LARGEST / RANGE) + 0.5); ((x - XMIN) * LARGEST) / RANGE
      // gives 2 for the first and 3 for the second.
      {{0.0, 0.29166666666666669, 0.35000000000000003},
       2,
       0.0,
       0x1.6666666666667p-2,
       {0, 3, 3},
       {0.0, 0x1.6666666666667p-2, 0x1.6666666666667p-2}},
      {{0.0, 0.42499999999999999, 0.51000000000000001},
       2,
       0.0,
       0x1.051eb851eb852p-1,
       {0, 2, 3},
       {0.0, 0x1.5c28f5c28f5c3p-2, 0x1.051eb851eb852p-1}},
      // A code comes back as c * (RANGE / LARGEST) + XMIN; (c * RANGE) / LARGEST is
      // one unit in the last place above.
      {{0.0, 60231.0 * (0x1.3b0c9cp+3 / 65535.0), 0x1.3b0c9cp+3},
       16,
       0.0,
       0x1.3b0c9cp+3,
       {0, 60231, 65535},
       {0.0, 0x1.218d154059405p+3, 0x1.3b0c9cp+3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x.empty() ? 0.0 : c.x[0]);
    std::vector<double> x = c.x;
    std::vector<word> codes(x.size()), w(4, 0);
    double xmin = 0, xmax = 0;
    // The last argument chooses the direction: 0 packs x into w, -1 unpacks w into the values.
    // Packing also overwrites x with the decoded values, so the caller goes on with exactly the
    // numbers a reader of the words will get.
    pavorm(x, codes, w, static_cast<word>(x.size()), c.nbits, xmin, xmax, 0);
    EXPECT_BITEQ(xmin, c.xmin);
    EXPECT_BITEQ(xmax, c.xmax);
    EXPECT_EQ(codes, c.codes);
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_BITEQ(x[k], c.back[k]);
    // Unpacking the code words gives the same values.
    std::vector<double> y(x.size(), -1.0);
    std::vector<word> codes2(x.size());
    pavorm(y, codes2, w, static_cast<word>(x.size()), c.nbits, xmin, xmax, -1);
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_BITEQ(y[k], c.back[k]);
  }
  std::vector<double> y(3, -1.0);
  // The codes are deliberately not zero. With equal limits they must have no influence, and each
  // value comes back as the minimum, 4.0.
  std::vector<word> codes(3), w = {0x7FFF7FFF7FFF7FFF};
  double xmin = 4.0, xmax = 4.0;
  pavorm(y, codes, w, 3, 16, xmin, xmax, -1);
  EXPECT_EQ(y, std::vector<double>(3, 4.0));
}

// pavorm is stricter than the bit-field routines below it: sbytesb accepts width 1, whereas pavorm
// ends the run for it with code -2, and with code -1 above 32.
TEST_F(Pavorm, QuantisationWidthLimits) {
  std::vector<double> x(2);
  std::vector<word> c(2), w(2);
  double a = 0, b = 0;
  EXPECT_RUN_ENDS(pavorm(x, c, w, 2, 33, a, b, 0), ABORT_STATUS, "ABORT",
                  testutil::termline("PAVORM", -1) + "\n");
  EXPECT_RUN_ENDS(pavorm(x, c, w, 2, 1, a, b, 0), ABORT_STATUS, "ABORT",
                  testutil::termline("PAVORM", -2) + "\n");
}

TEST_F(Ieeepk, Binary64Words) {
  std::vector<word> w(4, 99);
  encodr2(w, -0.0);
  EXPECT_EQ(w[0], 0);
  encodr2(w, 1.0);
  EXPECT_EQ(w[0], 0x3FF0000000000000);
  const std::vector<double> v = {2.5, -0.0, -2.5, std::nan("")};
  // Three of the four values are converted, so the last word must keep its 99. Negative zero loses
  // its sign and becomes the word 0.
  ieeepk(3, v, w);
  EXPECT_EQ(w,
            (std::vector<word>{0x4004000000000000, 0, static_cast<word>(0xC004000000000000), 99}));
  ieeepk(0, v, w);
  EXPECT_EQ(w[0], 0x4004000000000000);
  ieeepk(4, v, w);
  EXPECT_EQ(w[3], std::bit_cast<word>(v[3]));  // NaN bit for bit
}

// A packed payload is XMIN, XMAX, then the code words; SPEC puts its first value, unpacked,
// between the limits and the codes. For SPEC the value 2.0 in the range 0 to 3 gives 2 *
// 2147483647 / 3 + 0.5, truncated to 1431655765. SPEC and FOUR hold 2 * N1 * N2 values, four here,
// while GRID and CHAR hold N1 * N2.
TEST_F(Recpk2, PayloadByDensityAndKind) {
  struct Case {
    const char* what;
    const char* kind;
    word n1, n2, npack;
    word word8;  // label word 8 afterwards
    std::vector<std::uint64_t> payload;
  } cases[] = {
      {"density 0: raw words", "GRID", 2, 1, 0, 0, {0x3FF0000000000000, 0x8000000000000000}},
      {"density -1: binary64, negative zero as 0", "GRID", 2, 1, -1, -1, {0x3FF0000000000000, 0}},
      {"LABL density 1: raw copy", "LABL", 0, 0, 1, 1, {}},
      {"CHAR density 2: raw copy at density 1",
       "CHAR",
       2,
       1,
       2,
       1,
       {0x3FF0000000000000, 0x8000000000000000}},
      {"density -2: written as 2",
       "GRID",
       2,
       1,
       -2,
       2,
       {0, 0x3FF0000000000000, 0x7FFFFFFF00000000}},
      {"SPEC density 2: first value exact, range of the others",
       "SPEC",
       2,
       1,
       2,
       2,
       {0, 0x4008000000000000, 0x3FF0000000000000, 1431655765, 0x7FFFFFFF00000000}},
      {"FOUR: twice the values, none exact",
       "FOUR",
       2,
       1,
       4,
       4,
       {0, 0x4008000000000000, 0x00005555AAAAFFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Negative zero tells the two unpacked paths apart: the raw copy keeps its sign bit, the
    // binary64 path at density -1 stores 0.
    std::vector<double> g = {1.0, -0.0, 2.0, 3.0};
    if (std::string(c.kind) == "LABL") g.assign(10, 1.5);
    if (std::string(c.kind) == "FOUR") g = {0.0, 1.0, 2.0, 3.0};
    auto buf = label(c.kind, c.n1, c.n2, c.npack);
    buf.resize(8 + 12, -1);
    recpk2(buf, 12, g);
    EXPECT_EQ(buf[7], c.word8);
    std::vector<std::uint64_t> payload = c.payload;
    if (std::string(c.kind) == "LABL") payload.assign(10, std::bit_cast<std::uint64_t>(1.5));
    for (std::size_t k = 0; k < payload.size(); ++k)
      EXPECT_EQ(static_cast<std::uint64_t>(buf[8 + k]), payload[k]) << "data word " << k + 1;
  }
}

// A constant field still occupies its full length: both limits are 5.0 and the code words are
// written as zeros. One word less of capacity, or fewer values than the label announces, ends the
// run after printing the label.
TEST_F(Recpk2, ConstantFieldAndCapacity) {
  std::vector<double> g(5, 5.0);
  auto buf = label("GRID", 5, 1, 2);
  buf.resize(8 + 5, -1);
  recpk2(buf, 5, g);  // 2 + ceil(5/2) = 5 words: exactly the capacity
  EXPECT_EQ(std::vector<word>(buf.begin() + 8, buf.end()),
            (std::vector<word>{0x4014000000000000, 0x4014000000000000, 0, 0, 0}));
  EXPECT_EQ(g, std::vector<double>(5, 5.0));
  auto lab = label("GRID", 5, 1, 2);
  lab.resize(8 + 5);
  EXPECT_RUN_ENDS(recpk2(lab, 4, g), ABORT_STATUS, "ABORT",
                  " GRID         1  F            1       5       1       0       2\n" +
                      testutil::termline("RECPK2", -2) + "\n");
  std::vector<double> few(3);
  EXPECT_RUN_ENDS(recpk2(lab, 5, few), ABORT_STATUS, "ABORT",
                  " GRID         1  F            1       5       1       0       2\n" +
                      testutil::termline("RECPK2", -2) + "\n");
}

// Four 16-bit codes fill one word, so the payload is 2 + 2 words and the fifth code, 65535 for the
// maximum, stands in the top field of the last.
TEST_F(Recpk2, Density4CodeWords) {
  std::vector<double> g = {0, 1, 2, 3, 4};
  auto buf = label("GRID", 5, 1, 4);
  buf.resize(8 + 4);
  recpk2(buf, 4, g);
  EXPECT_EQ(static_cast<std::uint64_t>(buf[11]), 0xFFFF000000000000u);  // code 5 alone
}

// Each message appears once however often its density recurs, in the order of first occurrence.
// The sign does not matter: -3 triggers the advisory just as 3 does.
TEST_F(Recpk2, DensityMessagesOncePerRun) {
  auto run = [](std::vector<word> dens) {
    std::vector<double> g(4, 1.0);
    for (word d : dens) {
      auto buf = label("GRID", 4, 1, d);
      buf.resize(8 + 4);
      recpk2(buf, 4, g);
      if (d == 7 || d == -7) {
        EXPECT_EQ(buf[7], 4);  // -7 becomes -4, then 4
      }
    }
  };
  EXPECT_RUN_ENDS(run({7, 9, 3, 3, -7}), 99, "", MAXWARN + ADVISORY);
  EXPECT_RUN_ENDS(run({-3, 7, 3}), 99, "", ADVISORY + MAXWARN);
  EXPECT_RUN_ENDS(run({2, 4, 1, 0}), 99, "", "");
}

TEST_F(Recpk2, PackingAFieldAllocatesNothing) {
  constexpr word N = 18528;
  std::vector<double> g(N);
  for (word k = 0; k < N; ++k) g[k] = std::cos(0.001 * double(k)) * 1361.0;
  std::vector<word> buf = label("GRID", 193, 96, 2);
  buf.resize(8 + N);
  std::vector<double> x(N);
  std::vector<word> codes(N);
  // Taken after the vectors have their final size, so the difference belongs to recpk2 and pavorm
  // alone.
  const std::size_t before = NEWS;
  recpk2(buf, N, g);
  double xmin = std::bit_cast<double>(buf[8]), xmax = std::bit_cast<double>(buf[9]);
  // The codes begin after the eight label words and the two limits, hence the offset 10. Density 2
  // gives 64 / 2 = 32 bits per code.
  pavorm(x, codes, std::span<word>(buf).subspan(10), N, 32, xmin, xmax, -1);
  EXPECT_EQ(NEWS, before);
  // g no longer holds the cosines: recpk2 replaced them with the decoded values, which is why
  // exact equality can be asked for.
  for (word k = 0; k < N; ++k) ASSERT_EQ(std::bit_cast<word>(x[k]), std::bit_cast<word>(g[k]));
}
