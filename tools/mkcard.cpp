// mkcard: veldran's input card from its values, and how the program reads a card.
//
//   mkcard DAY GMT DELT [INCDAY [SOLARC]]   writes the card to standard output
//   mkcard --explain CARD                   how the program reads the card of CARD
//
// The card has each value right-aligned in its field's columns (CARDFIELDS), written
// in the shortest text that the program's reading of the field (cardread,
// cardreadint) turns back into the very value of the argument (strtod: the same
// bits). INCDAY defaults to 1 and SOLARC to 0. A value that no text in its field
// gives (too wide, not a number, a fraction for INCDAY), or a DELT the program
// refuses (delttest), is named on standard error and no card is written (status 2).
// What looks wrong in the card written (cardwarnings) follows on standard error,
// the status still 0.
//
// --explain reads the first line of CARD as the program reads its card file, and
// shows each field's columns, their text, the value read or why it cannot be read
// and the rules the program applies to it, then the interval the first record
// covers, then what looks wrong in the card.
// Status 0, or 2 (one line on standard error) when a field cannot be read, or the
// file cannot be opened or holds no line.
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/timeaxis.h"
#include "platform/platform.h"
#include "platform/usage.h"

namespace {

constexpr int CARDUNIT = 5;  // the unit the program reads its card from
constexpr int NFIELDS = sizeof CARDFIELDS / sizeof CARDFIELDS[0];
// The arguments of INCDAY and SOLARC when they are not given.
constexpr const char* DEFAULTS[NFIELDS] = {nullptr, nullptr, nullptr, "1", "0"};
constexpr const char* PROG = "mkcard";

int lastcol(const Cardfield& f) {
  return f.col + f.width - 1;
}

std::string columns(const Cardfield& f) {
  return std::to_string(f.col) + "-" + std::to_string(lastcol(f));
}

// "DAY in columns 11-15, GMT 16-20, ...": the fields as the help names them.
std::string fieldlist() {
  std::string s;
  for (const Cardfield& f : CARDFIELDS)
    s += (s.empty() ? "" : ", ") + std::string(f.name) + (s.empty() ? " in columns " : " ") +
         columns(f);
  return s;
}

std::string help() {
  return std::string("usage: mkcard DAY GMT DELT [INCDAY [SOLARC]]\n") +
         "       mkcard --explain CARD\n"
         "       mkcard --help | --version\n"
         "\n"
         "Writes veldran's input card to standard output, each value in its field:\n" +
         fieldlist() +
         ".\n"
         "Each value is written in the shortest text that the program reads back to\n"
         "exactly that value. INCDAY defaults to 1, SOLARC to 0. DAY and GMT are the\n"
         "instant of the first input record's step: the end of the first interval, not\n"
         "its start. What looks wrong in the card (a day outside 1 to 366, say) is said\n"
         "on standard error.\n"
         "  mkcard 172 0 1800 1 1361 > Input_Cards\n"
         "\n"
         "  --explain CARD  how the program reads the first line of the file CARD: each\n"
         "                  field's columns, their text, the value read or why it cannot\n"
         "                  be read and the program's rules for it; the interval the\n"
         "                  first record covers; then what looks wrong\n"
         "\n"
         "Exit status:\n"
         "  0    the card was written; with --explain, every field reads\n"
         "  2    a usage error; a value that cannot be written in its field (too wide,\n"
         "       not a number, a fraction for INCDAY); a DELT the program refuses\n"
         "       (outside 1 to 86399 seconds); with --explain, a field that cannot be\n"
         "       read, or a file that cannot be opened or holds no line\n";
}

[[noreturn]] void badusage() {
  const std::string h = help();
  std::fputs(h.substr(0, h.find("\n       mkcard --help")).c_str(), stderr);
  std::fputs("\n", stderr);
  std::exit(2);
}

bool samebits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Whether text t, alone in a field, reads as x: the same bits.
bool readsback(const std::string& t, double x) {
  double v = 0.0;
  return cardread(t, 1, static_cast<int>(t.size()), v) == nullptr && samebits(v, x);
}

// The shortest text that the real field reads as x (finite): of the decimals of 1 to
// 17 significant digits, each written without an exponent and with one, the
// shortest that reads back.
std::string shortest(double x) {
  const std::string sign = std::signbit(x) ? "-" : "";
  std::string best;
  for (int p = 1; p <= 17; ++p) {
    // "d.ddde+XX": the digits D and the power of ten k of the last one, |x| ~ D x 10^k.
    char e[48];
    std::snprintf(e, sizeof e, "%.*e", p - 1, std::fabs(x));
    std::string D;
    const char* q = e;
    for (; *q != 'e'; ++q)
      if (*q != '.') D += *q;
    int k = std::atoi(q + 1) - static_cast<int>(D.size() - 1);
    for (; D.size() > 1 && D.back() == '0'; ++k) D.pop_back();
    const int n = static_cast<int>(D.size());
    std::string forms[2];
    if (k >= 0)
      forms[0] = D + std::string(static_cast<std::size_t>(k), '0');  // a whole number
    else if (n > -k)
      forms[0] = D.substr(0, static_cast<std::size_t>(n + k)) + "." +
                 D.substr(static_cast<std::size_t>(n + k));
    else
      forms[0] = std::string(".").append(static_cast<std::size_t>(-k - n), '0').append(D);
    if (k != 0) forms[1] = D + "E" + std::to_string(k);
    for (const std::string& f : forms)
      if (!f.empty() && (best.empty() || sign.size() + f.size() < best.size()) &&
          readsback(sign + f, x))
        best = sign + f;
  }
  return best;
}

// The text of argument arg in field f, or exits with status 2 naming what is wrong.
std::string fieldtext(const Cardfield& f, const char* arg) {
  char* end = nullptr;
  errno = 0;
  const double x = std::strtod(arg, &end);
  const bool range = errno == ERANGE;
  std::string t, why;
  if (end == arg || *end != '\0')
    why = "not a number";
  else if (!std::isfinite(x))
    why = range ? "beyond the largest real" : "not a finite number";
  else if (range && x == 0.0)
    why = "below the smallest real";
  else if (&f == &FINCDAY && x != std::trunc(x))
    why = "not a whole number, and the field holds an integer";
  if (why.empty()) {
    if (&f == &FINCDAY) {
      char s[400];
      std::snprintf(s, sizeof s, "%.0f", x == 0.0 ? 0.0 : x);  // no "-0"
      t = s;
    } else {
      t = shortest(x);
    }
    word v = 0;
    const int n = static_cast<int>(t.size());
    if (n > f.width)
      why = "its shortest exact form \"" + t + "\" takes " + std::to_string(n) +
            " columns, the field " + std::to_string(f.width);
    else if (&f == &FINCDAY ? cardreadint(t, 1, n, v) != nullptr || static_cast<double>(v) != x
                            : !readsback(t, x))
      why = "no text reads back as this value";
  }
  if (why.empty()) return t;
  errln(std::string(PROG) + ": " + f.name + " " + arg + " cannot be written in columns " +
        columns(f) + ": " + why);
  std::exit(2);
}

// The text of the card's columns of field f (blanks past the end of the line).
std::string fieldcols(std::string_view line, const Cardfield& f) {
  std::string s(static_cast<std::size_t>(f.width), ' ');
  for (int c = 0; c < f.width; ++c)
    if (static_cast<std::size_t>(f.col - 1 + c) < line.size())
      s[static_cast<std::size_t>(c)] = line[static_cast<std::size_t>(f.col - 1 + c)];
  return s;
}

// A real as the shortest %g text that gives it back, without an exponent when its
// whole part has at most 17 digits.
std::string show(double v) {
  char s[48];
  int p = 1;
  for (; p < 17; ++p) {
    std::snprintf(s, sizeof s, "%.*g", p, v);
    if (samebits(std::strtod(s, nullptr), v)) break;
  }
  std::snprintf(s, sizeof s, "%.0e", v);
  const int exp = std::atoi(std::strchr(s, 'e') + 1);
  if (exp >= p && exp < 17) p = exp + 1;
  std::snprintf(s, sizeof s, "%.*g", p, v);
  return s;
}

// What the program makes of field f's value, read into C.
std::string rules(const Cardfield& f, Cardvalues C) {
  if (&f == &FINCDAY)
    return std::to_string(C.INCDAY) + (C.INCDAY == 0 ? ": the day stays fixed for the whole run"
                                                     : ": the day advances at midnight");
  const std::string s = show(*fieldreal(C, f));
  // The program's time axis on two records one step apart takes DELT and GMT x 3600
  // into whole seconds as every run does; each field on its own, beside GMT 0 or a
  // step of one second.
  if (&f == &FDELT) {
    const Timeaxis T = timeaxis({C.DAY, 0.0, C.DELT, C.INCDAY, C.SOLARC}, 1, 2, 2);
    const std::string ends = std::string(", the program ends with code -1 (") + DELTRANGE + ")";
    if (T.code == -1 && C.DELT >= 1.0)
      return s + ": rounded to the nearest second a day or more" + ends;
    if (T.code == -1) return s + ": less than one whole second" + ends;
    if (T.code == UNWORD) return s + ": no 64-bit word holds its whole seconds, status 2";
    return s + ": used as " + std::to_string(T.IDELT) + " whole seconds (truncated)";
  }
  if (&f == &FGMT) {
    const Timeaxis T = timeaxis({C.DAY, C.GMT, 1.0, C.INCDAY, C.SOLARC}, 1, 2, 2);
    if (T.code == UNWORD)
      return s + ": GMT x 3600 = " + show(T.value) + " seconds, beyond a 64-bit word, status 2";
    return s + ": GMT x 3600 used as " + std::to_string(T.NSECC) + " whole seconds (truncated)";
  }
  if (&f == &FSOLARC && C.SOLARC <= 0.0)
    return s + ": 0 or less, the program uses " + show(solarconstant(C.SOLARC));
  return s;
}

int explain(const char* path) {
  if (const int e = uopen(CARDUNIT, path, Form::formatted, Status::old, false)) {
    errln(std::string(PROG) + ": cannot open file " + path + ": " + std::strerror(e));
    return 2;
  }
  std::string line;
  if (!ureadln(CARDUNIT, line)) {
    errln(std::string(PROG) + ": " + path +
          " holds no line: the program ends a run without a card with code -4");
    return 2;
  }
  std::printf("card: \"%s\" (the first line of %s)\n", line.c_str(), path);
  // Every field, the program's reading of it or why it cannot be read; the program
  // stops at the first that cannot (cardreadline), and says so in its words.
  Cardvalues C{};
  for (const Cardfield& f : CARDFIELDS) {
    const std::string text = std::string("\"").append(fieldcols(line, f)).append("\"");
    const char* why = cardreadfield(line, f, C);
    const std::string what = why ? std::string("cannot be read: ") + why : rules(f, C);
    std::printf("%-6s  columns %-5s  %-12s  %s\n", f.name, columns(f).c_str(), text.c_str(),
                what.c_str());
  }
  if (const Cardfail F = cardreadline(line, C)) {
    std::fflush(stdout);
    errln(std::string(PROG) + ": " + cardfailtext(line, F) +
          "; the program stops there (status 2)");
    return 2;
  }
  if (delttest(C.DELT) == 0) {
    const Timeaxis T = timeaxis(C, 1, 2, 2);
    if (T.code == 0)
      std::printf(
          "the first record: the mean over the NT3 model steps of %lld s that end at DAY %s, "
          "GMT %s (its step); NT3, the steps between the first two GRID records, comes from "
          "the input\n",
          static_cast<long long>(T.IDELT), show(C.DAY).c_str(), show(C.GMT).c_str());
  }
  for (const std::string& w : cardwarnings(line, C)) std::printf("warning: %s\n", w.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = usage(argc, argv, PROG, help().c_str()); rc >= 0) return rc;
  if (argc >= 2 && std::strcmp(argv[1], "--explain") == 0) {
    if (argc != 3) badusage();
    const int rc = explain(argv[2]);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? rc : 2;
  }
  if (argc < 4 || argc > NFIELDS + 1) badusage();
  std::string card(static_cast<std::size_t>(lastcol(FSOLARC)), ' ');
  for (int i = 0; i < NFIELDS; ++i) {
    const Cardfield& f = CARDFIELDS[i];
    const std::string t = fieldtext(f, i + 1 < argc ? argv[i + 1] : DEFAULTS[i]);
    card.replace(static_cast<std::size_t>(lastcol(f)) - t.size(), t.size(), t);
  }
  Cardvalues C;
  cardreadline(card, C);  // each field reads: its text was chosen to read back
  if (delttest(C.DELT) != 0) {
    errln(std::string(PROG) + ": " + DELTRANGE + " (DELT " + show(C.DELT) +
          "): veldran refuses the card (VELDRAN -1); no card written");
    return 2;
  }
  std::printf("%s\n", card.c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    errln(std::string(PROG) + ": cannot write standard output: " + std::strerror(errno));
    return 2;
  }
  for (const std::string& w : cardwarnings(card, C)) errln(std::string(PROG) + ": the card: " + w);
  return 0;
}
