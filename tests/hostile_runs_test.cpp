// Whole runs on damaged files and in hostile surroundings: every run ends with a
// defined status, the input and card files are never written, and an existing
// output file keeps its content until the first record is written to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "fields.h"
#include "harness.h"
#include "records/records.h"

namespace {

constexpr word WMAX = std::numeric_limits<word>::max();
constexpr word WMIN = std::numeric_limits<word>::min();

const std::string CARD = card("1.", "0.", "1800.", "1");

// The bytes of a file with word w (0 to 7) of the label record at byte offset at
// replaced.
std::string patchlabel(std::string bytes, std::size_t at, int w, word v) {
  std::memcpy(bytes.data() + at + 4 + 8 * w, &v, 8);  // after the leading 4-byte marker
  return bytes;
}

}  // namespace

TEST(HostileRuns, EveryEarlyEndKeepsTheOutputAndNeverWritesTheInputs) {
  struct Case {
    const char* what;
    std::string input;
    std::string cards;
    int status;
    std::string end;  // the last listing line, or a text on standard error (status 2)
    std::vector<std::string> args = {"in.grd", "out.fso", "cards"};
    const char* before = "";  // the start of the line before the last, when it matters
  } cases[] = {
      {"no card", gridfile(9, 4, {6, 12}), "", 134, termline("VELDRAN", -4)},
      {"a step of a day", gridfile(9, 4, {6, 12}), card("1.", "0.", "86400.", "1"), 134,
       termline("VELDRAN", -1)},
      {"one GRID record", gridfile(9, 4, {6}), CARD, 134, termline("VELDRAN", -2)},
      {"an interval before step 0", gridfile(9, 4, {6, 18}), CARD, 134, termline("VELDRAN", -3)},
      {"one row", gridfile(9, 1, {6, 12}), CARD, 134, termline("VELDRAN", -5)},
      {"equal steps", gridfile(9, 4, {6, 6}), CARD, 134, termline("VELDRAN", -6)},
      {"a time axis beyond the word range", gridfile(9, 4, {word{1} << 62, 3 * (word{1} << 61)}),
       CARD, 134, termline("VELDRAN", -7)},
      {"a last step that asks for more records than any disk holds",
       recfile({{.step = 6, .n1 = 9, .n2 = 4},
                {.step = 12, .n1 = 9, .n2 = 4},
                {.kind = "ZONL", .step = word{1} << 60, .n1 = 9, .n2 = 4}}),
       CARD,
       134,
       termline("VELDRAN", -8),
       {"in.grd", "out.fso", "cards"},
       " THE OUTPUT RECORDS NEED "},
      // Found by fuzzing: the bytes of the record pairs times their count left 128 bits.
      {"a last label of the largest size and step",
       patchlabel(patchlabel(recfile({{.step = 6, .n1 = 9, .n2 = 4, .npack = 1},
                                      {.step = 7, .n1 = 9, .n2 = 4, .npack = 1},
                                      {.kind = "ZONL", .step = 8, .n1 = 9, .n2 = 4}}),
                             2 * (72 + 8 + 8 * 36), 4, WMAX),
                  2 * (72 + 8 + 8 * 36), 1, WMAX),
       CARD, 134, termline("VELDRAN", -8)},
      {"a data record beyond the buffer", gridfile(193, 97, {6, 12}, 1), CARD, 134,
       termline("RECGET", -1)},
      {"a density beyond 32", patchlabel(gridfile(9, 4, {6, 12}, 1), 0, 7, 33), CARD, 134,
       termline("LBLCHK", -1)},
      {"a card field that is not a number", gridfile(9, 4, {6, 12}), card("1.", "0.", "18OO.", "1"),
       2, "cannot read DELT"},
      {"a step below one second", gridfile(9, 4, {6, 12}), card("1.", "0.", "0.4", "1"), 134,
       termline("VELDRAN", -1)},
      {"a day no word holds", gridfile(9, 4, {6, 12}), card("1E30", "0.", "1800.", "1"), 2,
       "DAY of 1.000000E+30 does not fit an integer word"},
      {"an argument repeated",
       gridfile(9, 4, {6, 12}),
       CARD,
       134,
       termline("JCLPNT", -4),
       {"in.grd", "out.fso", "cards", "in.grd"}},
  };
  const std::string OLD = oldoutput();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran(
        {.args = c.args, .files = {{"in.grd", c.input}, {"cards", c.cards}, {"out.fso", OLD}}});
    EXPECT_EQ(r.status, c.status);
    if (c.status == 2) {
      EXPECT_NE(r.err.find(c.end), std::string::npos) << r.err;
    } else {
      const auto lines = r.lines();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.end);
      if (*c.before != '\0') {
        ASSERT_GE(lines.size(), 2u);
        const std::string& l = lines[lines.size() - 2];
        EXPECT_EQ(l.rfind(c.before, 0), 0u) << l;
        EXPECT_NE(l.find(" BYTES, THEIR FILE SYSTEM HAS "), std::string::npos) << l;
      }
    }
    EXPECT_EQ(r.files.at("in.grd"), c.input);
    EXPECT_EQ(r.files.at("cards"), c.cards);
    EXPECT_EQ(r.files.at("out.fso"), OLD);
  }
}

