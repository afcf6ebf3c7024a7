// The C entry and the Fortran module against the C++ interface: a C program
// (tests/c/fso.c, strict C99) and a Fortran program (tests/fortran/fso.f90) run one
// table of cases each, and every value they wrote has the bits of the C++ call's;
// every error has the code and text the C++ exception gives, or the entry's own.
#include <veldran/insolation.h>
#include <veldran/veldran.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A block the programs write: "= name status message", then a value's bits a line.
struct Outcome {
  int status = 0;
  std::string message;
  // Values are kept as raw 64-bit patterns, so the comparison in holds is exact: 0.0 and -0.0
  // differ, and a NaN equals a NaN of the same bits, which comparing doubles would not give.
  std::vector<std::uint64_t> bits;
};

// Parses the program's standard output line by line: a header opens a block and the lines after it
// add values to that block. Problems are appended to failure instead of raised, so the caller must
// look at failure before it uses the map. Text that is not a number where a status or value
// belongs still throws, from stoi or stoull.
std::map<std::string, Outcome> runprogram(const char* exe, std::string& failure) {
  std::map<std::string, Outcome> blocks;
  FILE* p = popen(exe, "r");
  // popen starts a shell, so a null pointer means that the pipe or the process could not be made.
  // A program that is not there shows up later, as a nonzero status from pclose.
  if (p == nullptr) {
    failure = "cannot start " + std::string(exe);
    return blocks;
  }
  // The block now being filled, null until the first header. The pointer stays good while more
  // blocks are inserted, since a std::map does not move its elements.
  Outcome* at = nullptr;
  char line[1024];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    // Trailing blanks go along with the newline: a header with an empty message ends in the blank
    // after its status, and without the trim that blank would count as the start of a message.
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    if (s.rfind("= ", 0) == 0) {
      // For "= run 0 3 3", a is 5 and b is 7, which gives the name "run", the status 0 and the
      // message "3 3". With no message b is npos; the length passed to substr is then huge and is
      // cut at the end of the string.
      const auto a = s.find(' ', 2);
      const std::string name = s.substr(2, a - 2);
      const auto b = s.find(' ', a + 1);
      // Checked before the lookup with [] below, which creates the entry and would make each name
      // look repeated.
      if (blocks.contains(name)) failure += " block " + name + " twice;";
      at = &blocks[name];
      at->status = std::stoi(s.substr(a + 1, b - a - 1));
      at->message = b == std::string::npos ? "" : s.substr(b + 1);
    } else if (at != nullptr) {
      at->bits.push_back(std::stoull(s, nullptr, 16));
    } else {
      failure += " a value before any block;";
    }
  }
  // Reached after the output is read to its end; pclose waits for the program and returns its exit
  // status, so a crash after the last block is still noticed.
  if (pclose(p) != 0) failure += " the program failed;";
  return blocks;
}

// The run of the programs' cases.
const veldran::Grid gaussian = veldran::Grid::gaussian(4, 9);
// The card and the steps repeat the values in tests/c/fso.c; a change on one side alone makes the
// bits differ.
const veldran::Card card{172, 0, 3600, 1, 1361};
const veldran::Steps steps{6, 6, 3};
// The first record is at step 6 and the interval is 12 steps, so it would begin at step -6.
const veldran::Steps early{6, 12, 2};

// What a C++ call gives: the bits of the values it wrote, or the code and text of
// what it threw, as the C entry turns them.
Outcome cxx(const std::function<std::vector<double>()>& call) {
  // The status stays 0 and the message empty when the call returns, which is what a successful
  // block must show.
  Outcome o;
  try {
    for (const double v : call()) o.bits.push_back(std::bit_cast<std::uint64_t>(v));
  } catch (const veldran::Refused& e) {
    // The whole outcome is replaced, so an error carries no values. An exception of a type not
    // caught here leaves cxx and fails the test.
    o = {e.code(), e.what(), {}};
  } catch (const veldran::Unrepresentable& e) {
    o = {VELDRAN_UNREPRESENTABLE, e.what(), {}};
  } catch (const std::invalid_argument& e) {
    o = {VELDRAN_BADARGUMENT, e.what(), {}};
  }
  return o;
}

