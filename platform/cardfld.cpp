// cardreal, cardint: numeric fields of an input card by column (cardread.cpp); a
// field that cannot be read ends the run through failuser(), in cardfailtext's
// words: the field, its columns, its text and the reason.
#include "platform/platform.h"

double cardreal(std::string_view card, int col, int width, std::string_view what) {
  double v = 0.0;
  if (const char* why = cardread(card, col, width, v))
    failuser(cardfailtext(card, what, col, width, why));
  return v;
}

word cardint(std::string_view card, int col, int width, std::string_view what) {
  word v = 0;
  if (const char* why = cardreadint(card, col, width, v))
    failuser(cardfailtext(card, what, col, width, why));
  return v;
}