// Every output label is kind GRID, name FSO, on the first GRID record's grid, with
// a field of that grid, whatever the last label read: of another kind, of another
// grid, or of sizes whose product is the most negative word or the largest (when
// the output label copied the last label's sizes, readers misread every record).
TEST(HostileRuns, OutputLabelsAreTheFirstGridRecordsWhateverTheLastLabel) {
  struct Case {
    const char* what;
    std::string in;
  };
  std::vector<Case> cases;
  for (const char* kind : {"ZONL", "SPEC", "CHAR"})
    for (word np : {1, 2})
      cases.push_back({"a last label of the most negative sizes",
                       recfile({{.step = 6, .n1 = 9, .n2 = 4, .npack = np},
                                {.step = 12, .n1 = 9, .n2 = 4, .npack = np},
                                {.kind = kind, .step = 18, .n1 = WMIN, .n2 = 1}})});
  cases.push_back({"a last label of the largest size",
                   patchlabel(recfile({{.step = 6, .n1 = 9, .n2 = 4, .npack = 1},
                                       {.step = 7, .n1 = 9, .n2 = 4, .npack = 1},
                                       {.kind = "ZONL", .step = 8, .n1 = 9, .n2 = 4}}),
                              2 * (72 + 8 + 8 * 36), 4, WMAX)});
  cases.push_back({"a last GRID record of another grid",
                   recfile({{.step = 6, .n1 = 9, .n2 = 4, .npack = 1},
                            {.step = 12, .n1 = 9, .n2 = 4, .npack = 1},
                            {.step = 18, .n1 = 17, .n2 = 8, .npack = 1}})});
  cases.push_back(
      {"a last ZONL record of 1 x 32", recfile({{.step = 6, .n1 = 9, .n2 = 4},
                                                {.step = 12, .n1 = 9, .n2 = 4},
                                                {.kind = "ZONL", .step = 18, .n1 = 1, .n2 = 32}})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = runveldran(
        {.args = {"in.grd", "out.fso", "cards"}, .files = {{"in.grd", c.in}, {"cards", CARD}}});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = readfields(r.files.at("out.fso"));
    ASSERT_FALSE(out.empty());
    for (const Field& f : out) {
      EXPECT_EQ(f.label[0], nc4to8("GRID"));
      EXPECT_EQ(f.label[2], nc4to8(" FSO"));
      EXPECT_EQ(f.label[4], 9);
      EXPECT_EQ(f.label[5], 4);
      EXPECT_EQ(f.value.size(), 36u);
    }
  }
}

// A job that starts the program with standard output or error closed: the first
// file opened must not take descriptor 1 or 2 and receive the listing.
TEST(HostileRuns, ClosedStandardDescriptorsNeverReceiveTheListing) {
  const std::string in = gridfile(9, 4, {6, 12});
  const Result open = runveldran(
      {.args = {"in.grd", "out.fso", "cards"}, .files = {{"in.grd", in}, {"cards", CARD}}});
  ASSERT_EQ(open.status, 0);
  struct Case {
    std::vector<int> closed;
    std::string cards;
    int status;
  } cases[] = {
      {{1}, CARD, 0},
      {{2}, card("1.", "0.", "18OO.", "1"), 2},  // the diagnostic goes to standard error
      {{0, 1, 2}, CARD, 0},
      {{1, 2}, card("1.", "0.", "1800.", "X"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closed.size());
    const Result r = runveldran({.args = {"in.grd", "out.fso", "cards"},
                                 .files = {{"in.grd", in}, {"cards", c.cards}},
                                 .closed = c.closed});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.files.at("in.grd"), in);
    EXPECT_EQ(r.files.at("cards"), c.cards);
    if (c.status == 0) {
      EXPECT_EQ(r.files.at("out.fso"), open.files.at("out.fso"));
    }
  }
}

// Under a file-size limit a write past it fails like a full disk: the run ends
// through the record writer, not by the signal SIGXFSZ.
TEST(HostileRuns, FileSizeLimitEndsThroughTheRecordWriter) {
  const std::string in = gridfile(25, 16, {6, 12, 18, 24});
  const Result whole = runveldran(
      {.args = {"in.grd", "out.fso", "cards"}, .files = {{"in.grd", in}, {"cards", CARD}}});
  ASSERT_EQ(whole.status, 0);
  const std::string all = whole.files.at("out.fso");
  const std::size_t pair = all.size() / 4;
  struct Case {
    long limit;
    word code;  // of RECPUT: -1 the label record, -2 the data record was not written whole
  } cases[] = {{static_cast<long>(2 * pair + 40), -1}, {static_cast<long>(2 * pair + 600), -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const Result r = runveldran({.args = {"in.grd", "out.fso", "cards"},
                                 .files = {{"in.grd", in}, {"cards", CARD}},
                                 .fsize = c.limit});
    EXPECT_EQ(r.status, 134);  // not killed by SIGXFSZ
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines().back(), termline("RECPUT", c.code));
    EXPECT_EQ(r.err.rfind("veldran: cannot write file out.fso: File too large (RECPUT ", 0), 0u)
        << r.err;
    // The two pairs before the failing one are in the file as a whole run writes them.
    const std::string out = r.files.at("out.fso");
    EXPECT_EQ(out.substr(0, 2 * pair), all.substr(0, 2 * pair));
    EXPECT_LE(out.size(), static_cast<std::size_t>(c.limit));
  }
}

// A card line of many megabytes costs no more memory than a card: only its first
// columns are kept.
TEST(HostileRuns, LongCardLineIsReadInBoundedMemory) {
  const std::string in = gridfile(9, 4, {6, 12});
  const Result small = runveldran(
      {.args = {"in.grd", "out.fso", "cards"}, .files = {{"in.grd", in}, {"cards", CARD}}});
  // The card, blanks to column 45, then 64 MiB more on the same line, written in
  // pieces so that the test process does not hold it when it starts the run.
  const auto longcard = [](const std::filesystem::path& dir) {
    std::ofstream f(dir / "cards", std::ios::binary);
    f << CARD.substr(0, CARD.size() - 1) << std::string(10, ' ');
    const std::string piece(1 << 20, 'x');
    for (int k = 0; k < 64; ++k) f << piece;
    f << '\n';
  };
  const Result big = runveldran(
      {.args = {"in.grd", "out.fso", "cards"}, .files = {{"in.grd", in}}, .prepare = longcard});
  EXPECT_EQ(big.status, 0) << big.err;
  ASSERT_GE(big.lines().size(), 2u);
  EXPECT_EQ(big.lines()[1], small.lines()[1]);  // the echo of the same card
  EXPECT_EQ(big.files.at("out.fso"), small.files.at("out.fso"));
  EXPECT_LT(big.maxrss - small.maxrss, 16 * 1024) << "KiB more for a 64 MiB line";
}

// A card line that never ends (the card file is /dev/zero) ends the run once it
// has passed LINEBOUND bytes, with a line that says so, instead of reading for ever.
TEST(HostileRuns, EndlessCardLineEndsTheRun) {
  const Result r = runveldran({.args = {"in.grd", "out.fso", "input=/dev/zero"},
                               .files = {{"in.grd", gridfile(9, 4, {6, 12})}}});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("a line of file /dev/zero has not ended within " +
                       std::to_string(LINEBOUND) + " bytes"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.files.at("out.fso"), "");  // opened, nothing written
}

// A listing file the run may not write leaves the listing on standard output.
TEST(HostileRuns, ReadOnlyListingFileLeavesTheListingOnStandardOutput) {
  const Result r = runveldran(
      {.args = {"in.grd", "out.fso", "cards", "output=run.lst"},
       .files = {{"in.grd", gridfile(9, 4, {6, 12})}, {"cards", CARD}, {"run.lst", "earlier\n"}},
       .honourmodes = true,
       .readonly = {"run.lst"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cannot open file run.lst: Permission denied; the listing stays on "
                       "standard output"),
            std::string::npos)
      << r.err;
  ASSERT_FALSE(r.lines().empty());
  EXPECT_EQ(r.lines().back(), termline("VELDRAN", 0));
  EXPECT_EQ(r.files.at("run.lst"), "earlier\n");
}
