// Shared area eccent: the Earth-Sun distance factor of the last sdet2 call.
//
// driver/: the program veldran. It ends the run and writes the listing.
#pragma once

struct Eccent {
  double RRSQ;  // (a/r)^2 sqrt(1 - e^2): scales the solar constant; mean 1 over a year
};
extern Eccent eccent;
