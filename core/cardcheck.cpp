// cardwarnings: what looks wrong in an input card that the program reads all the
// same. A card typed free-form ("172 0 3600 1 1361") is read by columns as DAY 113,
// GMT 61 and DELT 0; these lines say so before the run's numbers are believed.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <cctype>
#include <cstdio>

#include "core/timeaxis.h"

namespace {

// The text of columns col to col + width - 1 of line (blanks past its end).
std::string columns(std::string_view line, int col, int width) {
  std::string s(static_cast<std::size_t>(width), ' ');
  for (int c = 0; c < width; ++c)
    if (static_cast<std::size_t>(col - 1 + c) < line.size())
      s[static_cast<std::size_t>(c)] = line[static_cast<std::size_t>(col - 1 + c)];
  return s;
}

bool hasdigit(std::string_view s) {
  for (const char c : s)
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) return true;
  return false;
}

// Whether s has a blank between two characters that are not blanks.
bool gap(std::string_view s) {
  const auto a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a != std::string_view::npos && s.substr(a, b - a + 1).find(' ') != std::string_view::npos;
}

}  // namespace

std::string cardvalue(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

std::vector<std::string> cardwarnings(std::string_view line, const Cardvalues& C) {
  std::vector<std::string> w;
  const int first = CARDFIELDS[0].col, end = FSOLARC.col + FSOLARC.width;  // 11, 46
  if (const std::string s = columns(line, 1, first - 1); hasdigit(s))
    w.push_back("digits in columns 1-10 (\"" + s + "\"), where the card has no field: DAY is " +
                "in columns 11-15, GMT 16-20, DELT 21-30, INCDAY 31-35, SOLARC 36-45");
  if (const std::string s = columns(line, end, CARDCOLS - end + 1); hasdigit(s))
    w.push_back("digits past column 45 (\"" + s.substr(0, s.find_last_not_of(' ') + 1) +
                "\"), where the card has no field");
  for (const Cardfield& f : CARDFIELDS)
    if (const std::string s = columns(line, f.col, f.width); gap(s))
      w.push_back(std::string(f.name) + " in columns " + std::to_string(f.col) + "-" +
                  std::to_string(f.col + f.width - 1) + " (\"" + s +
                  "\") has blanks between its characters, which are read as if not there");
  if (!(C.DAY >= 1.0 && C.DAY < 367.0))
    w.push_back("DAY " + cardvalue(C.DAY) + " is outside 1 to 366");
  if (!(C.GMT >= 0.0 && C.GMT <= 24.0))
    w.push_back("GMT " + cardvalue(C.GMT) + " is outside 0 to 24 hours");
  return w;
}
