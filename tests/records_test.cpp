// Labelled record files: character words, the length rule, the on-disk layout, the
// search and read of record pairs, writing them, broken files and byte orders.
#include "records/records.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "jobctl/jobctl.h"
#include "packing/packing.h"
#include "records/machtyp.h"
#include "testutil.h"

using testutil::hex;
using testutil::le4;
using testutil::le8;
using testutil::slurp;
using testutil::spit;

namespace {

constexpr int U = 21;  // the unit the tests read and write

// The order of the arguments is the order of the label words. Kind and name are character words,
// the rest plain integers, and that difference decides which words change form on disk.
std::vector<word> label(const char* kind, word step, const char* name, word level, word n1, word n2,
                        word spare, word npack) {
  return {nc4to8(kind), step, nc4to8(name), level, n1, n2, spare, npack};
}

// A file of record pairs written by hand: each label stored, then its data words.
std::string pairbytes(const std::vector<word>& lab, const std::vector<word>& data) {
  // A record is its bytes between two 4-byte length markers. The label is 8 words, so it takes 4 +
  // 64 + 4 = 72 bytes: its trailing marker begins at byte 68 and the data record at byte 72,
  // offsets the tests on broken files rely on.
  std::string s = le4(64);
  for (int k = 0; k < 8; ++k) {
    word w = lab[k];
    // Kind and name are stored with their bytes reversed, so GRID followed by four blanks lands on
    // disk as four blanks and DIRG. The integer words are stored as they are.
    if (k == 0 || k == 2) reverse(w, 8);
    s += le8(w);
  }
  // Closes the label record and opens the data record, whose marker counts bytes and so is eight
  // times the number of words.
  s += le4(64) + le4(static_cast<std::int32_t>(8 * data.size()));
  for (word w : data) s += le8(w);
  return s + le4(static_cast<std::int32_t>(8 * data.size()));
}

// chars4 gives back four characters, so a shorter text such as AB has to be filled with blanks
// before the two are compared.
std::string pad4(std::string s) {
  s.resize(4, ' ');
  return s;
}

class Records : public testutil::InDir {};

// One suite per routine or behaviour, each on the same fixture.
using Putfld2 = Records;
using Rdbuf = Records;
using Recget = Records;
using RecordPairs = Records;
using Recput = Records;
using Subrecords = Records;

}  // namespace

// The first character sits in the lowest byte and blanks fill the word up to eight characters:
// GRID becomes 0x2020202044495247, with G (0x47) at the bottom.
TEST(CharacterWords, MemoryAndStoredForms) {
  struct Case {
    const char* text;
    std::uint64_t memory;
  } cases[] = {{"GRID", 0x2020202044495247}, {" FSO", 0x202020204F534620},
               {"LABL", 0x202020204C42414C}, {"    ", 0x2020202020202020},
               {"  -1", 0x20202020312D2020}, {"AB", 0x2020202020204241}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    word w = nc4to8(c.text);
    EXPECT_EQ(static_cast<std::uint64_t>(w), c.memory);
    EXPECT_EQ(chars4(w), pad4(c.text));
    reverse(w, 8);  // the stored form: 4 blanks then the characters reversed, on disk
    EXPECT_EQ(hex(le8(w)).substr(0, 11), "20 20 20 20");
  }
  EXPECT_EQ(machtyp.MACHINE, 1);
  EXPECT_EQ(machtyp.INTSIZE, 1);
}

