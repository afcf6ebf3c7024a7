// Fuzz target: the whole run on an arbitrary input record file with a fixed card.
//
// The program's main routine is built into this target as veldranmain. Output is
// bounded by a file-size limit of 1 MiB (a write past it ends the run through the
// record writer). The work of a run is its output records times the NT3 model steps
// of each times the grid points, all asked for by the labels; inputs whose first
// two GRID records ask for more than 64 model steps per record are passed over so
// that each input runs in milliseconds.
#include <fenv.h>
#include <sys/resource.h>

#include "fuzzing.h"
#include "include/sizes.h"
#include "records/records.h"

int veldranmain(int argc, char** argv);

namespace {

constexpr long FSIZE = 1 << 20;
constexpr word MAXNT3 = 64;
const char CARD[] = "           172.   6.     1800.    1   1.361E3\n";

char A0[] = "veldran", A1[] = "in.grd", A2[] = "out.fso", A3[] = "cards", A4[] = "output=/dev/null";
char* ARGV[] = {A0, A1, A2, A3, A4, nullptr};

word BUF[LHEAD + MAXX];

// The model steps per output record that the first two GRID records ask for, or 0.
word steps() {
  word first = 0, nt3 = 0;
  fuzzing::guarded([&] {
    uopenx(1, "in.grd", Form::unformatted, Status::old);
    const word GRID = nc4to8("GRID");
    word OK = LFALSE;
    recget(1, GRID, -1, -1, -1, BUF, MAXX, OK);
    if (!ltest(OK)) return;
    first = BUF[1];
    recget(1, GRID, -1, -1, -1, BUF, MAXX, OK);
    if (ltest(OK) && !__builtin_sub_overflow(BUF[1], first, &nt3)) return;
    nt3 = 0;
  });
  return nt3;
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
  fuzzing::putfile("in.grd", data, size);
  if (steps() > MAXNT3) return 0;
  fuzzing::putfile("cards", reinterpret_cast<const std::uint8_t*>(CARD), sizeof CARD - 1);
  fuzzing::guarded([] { veldranmain(5, ARGV); });
  fedisableexcept(FE_ALL_EXCEPT);  // the run armed its traps; the fuzzer's own code runs on
  return 0;
}
