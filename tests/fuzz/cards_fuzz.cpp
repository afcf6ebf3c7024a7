// Fuzz target: the card section cut from "Input_Cards" on arbitrary text, then the
// card read as the program reads it (cardreadline) and field by field
// (cardreadfield). The two agree; a field that cannot be read is the line's
// failure, said in cardfailtext's words; blanks within a field are not significant
// (its characters without them, at the end of its columns, read alike).
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzing.h"

namespace {

char ARG0[] = "veldran";
char* ARGV[] = {ARG0, nullptr};

// A property of the reader that does not hold: the input is a finding.
void require(bool holds) {
  if (!holds) std::abort();
}

// Field f of C as bits (INCDAY's word, or a real's pattern).
std::uint64_t bits(Cardvalues& C, const Cardfield& f) {
  if (const double* r = fieldreal(C, f)) return std::bit_cast<std::uint64_t>(*r);
  return static_cast<std::uint64_t>(C.INCDAY);
}

// The card with field f's characters moved, without their blanks, to the end of
// its columns (those past the end of the line being blanks).
std::string packed(const std::string& card, const Cardfield& f) {
  std::string chars;
  for (int c = f.col; c < f.col + f.width; ++c) {
    const auto k = static_cast<std::size_t>(c - 1);
    if (k < card.size() && card[k] != ' ') chars += card[k];
  }
  std::string line = card;
  line.resize(std::max(line.size(), static_cast<std::size_t>(f.col + f.width - 1)), ' ');
  line.replace(static_cast<std::size_t>(f.col - 1), static_cast<std::size_t>(f.width),
               std::string(static_cast<std::size_t>(f.width) - chars.size(), ' ') + chars);
  return line;
}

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
  Cardvalues C{};
  const Cardfail F = cardreadline(card, C);
  Cardvalues E{};
  for (const Cardfield& f : CARDFIELDS) {
    const char* why = cardreadfield(card, f, E);
    Cardvalues P{};
    require(cardreadfield(packed(card, f), f, P) == why && bits(P, f) == bits(E, f));
    if (why != nullptr) {
      // The first field that cannot be read: the line's failure, in its words.
      require(F.field == &f && F.why == why && bits(E, f) == 0);
      const std::string text = cardfailtext(card, F);
      const std::string head = "cannot read " + std::string(f.name) + " from card columns " +
                               std::to_string(f.col) + "-" + std::to_string(f.col + f.width - 1) +
                               " \"";
      const std::string tail = "\": " + std::string(why);
      require(text.size() >= head.size() + tail.size() && text.starts_with(head) &&
              text.ends_with(tail));
      return 0;
    }
    require(bits(C, f) == bits(E, f));
  }
  require(!F);
  // What the program then says of the card and does with its DELT.
  cardwarnings(card, C);
  fuzzing::guarded([&] { iword(C.DELT, "DELT"); });
  return 0;
}