TEST(CharacterWords, FirstCallFillsTheMachineDescription) {
  // The threadsafe style starts the program afresh for the child. A plain fork would inherit a
  // machine description that an earlier test had already filled, and the check for zero would
  // fail.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool before = machtyp.MACHINE == 0 && machtyp.INTSIZE == 0;
        nc4to8("GRID");
        _exit(before && machtyp.MACHINE == 1 && machtyp.INTSIZE == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Reverse, EightAndFourBytes) {
  word x = 0x0102030405060708;
  reverse(x, 8);
  EXPECT_EQ(x, 0x0807060504030201);
  // With 4 bytes the low half is reversed and the high half is cleared: the AABBCCDD part does not
  // survive in the result.
  word y = static_cast<word>(0xAABBCCDD11223344);
  reverse(y, 4);
  EXPECT_EQ(y, 0x44332211);
  EXPECT_EXIT(reverse(y, 2), ::testing::ExitedWithCode(ABORT_STATUS),
              "REVERSE CALLED WITH INVALID NBYTES");
}

// LEN counts the 8 label words too. Below density 2 it is 8 plus one word per value; from 2 on it
// is 8, the two limits and the code words, so GRID 129 x 64 at density 2 gives 8 + 2 + 4128 =
// 4138. SPEC keeps one value unpacked: 60 values make 8 + 3 + 30 = 41. LABL has 10 values whatever
// its dimensions say. A density of -2 is returned as 2, while 3 stays 3.
TEST(Lblchk, LengthRule) {
  struct Case {
    const char* kind;
    word n1, n2, npack;
    word len, nwds, npk;
  } cases[] = {
      {"GRID", 129, 64, 2, 4138, 8256, 2}, {"GRID", 129, 64, 1, 8264, 8256, 1},
      {"GRID", 129, 64, 0, 8264, 8256, 0}, {"GRID", 129, 64, -2, 4138, 8256, 2},
      {"GRID", 129, 64, 3, 4138, 8256, 3}, {"GRID", 193, 96, 2, 9274, 18528, 2},
      {"LABL", 7, 9, 1, 18, 10, 1},        {"LABL", 0, 0, 2, 15, 10, 2},
      {"FOUR", 10, 3, 1, 68, 60, 1},       {"SPEC", 10, 3, 1, 68, 60, 1},
      {"SPEC", 10, 3, 2, 41, 60, 2},       {"SPEC", 0, 0, 2, 11, 0, 2},
      {"GRID", 0, 5, 1, 8, 0, 1},          {"CHAR", 4, 1, 1, 12, 4, 1},
      {"GRID", 5, 1, 4, 12, 5, 4},         {"GRID", 5, 1, 32, 11, 5, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.npack));
    const auto lab = label(c.kind, 0, "X", 0, c.n1, c.n2, 0, c.npack);
    word len = -9, nwds = -9, npk = -9;
    lblchk(len, nwds, npk, lab);
    EXPECT_EQ(len, c.len);
    EXPECT_EQ(nwds, c.nwds);
    EXPECT_EQ(npk, c.npk);
  }
}

// A code has 64 / density bits, rounded down, and must fit inside one 32-bit half. Density 3 gives
// 21 bits, one code per half and 2 per word; density 11 gives 5 bits, six per half and 12 per
// word. The field size 960 is a multiple of each table entry used, so no rounding up hides a wrong
// value.
TEST(Lblchk, ValuesPerWordByDensity) {
  // 960 values: LEN - 10 = 960 / values per word.
  const word perword[33] = {0,  0,  2,  2,  4,  4,  6,  6,  8,  8,  10, 12, 12, 16, 16, 16, 16,
                            20, 20, 20, 20, 20, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};
  for (word np = 2; np <= 32; ++np) {
    SCOPED_TRACE(np);
    word len = 0, nwds = 0, npk = 0;
    lblchk(len, nwds, npk, label("GRID", 0, "X", 0, 96, 10, 0, np));
    EXPECT_EQ(len - 10, 960 / perword[np]);
  }
}

// The dimensions multiply to 2^80, far beyond a 64-bit word. A wrapped product could come out
// small and pass a capacity check, so both lengths stop at the largest word instead.
TEST(Lblchk, HugeSizesSaturateInsteadOfWrapping) {
  word len = 0, nwds = 0, npk = 0;
  lblchk(len, nwds, npk, label("SPEC", 0, "X", 0, word{1} << 40, word{1} << 40, 0, 1));
  EXPECT_EQ(nwds, std::numeric_limits<word>::max());
  EXPECT_EQ(len, std::numeric_limits<word>::max());
}

