// pavorm: quantise a field to codes between its extremes, or rebuild it from codes
// (quantise.cpp), for the program: NBITS checked first.
//
// Ends the run: "PAVORM" -1 for NBITS above 32, -2 below 2.
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#include "jobctl/xit.h"
#include "packing/packing.h"

void pavorm(std::span<double> X, std::span<word> IX, std::span<word> IXPAK, word NWDS, word NBITS,
            double& XMIN, double& XMAX, word KIND) {
  if (NBITS > 32) xit("PAVORM", -1);
  if (NBITS < 2) xit("PAVORM", -2);
  quantise(X, IX, IXPAK, NWDS, NBITS, XMIN, XMAX, KIND);
}