// Here records only sizes the output; which records are computed follows from k0 and count. The
// two are separate so that a case can pass a buffer that does not fit, as "short" does with room
// for 1 record of 3.
std::vector<double> fso(const veldran::Grid& grid, const veldran::Steps& s, std::size_t records,
                        std::int64_t k0 = 0, std::int64_t count = -1, int threads = 1,
                        veldran::Orbit orbit = veldran::Orbit::legacy) {
  std::vector<double> out(records * grid.size());
  veldran::fso(grid, card, s, out, k0, count, nullptr, threads, orbit);
  return out;
}

// An error of the entry's own: its code and a part of its text.
Outcome own(int status, const char* part) {
  return {status, part, {}};
}

// One row of the table. The name must equal the block name the programs print, and want is a
// function so that the C++ call runs only for cases of the program under test.
struct Case {
  const char* name;
  const char* programs;  // c, f or both
  std::function<Outcome()> want;
  bool part = false;  // the text holds want's message
};

// The set of points of the C and Fortran programs.
veldran::Grid points() {
  // Latitudes and longitudes pair up by index, 5 points in all. The longitudes -50 and 725 lie
  // outside 0 to 360 on purpose of coverage: they are the directions 310 and 5.
  const std::vector<double> lat = {-90, -30, 10, 50, 90}, lon = {0, 100, 200, -50, 725};
  return veldran::Grid::points(lat, lon);
}