// The limit applies to the magnitude, so -33 fails like 33. The most negative word is included
// because it has no positive counterpart: changing its sign before the comparison would overflow.
TEST(Lblchk, DensityBeyond32EndsTheRun) {
  for (word np : {word{33}, word{-33}, std::numeric_limits<word>::min()}) {
    SCOPED_TRACE(np);
    const auto lab = label("GRID", 48, " FSO", 1, 193, 96, 0, np);
    Line want;
    // The density goes through the same fixed-width formatting as the printed label, which fills
    // the field with asterisks when a number is too wide, as the most negative word is for 6
    // columns.
    want.text(" GRID        48   FSO     1   193    96     0").i(np, 6);
    word len = 0, nwds = 0, npk = 0;
    EXPECT_RUN_ENDS(lblchk(len, nwds, npk, lab), ABORT_STATUS, "ABORT",
                    std::string(want.view()) + "\n" + testutil::termline("LBLCHK", -1) + "\n");
  }
}

TEST(Prtlab, LabelLine) {
  EXPECT_RUN_ENDS(prtlab(label("GRID", 48, " FSO", -1, 193, 96, 0, 2)), 99, "",
                  " GRID        48   FSO        -1     193      96       0       2\n");
}

// The data record has the size of a 193 x 96 field at density 2: 2 limits and 18528 / 2 code
// words, 9266 in all. That is 74128 bytes, or 0x12190, which is the marker 90 21 01 00.
TEST_F(Recput, LabelRecordOnDiskBothByteOrders) {
  auto buf = label("GRID", 48, " FSO", 1, 193, 96, 0, 2);
  buf.resize(8 + 9266);
  ASSERT_EQ(uopen(U, "le", Form::unformatted, Status::unknown, false), 0);
  recput(U, buf);  // the label record and a data record of 9266 words
  uclose(U);
  const std::string le = slurp("le");
  EXPECT_EQ(hex(le.substr(0, 72)),
            "40 00 00 00 20 20 20 20 44 49 52 47 30 00 00 00 00 00 00 00 "
            "20 20 20 20 4F 53 46 20 01 00 00 00 00 00 00 00 C1 00 00 00 00 00 00 00 "
            "60 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 "
            "40 00 00 00");
  EXPECT_EQ(hex(le.substr(72, 4)), "90 21 01 00");
  EXPECT_EQ(le.size(), 72u + 8u + 8u * 9266u);
}

TEST_F(Recput, BigEndianUnitWritesWhatABigEndianMachineWrites) {
  std::vector<word> buf = label("GRID", 48, " FSO", 1, 2, 1, 0, 0);
  buf.push_back(0x0102030405060708);
  buf.push_back(-2);
  const auto before = buf;
  // The byte order is settled when the unit is opened. The variable is removed right after uopen,
  // and recput still writes big-endian.
  setenv("FORT_CONVERT21", "BIG_ENDIAN", 1);
  ASSERT_EQ(uopen(U, "be", Form::unformatted, Status::unknown, false), 0);
  unsetenv("FORT_CONVERT21");
  recput(U, buf);
  // Whatever recput has to do to the words for the disk must not show in the caller's buffer,
  // which may still be in use after the write.
  EXPECT_EQ(buf, before);
  uclose(U);
  EXPECT_EQ(hex(slurp("be")),
            "00 00 00 40 47 52 49 44 20 20 20 20 00 00 00 00 00 00 00 30 "
            "20 46 53 4F 20 20 20 20 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 "
            "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 40 00 00 00 10 01 02 03 04 05 06 07 08 FF FF FF FF FF FF FF FE 00 00 00 10");

  // Read back with the same request, and without it (the read fails).
  setenv("FORT_CONVERT22", "BIG_ENDIAN", 1);
  ASSERT_EQ(uopen(22, "be", Form::unformatted, Status::old, false), 0);
  unsetenv("FORT_CONVERT22");
  std::vector<word> in(8 + 4, 0);
  word ok = 0;
  recget(22, nc4to8("GRID"), -1, -1, -1, in, 4, ok);
  EXPECT_EQ(ok, LTRUE);
  EXPECT_EQ(std::vector<word>(in.begin(), in.begin() + 10), before);
  // Without the request the first marker, bytes 00 00 00 40, reads as 1073741824 instead of 64,
  // more than the file holds, so the read fails.
  ASSERT_EQ(uopen(23, "be", Form::unformatted, Status::old, false), 0);
  recget(23, -1, -1, 0, -1, in, 4, ok);
  EXPECT_EQ(ok, LFALSE);
}

