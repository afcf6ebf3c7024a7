// Numeric fields of an input card, read by column.
//
// Blanks anywhere in a field are not significant and an all-blank field is zero;
// columns past the end of the line are blanks. A real may carry a decimal point
// anywhere (without one it is a whole number) and an exponent introduced by E or D.
// An integer is an optional sign and digits.
#include "platform/platform.h"

#include <cerrno>
#include <cfenv>
#include <cstdlib>

namespace {

constexpr std::size_t FIELDMAX = 80;

// The field's characters without blanks, in s; returns their number.
std::size_t squeeze(std::string_view card, int col, int width, char (&s)[FIELDMAX + 1]) {
  std::size_t n = 0;
  for (int c = col; c < col + width; ++c) {
    const auto k = static_cast<std::size_t>(c - 1);
    if (k >= card.size()) break;
    if (card[k] != ' ' && n < FIELDMAX) s[n++] = card[k];
  }
  s[n] = '\0';
  return n;
}

[[noreturn]] void bad(std::string_view what, int col, int width, std::string_view card,
                      std::string_view why) {
  Line l;
  l.text("cannot read ").text(what).text(" from card columns ").i(col, 0).text("-");
  l.i(col + width - 1, 0).text(" \"");
  const auto k = static_cast<std::size_t>(col - 1);
  if (k < card.size()) l.text(card.substr(k, static_cast<std::size_t>(width)));
  l.text("\": ").text(why);
  fail(l.view());
}

bool digits(const char*& p) {
  const char* q = p;
  while (*p >= '0' && *p <= '9') ++p;
  return p != q;
}

}  // namespace

double cardreal(std::string_view card, int col, int width, std::string_view what) {
  char s[FIELDMAX + 1];
  if (squeeze(card, col, width, s) == 0) return 0.0;
  // sign, digits with an optional point, optional exponent
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  bool mant = digits(p);
  if (*p == '.') {
    ++p;
    mant = digits(p) || mant;
  }
  if (!mant) bad(what, col, width, card, "not a number");
  if (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!digits(p)) bad(what, col, width, card, "not a number");
  }
  if (*p != '\0') bad(what, col, width, card, "not a number");
  for (char& c : s)
    if (c == 'D' || c == 'd') c = 'E';
  // Beyond the largest real strtod raises overflow, which the run's armed traps
  // would turn into a floating-point failure inside it that names no field; the
  // traps are held for the conversion and its range is judged by errno instead.
  fenv_t env;
  feholdexcept(&env);
  errno = 0;
  const double v = std::strtod(s, nullptr);
  const int err = errno;
  fesetenv(&env);
  if (err == ERANGE && (v > 1.0 || v < -1.0)) bad(what, col, width, card, "number too large");
  return v;
}

word cardint(std::string_view card, int col, int width, std::string_view what) {
  char s[FIELDMAX + 1];
  if (squeeze(card, col, width, s) == 0) return 0;
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  if (!digits(p) || *p != '\0') bad(what, col, width, card, "not an integer");
  errno = 0;
  const long long v = std::strtoll(s, nullptr, 10);
  if (errno == ERANGE) bad(what, col, width, card, "integer too large");
  return v;
}