std::vector<Case> cases() {
  const auto legacy = [] { return cxx([] { return fso(gaussian, steps, 3); }); };
  // Serves both "refused" and "runrefused": opening a run on these steps must give the same code
  // and text as the single call.
  const auto refused = [] { return cxx([] { return fso(gaussian, early, 2); }); };
  const auto run = [] {
    Outcome o = cxx([] {
      veldran::Run r(gaussian, card, steps,
                     veldran::Orbit::almanac(2000, veldran::Calendar::proleptic_gregorian));
      // A record is 9 x 4 = 36 values. The records are joined in order, as the C program lays them
      // one after another in its array.
      std::vector<double> all, out(36);
      while (r.next(out)) all.insert(all.end(), out.begin(), out.end());
      return all;
    });
    // Set after cxx, which leaves the message empty on success; the C program likewise writes this
    // text over its message once the last call has returned 0.
    o.message = "3 3";  // record and nout once every record was given
    return o;
  };
  return {
      {"legacy", "cf", legacy},
      {"elements", "cf",
       [] {
         return cxx([] {
           // Starting at record 1, counted from 0, and taking 2 leaves out step 6 and gives steps
           // 12 and 18.
           return fso(gaussian, steps, 2, 1, 2, 1, veldran::Orbit::elements(0.034, 22.1, 90.0));
         });
       }},
      {"almanac", "cf",
       [] {
         return cxx([] {
           const std::vector<double> lat = {-90, -30, 10, 50, 90};
           return fso(veldran::Grid::latitudes(lat, 9), steps, 3, 0, -1, 2,
                      veldran::Orbit::almanac(2001));
         });
       }},
      {"run", "cf", run},
      {"noncontiguous", "f", legacy},
      {"refused", "cf", refused},
      {"runrefused", "cf", refused},
      {"k0", "cf", [] { return cxx([] { return fso(gaussian, steps, 3, 4); }); }},
      {"count", "cf", [] { return cxx([] { return fso(gaussian, steps, 3, 1, 3); }); }},
      {"short", "cf", [] { return cxx([] { return fso(gaussian, steps, 1); }); }},
      {"kind", "cf",
       [] {
         // The expected text is spelled out because the kind is a plain number only in the C
         // entry; the C++ side builds an orbit through named functions and has no call that could
         // be given a 7.
         return own(VELDRAN_BADARGUMENT,
                    "orbit kind of 0 (legacy), 1 (elements) or 2 (almanac), not 7");
       },
       true},
      {"calendar", "cf",
       [] {
         return own(VELDRAN_BADARGUMENT,
                    "calendar of 0 (noleap) or 1 (proleptic_gregorian), not 5");
       },
       true},
      {"points", "cf", [] { return cxx([] { return fso(points(), steps, 3, 0, -1, 2); }); }},
      {"pointrun", "cf",
       [] {
         return cxx([] {
           veldran::Run r(points(), card, steps, veldran::Orbit::almanac(2001));
           std::vector<double> all, out(5);
           while (r.next(out)) all.insert(all.end(), out.begin(), out.end());
           return all;
         });
       }},
      {"cosz", "cf",
       [] {
         return cxx([] {
           std::vector<double> out(3 * gaussian.size());
           // Called directly because the helper fso above has no parameter for the quantity.
           veldran::fso(gaussian, card, steps, out, 0, -1, nullptr, 1, veldran::Orbit::legacy, {},
                        veldran::Quantity::cosz);
           return out;
         });
       }},
      {"pointlit", "cf",
       [] {
         return cxx([] {
           veldran::Run r(points(), card, steps, veldran::Orbit::legacy,
                          veldran::Quantity::lit_fraction);
           std::vector<double> all, out(5);
           while (r.next(out)) all.insert(all.end(), out.begin(), out.end());
           return all;
         });
       }},
      {"continuous", "cf",
       [] {
         return cxx([] {
           std::vector<double> out(3 * gaussian.size());
           // Two threads, as in the C program's call.
           veldran::fso(gaussian, card, steps, out, 0, -1, nullptr, 2,
                        veldran::Orbit::almanac(2001), {}, veldran::Quantity::fso,
                        veldran::Mean::continuous);
           return out;
         });
       }},
      {"pointarc", "cf",
       [] {
         return cxx([] {
           veldran::Run r(points(), card, steps, veldran::Orbit::legacy,
                          veldran::Quantity::lit_fraction, veldran::Mean::continuous);
           std::vector<double> all, out(5);
           while (r.next(out)) all.insert(all.end(), out.begin(), out.end());
           return all;
         });
       }},
      {"mean", "c",
       [] { return own(VELDRAN_BADARGUMENT, "a mean of 0 (step) or 1 (continuous), not 5"); },
       true},
      {"quantity", "c",
       [] {
         return own(VELDRAN_BADARGUMENT,
                    "a quantity of 0 (fso), 1 (cosz) or 2 (lit_fraction), not 7");
       },
       true},
      {"nullpoints", "c", [] { return own(VELDRAN_BADARGUMENT, "no points"); }, true},
      {"nopoints", "c", [] { return own(VELDRAN_BADARGUMENT, "a set of at least 1 point, not 0"); },
       true},
      {"pointshape", "f",
       [] { return own(VELDRAN_BADARGUMENT, "out(4, :) for a set of 5 points"); }, true},
      {"pointsasrows", "f",
       [] { return own(VELDRAN_BADARGUMENT, "for a set of points, whose records are"); }, true},
      {"rowsnextaspoints", "f",
       [] { return own(VELDRAN_BADARGUMENT, "out(:) for a run of rows, whose record is"); }, true},
      {"pointsnextasrows", "f",
       [] { return own(VELDRAN_BADARGUMENT, "out(:, :) for a set of 5 points, whose record is"); },
       true},
      {"rowsaspoints", "f",
       [] { return own(VELDRAN_BADARGUMENT, "for a grid of rows, whose records are"); }, true},
      {"nullgrid", "c", [] { return own(VELDRAN_BADARGUMENT, "no grid"); }, true},
      {"nullout", "c", [] { return own(VELDRAN_BADARGUMENT, "no out"); }, true},
      {"nullrun", "cf", [] { return own(VELDRAN_BADARGUMENT, "no run"); }, true},
      {"runshort", "c",
       [] {
         return cxx([] {
           // One value fewer than the 36 of a record, so next has to throw. The empty vector
           // returned below only completes the lambda; if it were reached, the status 0 would not
           // match the program's error.
           std::vector<double> out(35);
           veldran::Run(gaussian, card, steps).next(out);
           return std::vector<double>{};
         });
       }},
      {"shape", "f",
       [] { return own(VELDRAN_BADARGUMENT, "out(8, 4, :) for a grid of 9 points and 4 rows"); },
       true},
      {"runshape", "f",
       [] { return own(VELDRAN_BADARGUMENT, "out(9, 3) for a record of 9 points and 4 rows"); },
       true},
      {"errmsg", "f",
       [] {
         Outcome o = cxx([] { return fso(gaussian, early, 2); });
         // The text must have at least 12 characters, since resize would pad a shorter one with
         // null characters.
         o.message.resize(12);  // the text cut to the caller's 12 characters
         return o;
       }},
      {"constants", "f",
       [] {
         // The numbers come from the C header, so the Fortran module's constants are checked
         // against it. Their order and the single blanks between them must match the line the
         // program prints, as this message is compared whole.
         return own(
             0,
             (std::to_string(VELDRAN_UNREPRESENTABLE) + " " + std::to_string(VELDRAN_BADARGUMENT) +
              " " + std::to_string(VELDRAN_ORBIT_LEGACY) + " " +
              std::to_string(VELDRAN_ORBIT_ELEMENTS) + " " + std::to_string(VELDRAN_ORBIT_ALMANAC) +
              " " + std::to_string(VELDRAN_CALENDAR_NOLEAP) + " " +
              std::to_string(VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN) + " " +
              std::to_string(VELDRAN_QUANTITY_FSO) + " " + std::to_string(VELDRAN_QUANTITY_COSZ) +
              " " + std::to_string(VELDRAN_QUANTITY_LIT_FRACTION) + " " +
              std::to_string(VELDRAN_MEAN_STEP) + " " + std::to_string(VELDRAN_MEAN_CONTINUOUS))
                 .c_str());
       }},
  };
}