// In a search -1 as a key matches any value, and a negative unit number rewinds the file first.
// Levels are reduced to signed 32 bits as they are read: 4294967295 becomes -1 and 2147483647
// stays. The steps share one file position and one buffer, so their order matters.
TEST_F(Recget, SearchByKeys) {
  std::string f;
  f += pairbytes(label("GRID", 6, "ST", 1, 2, 1, 0, 0), {11, 12});
  f += pairbytes(label("SPEC", 7, "ST", 4294967295, 1, 1, 0, 1), {21, 22});
  f += pairbytes(label("GRID", 12, "PS", 2147483647, 2, 1, 0, 0), {31, 32});
  // The text words are reversed before they are stored, as the character words of a label are.
  // recget turns them back for a LABL record, which the check on the 80 characters at the end
  // confirms.
  f += pairbytes(label("LABL", 13, "TEXT", 0, 0, 0, 0, 1), [] {
    std::vector<word> t(10);
    const char* s =
        "An eighty-column text record, read back in its reading order. 0123456789ABCDEFGH";
    for (int k = 0; k < 10; ++k) {
      std::memcpy(&t[k], s + 8 * k, 8);
      reverse(t[k], 8);
    }
    return t;
  }());
  f += pairbytes(label("GRID", 18, "ST", 1, 2, 1, 0, 0), {41, 42});
  spit("f", f);
  ASSERT_EQ(uopen(U, "f", Form::unformatted, Status::old, false), 0);
  std::vector<word> b(8 + 10);
  word ok = 0;
  const word GRID = nc4to8("GRID");
  // Shows what a call left in the buffer: the label's step and the first two data words. Label and
  // data can come from different records after a failed search.
  auto got = [&] { return std::vector<word>{b[1], b[8], b[9]}; };

  struct Step {
    const char* what;
    word nfl, kind, step, name, level;
    bool ok;
    std::vector<word> want;  // step, data 1, data 2
  } steps[] = {
      {"first GRID", U, GRID, -1, -1, -1, true, {6, 11, 12}},
      {"second GRID passes over SPEC", U, GRID, -1, -1, -1, true, {12, 31, 32}},
      {"third GRID passes over LABL", U, GRID, -1, -1, -1, true, {18, 41, 42}},
      {"end of file", U, GRID, -1, -1, -1, false, {18, 41, 42}},
      {"rewind, then by name", -U, GRID, -1, nc4to8("PS"), -1, true, {12, 31, 32}},
      {"rewind, level -1 after reduction", -U, -1, -1, -1, -1, true, {6, 11, 12}},
      {"NEXT ignores step and level", U, -1, 99, nc4to8("NEXT"), 99, true, {7, 21, 22}},
      {"0 is NEXT", U, -1, 99, 0, 99, true, {12, 31, 32}},
      {"the reduced level is not found as 4294967295",
       -U,
       -1,
       -1,
       nc4to8("  -1"),
       4294967295,
       false,
       {18, 31, 32}},
      {"level 2147483647 unchanged", -U, -1, -1, -1, 2147483647, true, {12, 31, 32}},
  };
  // A search that reaches the end leaves the last label it read but not that record's data. In the
  // step expecting 18, 31, 32 the label is that of the last record, while the data are still those
  // delivered by the step before.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    recget(s.nfl, s.kind, s.step, s.name, s.level, b, 10, ok);
    EXPECT_EQ(ok, s.ok ? LTRUE : LFALSE);
    EXPECT_EQ(got(), s.want);
  }
  recget(-U, nc4to8("SPEC"), -1, -1, -1, b, 10, ok);
  EXPECT_EQ(b[3], -1);
  recget(-U, nc4to8("LABL"), -1, -1, -1, b, 10, ok);
  ASSERT_EQ(ok, LTRUE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8]), 80),
            "An eighty-column text record, read back in its reading order. 0123456789ABCDEFGH");
}

