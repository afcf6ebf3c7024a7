// trigl: the global latitude tables from those of one hemisphere, in place.
//
// Given:    ILATH  rows per hemisphere
//           SR, WR, CR, RADR, WOSQ  elements 1 to ILATH from gaussg, pole to
//                  equator: sine of latitude, weight, cosine of latitude,
//                  colatitude, weight over squared cosine
// Returned: the same arrays, elements 1 to 2 ILATH, south to north: sine and
//           latitude negative in the south, the others mirrored
//
// Notes:
//  1. PIH = 3.14159265 x 0.5, from the 9-digit literal gauss::PIT: the latitudes are
//     PIH minus the colatitude, about 1.8E-9 radians short of the true ones. Kept.
//  2. Each pair (J, K = 2 ILATH + 1 - J) is finished before the next; K > ILATH >= J,
//     so no element is read after another pair overwrote it.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include "core/gauss.h"

void trigl(word ILATH, std::span<double> SR, std::span<double> WR, std::span<double> CR,
           std::span<double> RADR, std::span<double> WOSQ) {
  const double PIH = gauss::PIT * 0.5;
  const word ILAT = ILATH * 2;
  for (word J = 1; J <= ILATH; ++J) {
    const word j = J - 1;     // row J, from 0
    const word k = ILAT - J;  // row ILAT + 1 - J, from 0
    CR[k] = CR[j];
    WR[k] = WR[j];
    WOSQ[k] = WOSQ[j];
    SR[k] = SR[j];
    SR[j] = -SR[j];
    RADR[k] = PIH - RADR[j];
    RADR[j] = -RADR[k];
  }
}
