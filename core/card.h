// The input card: one 80-column line whose columns 11-45 hold the run's five
// values. Reading it is pure: the program, the library and the tools read a card
// here, with the same columns and the same words for a field they cannot read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/word.h"

// The fields of the input card: its name, first column and width. The card ends at
// column 80; columns 1-10 and 46-80 hold no field.
struct Cardfield {
  const char* name;
  int col, width;
};
constexpr Cardfield CARDFIELDS[5] = {
    {"DAY", 11, 5}, {"GMT", 16, 5}, {"DELT", 21, 10}, {"INCDAY", 31, 5}, {"SOLARC", 36, 10}};
inline constexpr const Cardfield &FDAY = CARDFIELDS[0], &FGMT = CARDFIELDS[1],
                                 &FDELT = CARDFIELDS[2], &FINCDAY = CARDFIELDS[3],
                                 &FSOLARC = CARDFIELDS[4];
constexpr int CARDCOLS = 80;

// The five values of the input card as read.
struct Cardvalues {
  double DAY;     // day of the year at step NT1
  double GMT;     // hours after midnight at step NT1
  double DELT;    // model step, seconds; its whole seconds are used
  word INCDAY;    // 0: DAY stays fixed
  double SOLARC;  // solar constant; 0 or less gives flux::SOLARC0
};

// Card fields by column (col is 1-based). Blanks are not significant and an
// all-blank field is zero. nullptr, or why the field cannot be read ("not a
// number", "number too large", "not an integer", "integer too large"), v then 0.
const char* cardread(std::string_view card, int col, int width, double& v);
const char* cardreadint(std::string_view card, int col, int width, word& v);

// What looks wrong in a card the program reads all the same (C its values as read),
// one line each: digits outside the fields (columns 1-10 or past 45), a field with
// blanks between its characters (read as if they were not there), DAY outside 1 to
// 366, GMT outside 0 to 24. None for a card in its columns. (A DELT that delttest
// refuses is no warning: it ends the run.)
std::vector<std::string> cardwarnings(std::string_view line, const Cardvalues& C);
// A card's value as its notices show it (printf's %g: "1361", "0.4", "1e+10").
std::string cardvalue(double v);