TEST_F(Recget, BufferExactlyFullOrTooSmall) {
  spit("f", pairbytes(label("GRID", 6, "ST", 1, 3, 1, 0, 0), {1, 2, 3}));
  ASSERT_EQ(uopen(U, "f", Form::unformatted, Status::old, false), 0);
  std::vector<word> b(8 + 3);
  word ok = 0;
  recget(U, -1, -1, -1, -1, b, 3, ok);
  EXPECT_EQ(ok, LTRUE);
  // The unit is opened again inside the block because the read above has already consumed the
  // single record pair; without this the search would meet the end of the file and not the size
  // check.
  EXPECT_RUN_ENDS(
      {
        uopenx(U, "f", Form::unformatted, Status::old);
        recget(U, -1, -1, -1, -1, b, 2, ok);
      },
      ABORT_STATUS, "ABORT",
      "0GRID         6  ST       1     3     1     0     0      BUFFER IS TOO SMALL     "
      "2\n" +
          testutil::termline("RECGET", -1) + "\n");
}

TEST_F(Recget, BrokenFilesReadAsNotOk) {
  const std::string good = pairbytes(label("GRID", 6, "ST", 1, 2, 1, 0, 0), {1, 2});
  std::string bigend = good;
  // Reverses each group of 4 bytes, which gives the markers the other byte order: 64 is then read
  // as 1073741824. The file is 96 bytes long, a multiple of 4, so the last group is complete.
  for (std::size_t k = 0; k < bigend.size(); k += 4)
    std::swap(bigend[k], bigend[k + 3]), std::swap(bigend[k + 1], bigend[k + 2]);
  std::string badtrail = good;
  badtrail[68] = 65;  // trailing marker of the label 65, leading 64
  // Seven words with consistent markers: the record itself is sound, and the failure must come
  // from its being too short for a label.
  std::string shortlabel = le4(56) + std::string(56, 'x') + le4(56);
  // The cut falls exactly on the boundary between the two records, so the label reads well and the
  // file ends where the data marker should begin.
  std::string nodata = good.substr(0, 72);  // label, then end of file
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"marker claims more than the file holds", le4(1 << 30) + std::string(100, 'x')},
      {"big-endian file read as little-endian", bigend},
      {"trailing marker differs", badtrail},
      {"file ends inside the data record", good.substr(0, good.size() - 6)},
      {"file ends inside a marker", good.substr(0, 74)},
      {"label record shorter than 8 words", shortlabel},
      {"no data record after the label", nodata},
      {"data record shorter than its label says", good.substr(0, 72) + le4(8) + le8(1) + le4(8)},
      {"most negative marker", le4(INT32_MIN) + std::string(8, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spit("f", c.bytes);
    ASSERT_EQ(uopen(U, "f", Form::unformatted, Status::old, false), 0);
    std::vector<word> b(8 + 2, 0);
    // Starts as true, so that a recget which returned without setting it would be noticed.
    word ok = LTRUE;
    recget(U, -1, -1, -1, -1, b, 2, ok);
    EXPECT_EQ(ok, LFALSE);
    recget(U, -1, -1, -1, -1, b, 2, ok);  // and again: no crash, no hang
    EXPECT_EQ(ok, LFALSE);
    uclose(U);
  }
}

// The second label is read up to its trailing marker before the damage shows. By then its words
// are known, step 99 among them, yet the caller's buffer must still hold the label with step 6.
TEST_F(Recget, BrokenLabelKeepsTheLastGoodOne) {
  std::string bad = pairbytes(label("GRID", 99, "ST", 1, 2, 1, 0, 0), {1, 2});
  bad[68] = 1;  // its trailing marker
  spit("f", pairbytes(label("GRID", 6, "ST", 1, 2, 1, 0, 0), {1, 2}) + bad);
  ASSERT_EQ(uopen(U, "f", Form::unformatted, Status::old, false), 0);
  std::vector<word> b(8 + 2);
  word ok = 0;
  recget(U, -1, -1, -1, -1, b, 2, ok);
  EXPECT_EQ(ok, LTRUE);
  recget(U, -1, -1, -1, -1, b, 2, ok);
  EXPECT_EQ(ok, LFALSE);
  EXPECT_EQ(std::vector<word>(b.begin(), b.begin() + 8), label("GRID", 6, "ST", 1, 2, 1, 0, 0));
}

