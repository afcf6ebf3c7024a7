// Fuzz target: the card section cut from "Input_Cards" on arbitrary text, then the
// card read from unit 5 and each of its fields.
#include <string>

#include "fuzzing.h"

namespace {

char ARG0[] = "veldran";
char* ARGV[] = {ARG0, nullptr};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterdir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::cleardir();
  fuzzing::putfile("Input_Cards", data, size);
  setargs(1, ARGV);
  std::string card;
  bool got = false;
  fuzzing::guarded([&] {
    word NF = 4;
    const word UNITS[] = {1, 2, CARDUNIT, LISTUNIT};
    jclpnt(NF, UNITS);
    got = ureadln(CARDUNIT, card);
  });
  if (!got) return 0;
  // Each field on its own: a field that is not a number ends only its own read.
  fuzzing::guarded([&] { cardreal(card, 11, 5, "DAY"); });
  fuzzing::guarded([&] { cardreal(card, 16, 5, "GMT"); });
  fuzzing::guarded([&] { iword(cardreal(card, 21, 10, "DELT"), "DELT"); });
  fuzzing::guarded([&] { cardint(card, 31, 5, "INCDAY"); });
  fuzzing::guarded([&] { cardreal(card, 36, 10, "SOLARC"); });
  return 0;
}
