// xit: termination line and end of the run.
//
// Given:    NAME  text  the calling routine, cut or padded to 8 characters
//           N     word  the code
// Writes to the listing the 104-column line
//   "0" M "  END  " NAME8 M*9 N(I8)      M = "--------" for N >= 0, "********" else
// then ends the run: normally (status 0) for N >= 0 or N < -100, on the abort path
// (status 134) for N in -100..-1.
//
// Notes:
//  1. The sign chooses the marks and the range the kind of end, independently: a
//     code below -100 shows stars and still ends normally. No caller uses one.
//  2. xabort() and xstop() are the two ends that do not print a termination line.
//     The stop with a message ends with the abort status: its only use is an error.
//
// jobctl/: the command line and the end of a run, for the program and the tools. A
// failure here ends the run.
#include "jobctl/xit.h"

namespace {

constexpr std::string_view DASH = "--------";
constexpr std::string_view STAR = "********";
constexpr std::string_view ABORTMSG = "*** ABORT: run ended abnormally, exit status 134";

}  // namespace

[[noreturn]] void xit(std::string_view NAME, word N) {
  const std::string_view M = N >= 0 ? DASH : STAR;
  const std::string_view NAME8 = NAME.substr(0, 8);
  Line l;
  l.text("0").text(M).text("  END  ").text(NAME8).blanks(static_cast<int>(8 - NAME8.size()));
  l.repeat(M, 9).i(N, 8);
  uwriteln(LISTUNIT, l.view());
  if (N >= 0 || N < -100) endrun(0);
  xabort();
}

[[noreturn]] void xabort() {
  errln(ABORTMSG);
  endrun(ABORT_STATUS);
}

[[noreturn]] void xstop(std::string_view MSG) {
  errln(MSG);
  endrun(ABORT_STATUS);
}
