// cardread, cardreadint: numeric fields of an input card by column, without ending
// the run: the reason a field cannot be read comes back instead (cardfld.cpp ends
// the run with it, the library throws it).
//
// Blanks anywhere in a field are not significant and an all-blank field is zero;
// columns past the end of the line are blanks. A real may carry a decimal point
// anywhere (without one it is a whole number) and an exponent introduced by E or D.
// An integer is an optional sign and digits.
#include <cerrno>
#include <cfenv>
#include <cstdlib>

#include "core/card.h"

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

bool digits(const char*& p) {
  const char* q = p;
  while (*p >= '0' && *p <= '9') ++p;
  return p != q;
}

}  // namespace

const char* cardread(std::string_view card, int col, int width, double& v) {
  char s[FIELDMAX + 1];
  v = 0.0;
  if (squeeze(card, col, width, s) == 0) return nullptr;
  // sign, digits with an optional point, optional exponent
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  bool mant = digits(p);
  if (*p == '.') {
    ++p;
    mant = digits(p) || mant;
  }
  if (!mant) return "not a number";
  if (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!digits(p)) return "not a number";
  }
  if (*p != '\0') return "not a number";
  for (char& c : s)
    if (c == 'D' || c == 'd') c = 'E';
  // Beyond the largest real strtod raises overflow, which armed traps would turn
  // into a floating-point failure that names no field; the traps are held for the
  // conversion and its range is judged by errno instead.
  fenv_t env;
  feholdexcept(&env);
  errno = 0;
  const double x = std::strtod(s, nullptr);
  const int err = errno;
  fesetenv(&env);
  if (err == ERANGE && (x > 1.0 || x < -1.0)) return "number too large";
  v = x;
  return nullptr;
}

const char* cardreadint(std::string_view card, int col, int width, word& v) {
  char s[FIELDMAX + 1];
  v = 0;
  if (squeeze(card, col, width, s) == 0) return nullptr;
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  if (!digits(p) || *p != '\0') return "not an integer";
  errno = 0;
  const long long x = std::strtoll(s, nullptr, 10);
  if (errno == ERANGE) return "integer too large";
  v = x;
  return nullptr;
}
