// Record files shared with a real Fortran runtime, in both byte orders: recget reads
// what the runtime wrote, and the runtime reads what recput wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "testutil.h"

namespace {

// INTEROP_EXE, the Fortran side, is empty in a build without it (VELDRAN_FORTRAN
// OFF or no gfortran): the test then skips.
class Interop : public testutil::InDir {
 protected:
  void SetUp() override {
    testutil::InDir::SetUp();  // first: TearDown runs after a skip too
    if (std::string_view(INTEROP_EXE).empty())
      GTEST_SKIP() << "the Fortran program is not built (VELDRAN_FORTRAN is OFF or gfortran is "
                      "missing): the interoperability test did not run";
  }
};

std::string runfortran(const std::string& args) {
  const std::string cmd = std::string(INTEROP_EXE) + " " + args + " > fortran.out";
  if (std::system(cmd.c_str()) != 0) return "failed: " + cmd;
  return testutil::slurp("fortran.out");
}

}  // namespace

TEST_F(Interop, BothDirectionsBothByteOrders) {
  struct Case {
    const char* convert;
    int unit;
  } cases[] = {{"native", 41}, {"big_endian", 42}};
  setenv("FORT_CONVERT42", "BIG_ENDIAN", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.convert);
    const std::string fname = std::string("from_fortran_") + c.convert;
    ASSERT_EQ(runfortran(std::string("write ") + c.convert + " " + fname), "");
    ASSERT_EQ(uopen(c.unit, fname, Form::unformatted, Status::old, false), 0);
    std::vector<word> b(8 + 3);
    word ok = 0;
    recget(c.unit, nc4to8("GRID"), 96, -1, -1, b, 3, ok);
    ASSERT_EQ(ok, LTRUE);
    EXPECT_EQ(b,
              (std::vector<word>{nc4to8("GRID"), 96, nc4to8(" FSO"), 1, 3, 1, 0, 0, 21, 22, 23}));
    recget(-c.unit, -1, 48, -1, -1, b, 3, ok);
    EXPECT_EQ(ok, LTRUE);
    EXPECT_EQ(b[9], -12);
    uclose(c.unit);

    const std::string back = std::string("from_recput_") + c.convert;
    ASSERT_EQ(uopen(c.unit, back, Form::unformatted, Status::unknown, false), 0);
    for (word step : {48, 96}) {
      std::vector<word> w = {nc4to8("GRID"), step, nc4to8(" FSO"), -1, 3, 1, 0, 0, 7, 8, step};
      recput(c.unit, w);
    }
    uclose(c.unit);
    // "GRID" and " FSO" as stored words: 4752494420202020 and 2046534F20202020.
    EXPECT_EQ(runfortran(std::string("read ") + c.convert + " " + back),
              "5139250681728737312 48 2325637856889937952 -1 3 1 0 0\n7 8 48\n"
              "5139250681728737312 96 2325637856889937952 -1 3 1 0 0\n7 8 96\n");
  }
  unsetenv("FORT_CONVERT42");
}
