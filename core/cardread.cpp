// cardread, cardreadint: numeric fields of an input card by column; cardreadline:
// the whole card by CARDFIELDS; cardfailtext: the words for a field that cannot be
// read. None ends the run: the reason comes back instead (the program ends the run
// with its text, the library throws it, the tools print it).
//
// Blanks anywhere in a field are not significant and an all-blank field is zero;
// columns past the end of the line are blanks. A real may carry a decimal point
// anywhere (without one it is a whole number) and an exponent introduced by E or D.
// An integer is an optional sign and digits.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <iterator>
#include <string>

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
  if (!mant) return NOTREAL;
  if (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!digits(p)) return NOTREAL;
  }
  if (*p != '\0') return NOTREAL;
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
  if (err == ERANGE && (x > 1.0 || x < -1.0)) return BIGREAL;
  v = x;
  return nullptr;
}

const char* cardreadint(std::string_view card, int col, int width, word& v) {
  char s[FIELDMAX + 1];
  v = 0;
  if (squeeze(card, col, width, s) == 0) return nullptr;
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  if (!digits(p) || *p != '\0') return NOTINT;
  errno = 0;
  const long long x = std::strtoll(s, nullptr, 10);
  if (errno == ERANGE) return BIGINT;
  v = x;
  return nullptr;
}

double* fieldreal(Cardvalues& C, const Cardfield& f) {
  double* const real[] = {&C.DAY, &C.GMT, &C.DELT, nullptr, &C.SOLARC};
  static_assert(std::size(real) == std::size(CARDFIELDS));
  return real[&f - CARDFIELDS];
}

const char* cardreadfield(std::string_view card, const Cardfield& f, Cardvalues& C) {
  if (&f == &FINCDAY) return cardreadint(card, f.col, f.width, C.INCDAY);
  return cardread(card, f.col, f.width, *fieldreal(C, f));
}

Cardfail cardreadline(std::string_view card, Cardvalues& C) {
  C = Cardvalues{};
  for (const Cardfield& f : CARDFIELDS)
    if (const char* why = cardreadfield(card, f, C)) return {&f, why};
  return {};
}

std::string cardfailtext(std::string_view card, std::string_view name, int col, int width,
                         std::string_view why) {
  std::string s = "cannot read ";
  s.append(name).append(" from card columns ").append(std::to_string(col)).append("-");
  s.append(std::to_string(col + width - 1)).append(" \"");
  if (const auto k = static_cast<std::size_t>(col - 1); k < card.size())
    s.append(card.substr(k, static_cast<std::size_t>(width)));
  return s.append("\": ").append(why);
}

std::string cardfailtext(std::string_view card, const Cardfail& F) {
  return cardfailtext(card, F.field->name, F.field->col, F.field->width, F.why);
}
