// The Sun of a day for the program's main routine.
//
// driver/: the program veldran. It ends the run and writes the listing.
#pragma once

#include "core/word.h"

// sunpos for the program: ends the run on a DAY sunpos refuses, and leaves the
// distance factor in the shared area eccent.
void sdet2(double& COSSD, double& SINSD, word& MNTH, double DAY);