// Two records, of three words and of one. A failed rdbuf tells its causes apart through len: a
// record that is too short leaves it at 2, the end of the file sets it to 0.
TEST_F(Rdbuf, RdbufAndRdskip) {
  spit("f", le4(24) + le8(1) + le8(2) + le8(3) + le4(24) + le4(8) + le8(4) + le4(8));
  ASSERT_EQ(uopen(U, "f", Form::unformatted, Status::old, false), 0);
  word b[4] = {0, 0, 0, 0};
  word len = 2, ok = 0;
  rdbuf(U, b, len, ok);  // the first two words; the third is passed over
  EXPECT_EQ(ok, LTRUE);
  EXPECT_EQ(len, 2);
  // The sum is 1 + 2 + 0: the third word of the record was passed over and did not spill into the
  // buffer behind the two requested.
  EXPECT_EQ(b[0] + b[1] + b[2], 3);
  len = 2;
  rdbuf(U, b, len, ok);  // one word where two are wanted
  EXPECT_EQ(ok, LFALSE);
  EXPECT_EQ(len, 2);
  // The short record was consumed by the failed read before, so this one meets the end of the
  // file.
  rdbuf(U, b, len, ok);
  EXPECT_EQ(ok, LFALSE);
  EXPECT_EQ(len, 0);  // end of file
  urewind(U);
  len = 5;
  // The record holds three words and len says 5, yet the skip succeeds: rdskip passes over the
  // record without holding it to that length.
  rdskip(U, len, ok);
  EXPECT_EQ(ok, LTRUE);
  len = 0;
  rdbuf(U, b, len, ok);  // 0 words: consumes the record
  EXPECT_EQ(ok, LTRUE);
  len = 5;
  rdskip(U, len, ok);
  EXPECT_EQ(ok, LFALSE);
  EXPECT_EQ(len, 0);
}

TEST_F(Subrecords, SubrecordsAnyCut) {
  const std::vector<word> w = {1, 2, 3, 4, 5};
  // Limits a subrecord to 16 bytes, two words, so the 40-byte record is cut into pieces of 16, 16
  // and 8 bytes and a small file can show the splitting.
  setsubrec(16);
  ASSERT_EQ(uopen(U, "sub", Form::unformatted, Status::unknown, false), 0);
  word ok = 0;
  wrtbuf(U, w, 5, ok);
  wrtbuf(U, w, 0, ok);
  // Put back at once, so that records written afterwards, in this test program's other tests too,
  // are not cut into small pieces.
  setsubrec(SUBREC_MAX);
  uclose(U);
  // A negative leading marker says that another piece follows; a negative trailing marker says
  // that one came before. The middle piece therefore has -16 at both ends, the last one 8 and then
  // -8. A record of no words is just two zero markers.
  EXPECT_EQ(slurp("sub"), le4(-16) + le8(1) + le8(2) + le4(16) + le4(-16) + le8(3) + le8(4) +
                              le4(-16) + le4(8) + le8(5) + le4(-8) + le4(0) + le4(0));
  // Another cut of the same record: 8, then 32 bytes.
  spit("cut", le4(-8) + le8(1) + le4(8) + le4(32) + le8(2) + le8(3) + le8(4) + le8(5) + le4(-32));
  // The reader must join the pieces by their markers alone: the second file cuts the same five
  // words into 8 and 32 bytes, a division that the writer's limit would not produce.
  for (const char* f : {"sub", "cut"}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(uopen(U, f, Form::unformatted, Status::old, false), 0);
    word b[5] = {};
    word len = 5;
    rdbuf(U, b, len, ok);
    EXPECT_EQ(ok, LTRUE);
    EXPECT_EQ(std::vector<word>(b, b + 5), w);
    uclose(U);
  }
}

