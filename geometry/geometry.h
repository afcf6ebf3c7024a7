// Astronomy and grid geometry: Gaussian latitudes and weights, the global latitude
// tables, and the Sun's declination and distance factor for a day of the year.
#pragma once

#include <span>

#include "platform/platform.h"

// The system's <limits.h> defines NZERO (the default nice value); here it is the
// number of Gaussian rows in a hemisphere.
#include <climits>
#undef NZERO

void gaussg(word NZERO, std::span<double> F, std::span<double> WT, std::span<double> SIA,
            std::span<double> RAD, std::span<double> WOCS);
void ordleg(double& SX, double COA, word IR);
void trigl(word ILATH, std::span<double> SR, std::span<double> WR, std::span<double> CR,
           std::span<double> RADR, std::span<double> WOSQ);
void sdet2(double& COSSD, double& SINSD, word& MNTH, double DAY);
void angles(double& TANOMAL, double& TLAMBDA, double DAYPYR, double EQNX, double ECC, double OMEGA,
            double DAY);

// x to the integer power n (n >= 0) by squaring, from the lowest bit up:
// x^3 = x * x^2, x^6 = x^2 * x^4, x^7 = (x * x^2) * x^4.
double ipow(double x, int n);
// x to the real power y.
double rpow(double x, double y);
