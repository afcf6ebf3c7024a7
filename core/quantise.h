// Quantisation of a field's values into codes of NBITS bits between its extremes,
// as the packed records hold them; pure, for the program's packing and the library.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <span>

#include "core/word.h"

// pavorm's work without its check: NBITS must be 2 to 32.
void quantise(std::span<double> X, std::span<word> IX, std::span<word> IXPAK, word NWDS, word NBITS,
              double& XMIN, double& XMAX, word KIND);