// Code -1 stands for the label record and -2 for the data record. On /dev/full the very first
// write fails. With the 300-byte limit the 72 bytes of the label fit, but the data record of 4 +
// 512 + 4 bytes does not.
TEST_F(Recput, WriteFailuresEndTheRun) {
  auto buf = label("GRID", 1, "X", 1, 64, 1, 0, 0);
  buf.resize(8 + 64, 7);
  EXPECT_RUN_ENDS(
      {
        uopenx(U, "/dev/full", Form::unformatted);
        recput(U, buf);
      },
      ABORT_STATUS, "ABORT", testutil::termline("RECPUT", -1) + "\n");
  EXPECT_RUN_ENDS(
      {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim;
        lim.rlim_cur = lim.rlim_max = 300;
        setrlimit(RLIMIT_FSIZE, &lim);
        uopenx(U, "small", Form::unformatted);
        recput(U, buf);
      },
      ABORT_STATUS, "ABORT", testutil::termline("RECPUT", -2) + "\n");
}

// The density is reduced from 7 to 4 for the record, so putfld2 has to keep the caller's label
// apart from what packing does to it; a caller may reuse that label for the next field.
TEST_F(Putfld2, PutLeavesTheCallersLabelUnchanged) {
  auto buf = label("GRID", 5, "ST", 1, 3, 2, 9, 7);  // density 7 is written as 4
  buf.resize(8 + 6);
  const auto lab = std::vector<word>(buf.begin(), buf.begin() + 8);
  std::vector<double> g = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(uopen(U, "f", Form::unformatted, Status::unknown, false), 0);
  putfld2(U, g, buf, 6);
  EXPECT_EQ(std::vector<word>(buf.begin(), buf.begin() + 8), lab);
  urewind(U);
  std::vector<word> in(8 + 6);
  word ok = 0;
  recget(U, -1, -1, -1, -1, in, 6, ok);
  EXPECT_EQ(ok, LTRUE);
  EXPECT_EQ(in[7], 4);
}

// Every kind at every density, in both byte orders: what putfld2 writes, recget
// reads back word for word, and the packed values decode to the field putfld2
// left behind.
TEST_F(RecordPairs, RoundTripEveryKindDensityAndOrder) {
  const char* kinds[] = {"GRID", "SPEC", "FOUR", "LABL", "CHAR", "ZONL"};
  constexpr int unit = 30;
  int n = 0;
  for (bool big : {false, true}) {
    for (const char* kind : kinds) {
      for (word np : {0, 1, 2, 3, 4, -2}) {
        SCOPED_TRACE(std::string(kind) + " density " + std::to_string(np) +
                     (big ? " big" : " little"));
        constexpr word N1 = 7, N2 = 3;
        // Sized for SPEC and FOUR, which need 2 * 7 * 3 = 42 values. The other kinds use the front
        // part of the same field.
        std::vector<double> g(2 * N1 * N2);
        for (std::size_t k = 0; k < g.size(); ++k) g[k] = std::sin(0.37 * double(k)) * 1.0e3 - 17.0;
        auto buf = label(kind, 9, "F", 3, N1, N2, 0, np);
        buf.resize(8 + g.size());
        // A new name for each combination, so no case can read what an earlier one left on disk.
        const std::string name = "rt" + std::to_string(++n);
        const std::string key = "FORT_CONVERT" + std::to_string(unit);
        if (big) setenv(key.c_str(), "BIG_ENDIAN", 1);
        ASSERT_EQ(uopen(unit, name, Form::unformatted, Status::unknown, false), 0);
        putfld2(unit, g, buf, static_cast<word>(g.size()));
        urewind(unit);
        std::vector<word> in(buf.size(), -7);
        word ok = 0;
        recget(unit, -1, -1, -1, -1, in, static_cast<word>(g.size()), ok);
        ASSERT_EQ(ok, LTRUE);
        word len = 0, nwds = 0, npk = 0;
        lblchk(len, nwds, npk, in);
        // The comparison stops at LEN as lblchk works it out from the label that was read, because
        // the words behind it belong to no record: the input buffer still has its -7 there.
        EXPECT_EQ(std::vector<word>(in.begin() + 8, in.begin() + len),
                  std::vector<word>(buf.begin() + 8, buf.begin() + len));
        EXPECT_EQ(in[1], 9);
        EXPECT_EQ(in[0], nc4to8(kind));
        if (npk >= 2 && std::string(kind) != "CHAR") {
          const bool spec = std::string(kind) == "SPEC";
          // The first SPEC value is stored exact and has no code. One value fewer is decoded, the
          // codes start one word later, at 11 instead of 10, and x[k] is compared with g[k + 1].
          const word count = spec ? nwds - 1 : nwds;
          std::vector<double> x(static_cast<std::size_t>(count));
          std::vector<word> codes(x.size());
          double xmin = std::bit_cast<double>(in[8]), xmax = std::bit_cast<double>(in[9]);
          pavorm(x, codes, std::span<word>(in).subspan(spec ? 11 : 10), count, 64 / npk, xmin, xmax,
                 -1);
          // Exact equality holds because putfld2 left the decoded values in g in place of the
          // sines.
          for (std::size_t k = 0; k < x.size(); ++k) EXPECT_BITEQ(x[k], g[k + (spec ? 1 : 0)]);
        }
        if (std::string(kind) == "CHAR") {
          // A CHAR record is never packed, whatever density was asked for, so its data length
          // equals its number of values.
          EXPECT_EQ(len - 8, nwds);  // every word written
        }
        uclose(unit);
        // Must happen before the next pass, since the little and big-endian cases use the same
        // unit number and uopen would otherwise still find the request.
        unsetenv(key.c_str());
      }
    }
  }
}

