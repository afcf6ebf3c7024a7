// The time axis of a run: from the card's values and the steps of the first, second
// and last records, the clock at the start of the first averaging interval and the
// number of output records, or the reason the program refuses the run. Pure: the
// program, the tools and the library take their clocks and time stamps from here.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/card.h"
#include "core/word.h"

// What timeaxis found. With code 0 every field holds; with a refusal, the fields
// computed before it (the program's listing line names some).
struct Timeaxis {
  // 0, the program's termination code of a refused run (-1, -3, -6, -7), or
  // UNWORD: a value that no word holds, named by what with its value.
  word code = 0;
  std::string_view what;
  double value = 0.0;
  word NT1 = 0, NT2 = 0;
  word NT3 = 0;         // NTNEXT - NT1, saturated at the ends of the word range
  word NOUT = 0;        // output records
  word IDELT = 0;       // DELT in whole seconds
  word NSEC = 0;        // start of the first interval, seconds after midnight of DAY
  double DAY = 0.0;     // its day (DAYFIX); one more than the instant's while NSEC < 0
  double GMT = 0.0;     // NSEC / 3600 (GMT0)
  double SOLARC = 0.0;  // the solar constant used
  word INCDAY = 0;
  double CARDDAY = 0.0;  // the card's DAY: the day of step NT1
  word NSECC = 0;        // GMT x 3600 in whole seconds: the clock at step NT1
};
constexpr word UNWORD = 2;

// The solar constant a card's SOLARC gives: itself, or flux::SOLARC0 for 0 or less.
double solarconstant(double SOLARC);

// -1 when DELT cannot be the model step of a time axis, else 0: its whole seconds
// (truncated, as the clock takes them) are less than one, or DELT rounded to the
// nearest second is a day or more. The program tests this as soon as it has read
// the card; DELTRANGE says why in every refusal.
word delttest(double DELT);
constexpr const char* DELTRANGE = "DELT outside 1 to 86399 seconds";

// The program's words for a time axis it refuses, without the listing's first
// column: for -3, -6 and -7 the line that names the steps (the program lists those
// of -6 and -7), for -1 DELTRANGE, for UNWORD the value no word holds.
std::string refusaltext(const Timeaxis& T);
// v right-aligned in w columns, or w asterisks when it needs more, as the listing
// writes numbers.
std::string listfield(word v, int w);

// The time axis of a run whose first GRID records are at steps NT1 and NTNEXT and
// whose last label read holds step NT2, checked in the program's order: DELT (-1),
// steps that do not increase (-6), an interval that begins before step 0 (-3), DELT
// and GMT x 3600 as words (UNWORD), and the clock over the whole run (-7).
Timeaxis timeaxis(const Cardvalues& C, word NT1, word NTNEXT, word NT2);

// Seconds from the start of day 1 to the end of the interval that ends at model
// step `step`, for time stamps: step NT1 is the card's instant, the whole days of
// DAY and GMT x 3600 in whole seconds as the clock counts them (a fractional DAY
// moves only the Sun), and each step is IDELT seconds. T holds a time axis.
double timestamp(const Timeaxis& T, word step);

// The interval of the record that ends at model step `step`, in the seconds of
// timestamp: its start (NT3 steps before), its end (timestamp(T, step)) and its
// middle, the mean of the two, where files of interval means are stamped.
struct Interval {
  double start = 0.0, end = 0.0, middle = 0.0;
};
Interval interval(const Timeaxis& T, word step);
