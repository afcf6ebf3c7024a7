// sdet2: solar declination, month and Earth-Sun distance factor for a day, for the
// program: sunpos, with the distance factor left in the shared area eccent.
//
// Given:    DAY    day of the year
// Returned: COSSD, SINSD  cosine and sine of the solar declination
//           MNTH   month 1 to 12 of the day
//           eccent.RRSQ  the distance factor (sunpos)
//
// A DAY whose truncation (of DAY + 0.01) does not fit a word ends the run through
// the uncaught-failure path, naming DAY.
//
// driver/: the program veldran. It ends the run and writes the listing.
#include "driver/sdet2.h"
#include "core/sun.h"
#include "platform/platform.h"

#include "driver/eccent.h"

Eccent eccent;

void sdet2(double& COSSD, double& SINSD, word& MNTH, double DAY) {
  Sunvalues S;
  if (!sunpos(DAY, S)) iword(DAY + 0.01, "DAY");  // ends the run
  COSSD = S.COSD;
  SINSD = S.SIND;
  MNTH = S.MONTH;
  eccent.RRSQ = S.RRSQ;
}