// FORT_CONVERT3 overrides the general setting for unit 3 alone: big with LITTLE_ENDIAN gives 0x7B,
// which is 0x7F without bit 2. A list without a word means big, so 1,3-5 gives 1 + 4 + 8 + 16 =
// 0x1D. A syntax error discards the whole variable, even a valid beginning such as big, whereas an
// unknown conversion discards just that one and unit 3 follows the general setting.
TEST(ByteOrder, EnvironmentForms) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* ufmt;
    const char* conv;  // FORT_CONVERT3, or null
    int bigunits;      // bit u-1 set when unit u (1..7) is big-endian
    const char* err;
  } cases[] = {
      {"big", nullptr, 0x7F, ""},
      {"little", nullptr, 0, ""},
      {"BIG", nullptr, 0x7F, ""},
      {"big:1,2", nullptr, 0x03, ""},
      {"1,3-5", nullptr, 0x1D, ""},
      {"little:2", nullptr, 0, ""},
      {"big;little:2,6-7", nullptr, 0x1D, ""},
      {"little;big:7", nullptr, 0x40, ""},
      {"big", "LITTLE_ENDIAN", 0x7B, ""},
      {"little", "BIG_ENDIAN", 0x04, ""},
      {nullptr, "NATIVE", 0, ""},
      {"big", "VAX_DOUBLE", 0x7F,
       "FORT_CONVERT3 environment variable was ignored:unknown conversion VAX_DOUBLE"},
      {"1,", nullptr, 0, "F_UFMTENDIAN environment variable was ignored:erroneous syntax"},
      {"1-", nullptr, 0, "F_UFMTENDIAN environment variable was ignored:erroneous syntax"},
      {"big;", nullptr, 0, "F_UFMTENDIAN environment variable was ignored:erroneous syntax"},
      {"huge", nullptr, 0, "F_UFMTENDIAN environment variable was ignored:erroneous syntax"},
      {"5-3", nullptr, 0, "F_UFMTENDIAN environment variable was ignored:erroneous syntax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ufmt ? c.ufmt : "(unset)");
    // Each case runs in a process of its own, so settings cannot leak from one to the next. The
    // answer travels in the exit status, and seven units fit into its 8 bits.
    EXPECT_EXIT(
        {
          unsetenv("F_UFMTENDIAN");
          unsetenv("FORT_CONVERT3");
          if (c.ufmt) setenv("F_UFMTENDIAN", c.ufmt, 1);
          if (c.conv) setenv("FORT_CONVERT3", c.conv, 1);
          int bits = 0;
          for (int u = 1; u <= 7; ++u) bits |= ubigend(u) ? 1 << (u - 1) : 0;
          _exit(bits);
        },
        ::testing::ExitedWithCode(c.bigunits), c.err);
  }
}