// The blocks of a program against the table: each case of the program's, and no other.
void holds(const char* exe, char program) {
  std::string failure;
  const auto blocks = runprogram(exe, failure);
  // Stops here when the run itself failed, before the cases would report blocks missing for that
  // one cause.
  ASSERT_EQ(failure, "");
  std::size_t mine = 0;
  for (const Case& c : cases()) {
    if (std::string_view(c.programs).find(program) == std::string_view::npos) continue;
    ++mine;
    SCOPED_TRACE(c.name);
    const auto b = blocks.find(c.name);
    // A missing block ends holds, as the iterator could not be read below; later cases are then
    // not compared.
    ASSERT_NE(b, blocks.end()) << "no block";
    const Outcome want = c.want();
    const Outcome& got = b->second;
    EXPECT_EQ(got.status, want.status) << got.message;
    if (c.part)
      EXPECT_NE(got.message.find(want.message), std::string::npos) << got.message;
    else
      EXPECT_EQ(got.message, want.message);
    // Equal sizes are required before the loop, which indexes both vectors by the same k.
    ASSERT_EQ(got.bits.size(), want.bits.size());
    for (std::size_t k = 0; k < got.bits.size(); ++k)
      EXPECT_EQ(got.bits[k], want.bits[k]) << "value " << k;
  }
  // By now each case of this program has found its block and the names in the table are distinct,
  // so a larger count means a block with no row in the table.
  EXPECT_EQ(blocks.size(), mine) << "blocks the table does not know";
}

}  // namespace

TEST(CEntry, TheCasesFromCAsFromCxx) {
  holds(C_FSO_EXE, 'c');
}

// FORTRAN_FSO_EXE is empty in a build without gfortran (VELDRAN_FORTRAN OFF or
// missing): the test then skips.
TEST(CEntry, TheCasesFromFortranAsFromCxx) {
  if (std::string_view(FORTRAN_FSO_EXE).empty())
    GTEST_SKIP()
        << "the Fortran program is not built (VELDRAN_FORTRAN is OFF or gfortran is missing)";
  // Not reached after a skip, because GTEST_SKIP returns from the test body.
  holds(FORTRAN_FSO_EXE, 'f');
}
