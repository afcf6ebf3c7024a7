// Field packing: a field of reals as the payload of a data record.
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#pragma once

#include <span>

#include "core/bitfld.h"
#include "core/quantise.h"
#include "platform/platform.h"

void recpk2(std::span<word> IBUF, word MAXPK, std::span<double> LCM);
// Clears the once-per-run message flags, as a run starts.
void recpk2new();
void pavorm(std::span<double> X, std::span<word> IX, std::span<word> IXPAK, word NWDS, word NBITS,
            double& XMIN, double& XMAX, word KIND);
void sbytesb(std::span<word> JPAK, std::span<const word> J, word NBITS, word IDIM);
void gbytesb(std::span<const word> JPAK, std::span<word> J, word NBITS, word IDIM);
void ieeepk(word NWDS, std::span<const double> LCM, std::span<word> IEEEF);
void encodr2(std::span<word> IEEEF, double X);

// Prints "0*** ERROR *** <who>: <what>" and takes the abort path when NBITS is
// outside 1..32 or the machine type is not the 64-bit one built here.
void bitchk(std::string_view who, word NBITS);
