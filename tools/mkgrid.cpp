// mkgrid: write a file of GRID record pairs, as a model run would leave them, for
// trying veldran out and for its tests.
//
//   mkgrid FILE ILG1 ILAT NREC STEP1 STEPINC [NPACK [little|big]]
//
// Writes NREC pairs with steps STEP1, STEP1 + STEPINC, ..., a field of ILG1 x ILAT
// values (a smooth pattern) packed at density NPACK (default 2), in the machine's
// byte order or big-endian. Exit status 0, or 1 with a usage line; --help and
// --version as on every program of the system.
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/usage.h"
#include "records/records.h"

namespace {

constexpr int UNIT = 1;

constexpr const char* HELP =
    "usage: mkgrid FILE ILG1 ILAT NREC STEP1 STEPINC [NPACK [little|big]]\n"
    "       mkgrid --help | --version\n"
    "\n"
    "Writes NREC GRID record pairs to FILE, as a model run would leave them, for\n"
    "veldran's input: steps STEP1, STEP1 + STEPINC, ..., name ST, level 1, a smooth\n"
    "field of ILG1 x ILAT values (points per row x rows) packed at density NPACK\n"
    "(default 2), in little-endian (the default) or big-endian records.\n"
    "\n"
    "Exit status:\n"
    "  0    the file was written\n"
    "  1    a usage error, or FILE cannot be opened\n"
    "  134  a record could not be written (termination line RECPUT on standard output)\n";

// The usage line, the first of the help, on standard error.
[[noreturn]] void badusage() {
  std::fwrite(HELP, 1, static_cast<std::size_t>(std::strchr(HELP, '\n') + 1 - HELP), stderr);
  std::exit(1);
}

word number(const char* s) {
  char* end = nullptr;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || *end != '\0') badusage();
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = usage(argc, argv, "mkgrid", HELP); rc >= 0) return rc;
  if (argc < 7 || argc > 9) badusage();
  const word ILG1 = number(argv[2]);
  const word ILAT = number(argv[3]);
  const word NREC = number(argv[4]);
  const word STEP1 = number(argv[5]);
  const word STEPINC = number(argv[6]);
  const word NPACK = argc > 7 ? number(argv[7]) : 2;
  const std::string order = argc > 8 ? argv[8] : "little";
  if (ILG1 < 1 || ILAT < 1 || ILG1 * ILAT > 10000000 || (order != "little" && order != "big"))
    badusage();
  if (order == "big") setenv("FORT_CONVERT1", "BIG_ENDIAN", 1);
  if (const int e = uopen(UNIT, argv[1], Form::unformatted, Status::unknown, false)) {
    std::fprintf(stderr, "mkgrid: cannot open file %s\n", argv[1]);
    (void)e;
    return 1;
  }
  const auto n = static_cast<std::size_t>(ILG1 * ILAT);
  std::vector<double> g(n);
  std::vector<word> buf(8 + n);
  for (word r = 0; r < NREC; ++r) {
    for (std::size_t k = 0; k < n; ++k)
      g[k] = 250.0 + 30.0 * std::sin(0.01 * double(k) + 0.1 * double(r));
    const word head[8] = {nc4to8("GRID"), STEP1 + r * STEPINC, nc4to8("  ST"), 1, ILG1, ILAT, 0,
                          NPACK};
    std::copy(head, head + 8, buf.begin());
    putfld2(UNIT, g, buf, static_cast<word>(n));
  }
  endrun(0);
}
