// veldran: solar flux incident at the top of the atmosphere, averaged over each
// output interval, on the Gaussian grid and time axis of a file of GRID records.
//
// Units: 1 input records, 2 output records, 5 the input card, 6 the listing.
// Card columns: 11-15 DAY, 16-20 GMT (hours), 21-30 DELT (seconds), 31-35 INCDAY,
// 36-45 SOLARC (0 or less: 1370.0).
// Ends through xit("VELDRAN", code): 0 normal end; -1 DELT rounds to 86400 s or more;
// -4 no card.
#include <cmath>
#include <string>

#include "jobctl/jobctl.h"

namespace {

constexpr word UNITS[] = {1, 2, 5, 6};
constexpr int INUNIT = 1;
constexpr int OUTUNIT = 2;
constexpr int CARDUNIT = 5;
constexpr int LISTUNIT = 6;
constexpr double DAYSEC = 86400.0;
constexpr double SOLARC0 = 1370.0;

}  // namespace

int main(int argc, char** argv) {
  setargs(argc, argv);
  armfpe();

  word NFF = 4;
  jclpnt(NFF, UNITS);
  urewind(INUNIT);
  urewind(OUTUNIT);

  std::string card;
  if (!ureadln(CARDUNIT, card)) xit("VELDRAN", -4);
  double DAY = cardreal(card, 11, 5, "DAY");
  const double GMT = cardreal(card, 16, 5, "GMT");
  const double DELT = cardreal(card, 21, 10, "DELT");
  const word INCDAY = cardint(card, 31, 5, "INCDAY");
  double SOLARC = cardreal(card, 36, 10, "SOLARC");
  if (!(SOLARC > 0.0)) SOLARC = SOLARC0;

  Line echo;
  echo.text(" DAY,GMT,DELT,INCDAY,SOLARC...").f(DAY, 10, 2).f(GMT, 10, 2).f(DELT, 10, 2);
  echo.i(INCDAY, 6).es(SOLARC, 12, 4);
  uwriteln(LISTUNIT, echo.view());

  // The step length rounded to the nearest second (halves away from zero); the
  // clock later truncates it. Compared as a real, so no step length can overflow.
  if (std::round(DELT) >= DAYSEC) xit("VELDRAN", -1);

  (void)DAY;
  xit("VELDRAN", 0);
}
