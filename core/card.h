// The input card: one 80-column line whose columns 11-45 hold the run's five
// values. Reading it is pure: the program, the library and the tools read a card
// here, with the same columns and the same words for a field they cannot read.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/word.h"

// The fields of the input card: its name, first column and width. The card ends at
// column 80; columns 1-10 and 46-80 hold no field. One table for the whole program
// (inline): a field is known by its address in it.
struct Cardfield {
  const char* name;
  int col, width;
};
inline constexpr Cardfield CARDFIELDS[5] = {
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

// Why a field cannot be read. Each has one address, so that a reader tells them
// apart by it.
inline constexpr char NOTREAL[] = "not a number";
inline constexpr char BIGREAL[] = "number too large";  // beyond the largest real
inline constexpr char NOTINT[] = "not an integer";
inline constexpr char BIGINT[] = "integer too large";  // beyond a 64-bit word

// Card fields by column (col is 1-based). Blanks are not significant and an
// all-blank field is zero. nullptr, or why the field cannot be read (one of the
// reasons above), v then 0.
const char* cardread(std::string_view card, int col, int width, double& v);
const char* cardreadint(std::string_view card, int col, int width, word& v);

// The first field of a card that cannot be read, and why; false when every field
// reads.
struct Cardfail {
  const Cardfield* field = nullptr;
  const char* why = nullptr;
  explicit operator bool() const { return field != nullptr; }
  // A number written right but beyond what a real or a word holds, rather than
  // text that is not a number.
  bool beyond() const { return why == BIGREAL || why == BIGINT; }
};

// The member of C that the real field f (one of CARDFIELDS) holds; nullptr for
// INCDAY, an integer.
double* fieldreal(Cardvalues& C, const Cardfield& f);
// Field f (one of CARDFIELDS) of the card into its member of C (INCDAY an integer,
// the others reals): nullptr, or why it cannot be read.
const char* cardreadfield(std::string_view card, const Cardfield& f, Cardvalues& C);
// The card: its fields in column order into C (zero first), as the program reads
// its card, stopping at the first that cannot be read. The program, the library
// and the tools all read a card here.
Cardfail cardreadline(std::string_view card, Cardvalues& C);
// The words for a field that cannot be read, the same wherever a card is read:
//   cannot read DELT from card columns 21-30 "     18OO.": not a number
// with the field's columns as the card holds them (cut where the line ends).
std::string cardfailtext(std::string_view card, const Cardfail& F);
std::string cardfailtext(std::string_view card, std::string_view name, int col, int width,
                         std::string_view why);

// What looks wrong in a card the program reads all the same (C its values as read),
// one line each: digits outside the fields (columns 1-10 or past 45), a field with
// blanks between its characters (read as if they were not there), DAY outside 1 to
// 366, GMT outside 0 to 24. None for a card in its columns. (A DELT that delttest
// refuses is no warning: it ends the run.)
std::vector<std::string> cardwarnings(std::string_view line, const Cardvalues& C);
// A card's value as its notices show it (printf's %g: "1361", "0.4", "1e+10").
std::string cardvalue(double v);
