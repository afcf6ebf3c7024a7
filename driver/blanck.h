// Shared area blanck: the field FSO being accumulated, point (I, J) at (J-1) ILG1 + I.
//
// driver/: the program veldran. It ends the run and writes the listing.
#pragma once

#include "core/sizes.h"

struct Blanck {
  double FSO[MAXX];
};
extern Blanck blanck;
