// Field packing: a field of reals as the payload of a data record.
#pragma once

#include <span>

#include "platform/platform.h"

void recpk2(std::span<word> IBUF, word MAXPK, std::span<double> LCM);
void pavorm(std::span<double> X, std::span<word> IX, std::span<word> IXPAK, word NWDS, word NBITS,
            double& XMIN, double& XMAX, word KIND);
void sbytesb(std::span<word> JPAK, std::span<const word> J, word NBITS, word IDIM);
void gbytesb(std::span<const word> JPAK, std::span<word> J, word NBITS, word IDIM);
void ieeepk(word NWDS, std::span<const double> LCM, std::span<word> IEEEF);
void encodr2(std::span<word> IEEEF, double X);
