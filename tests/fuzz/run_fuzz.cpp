// Fuzz target: the whole run on an arbitrary card and input record file, through the
// fast program and, where affordable, through the straightforward one as well.
//
// The input is the card (its first line, at most 80 characters kept) followed by the
// bytes of the input record file. The program runs as the routine veldranrun, which
// starts each run's state anew and takes the evaluation as its argument.
// Output is bounded by a file-size limit of 1 MiB (a write past it ends the run
// through the record writer). The work of a run is its output records times the NT3
// model steps of each times the grid points, all asked for by the labels; inputs
// whose first two GRID records ask for more than 64 model steps per record are passed
// over so that each input runs in milliseconds. Where the first GRID record's grid
// has at most MAXSTRAIGHT points, the straightforward program runs too, and its
// status, listing and output file must equal the fast program's byte for byte.
#include <fenv.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/sizes.h"
#include "driver/veldran.h"
#include "fuzzing.h"
#include "records/records.h"

namespace {

constexpr long FSIZE = 1 << 20;
constexpr word MAXNT3 = 64;
constexpr word MAXSTRAIGHT = 2048;  // points of a grid that the straightforward run takes
constexpr std::size_t CARDLEN = 80;

char A0[] = "veldran", A1[] = "in.grd", A2[] = "out.fso", A3[] = "cards", A4[] = "output=list";
char* ARGV[] = {A0, A1, A2, A3, A4, nullptr};

word BUF[LHEAD + MAXX];

// The model steps per output record and the points of the grid that the first two
// GRID records ask for; 0 steps when there are not two.
struct Ask {
  word nt3 = 0, points = 0;
};
Ask ask() {
  Ask a;
  fuzzing::guarded([&] {
    uopenx(1, "in.grd", Form::unformatted, Status::old);
    const word GRID = nc4to8("GRID");
    word OK = LFALSE;
    recget(1, GRID, -1, -1, -1, BUF, MAXX, OK);
    if (!ltest(OK)) return;
    const word first = BUF[1];
    if (__builtin_mul_overflow(BUF[4], BUF[5], &a.points)) a.points = MAXX + 1;
    recget(1, GRID, -1, -1, -1, BUF, MAXX, OK);
    if (!ltest(OK) || __builtin_sub_overflow(BUF[1], first, &a.nt3)) a.nt3 = 0;
  });
  return a;
}

// One run: its status (0 for a run that returned, which none should), its listing
// and its output file.
struct Run {
  int status = 0;
  std::string listing, output;
};
std::string slurp(const char* name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
// The listing with the free space of the file system, which changes from one run to
// the next, left out of a refusal for want of room.
std::string listing() {
  std::string l = slurp("list");
  const std::string_view room = " BYTES, THEIR FILE SYSTEM HAS ";
  if (const auto at = l.find(room); at != std::string::npos)
    l.erase(at + room.size(), l.find(' ', at + room.size()) - (at + room.size()));
  return l;
}
Run run(bool straight) {
  std::remove("out.fso");
  std::remove("list");
  Run r;
  // The run starts as a new process would (veldranrun clears the shared areas and the
  // message flags): an input whose later GRID records are wider than its first has
  // the output label size the records beyond the computed field, so the rest of FSO,
  // which packing rebuilds in place, is written too.
  try {
    veldranrun(5, ARGV, straight);
  } catch (const Quit& q) {
    r.status = q.status;
  }
  try {
    uflushall(true);
  } catch (const Quit&) {
  }
  fedisableexcept(FE_ALL_EXCEPT);  // the run armed its traps; the fuzzer's own code runs on
  r.listing = listing();
  r.output = slurp("out.fso");
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterdir();
  const rlimit lim{FSIZE, FSIZE};
  setrlimit(RLIMIT_FSIZE, &lim);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::cleardir();
  const auto* nl = static_cast<const std::uint8_t*>(std::memchr(data, '\n', size));
  const std::size_t cardend = nl == nullptr ? size : static_cast<std::size_t>(nl - data);
  const std::size_t rest = nl == nullptr ? size : cardend + 1;
  fuzzing::putfile("cards", data, std::min(cardend, CARDLEN));
  fuzzing::putfile("in.grd", data + rest, size - rest);
  const Ask a = ask();
  if (a.nt3 > MAXNT3) return 0;
  const Run fast = run(false);
  if (a.points < 0 || a.points > MAXSTRAIGHT) return 0;
  const Run straight = run(true);
  if (fast.status != straight.status || fast.listing != straight.listing ||
      fast.output != straight.output) {
    std::fprintf(stderr,
                 "veldran and the straightforward program differ: status %d against %d, "
                 "listing %s, output %s\n",
                 fast.status, straight.status,
                 fast.listing == straight.listing ? "same" : "differs",
                 fast.output == straight.output ? "same" : "differs");
    std::fprintf(stderr, "fast listing:\n%s\nstraight listing:\n%s\n", fast.listing.c_str(),
                 straight.listing.c_str());
    std::abort();
  }
  return 0;
}
