// cardreal, cardint: numeric fields of an input card by column (cardread.cpp); a
// field that cannot be read ends the run through failuser(), naming the field, its
// columns, its text and the reason.
#include "platform/platform.h"

namespace {

[[noreturn]] void bad(std::string_view what, int col, int width, std::string_view card,
                      std::string_view why) {
  Line l;
  l.text("cannot read ").text(what).text(" from card columns ").i(col, 0).text("-");
  l.i(col + width - 1, 0).text(" \"");
  const auto k = static_cast<std::size_t>(col - 1);
  if (k < card.size()) l.text(card.substr(k, static_cast<std::size_t>(width)));
  l.text("\": ").text(why);
  failuser(l.view());
}

}  // namespace

double cardreal(std::string_view card, int col, int width, std::string_view what) {
  double v = 0.0;
  if (const char* why = cardread(card, col, width, v)) bad(what, col, width, card, why);
  return v;
}

word cardint(std::string_view card, int col, int width, std::string_view what) {
  word v = 0;
  if (const char* why = cardreadint(card, col, width, v)) bad(what, col, width, card, why);
  return v;
}
