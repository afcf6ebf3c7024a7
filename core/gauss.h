// The Gaussian grid: the nodes (sines of the latitudes) and weights of a
// hemisphere, the normalised Legendre polynomials they come from, the nodes of
// larger grids, and the global latitude tables south to north.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <span>

#include "core/word.h"

// The system's <limits.h> defines NZERO (the default nice value); here it is the
// number of Gaussian rows in a hemisphere.
#include <climits>
#undef NZERO

// The constants of the grid, literal as the algorithm gives them. The system has
// three values of pi (this one, trigl's and the flux's; the orbit's equals this one)
// and keeps them apart. Every bit of each is part of the result: the geometry tests
// pin their patterns.
namespace gauss {
constexpr double PI = 3.1415926535898;       // gaussg: first guesses of the nodes
constexpr double XLIM = 1.0E-13;             // gaussg: Newton stops at this correction
constexpr double SQR2 = 1.4142135623730951;  // ordleg: sqrt(2), the degree-0 factor
constexpr double PIT = 3.14159265;           // trigl: PIT x 0.5 is the pole's latitude
}  // namespace gauss

void gaussg(word NZERO, std::span<double> F, std::span<double> WT, std::span<double> SIA,
            std::span<double> RAD, std::span<double> WOCS);
void ordleg(double& SX, double COA, word IR);
// The Gaussian grid of N rows (even), south to north, to the last bit of a double:
// for grids beyond the program's 96 rows (gaussl.cpp).
void gaussl(word N, std::span<double> SINL, std::span<double> COSL, std::span<double> W,
            std::span<double> LAT);
void trigl(word ILATH, std::span<double> SR, std::span<double> WR, std::span<double> CR,
           std::span<double> RADR, std::span<double> WOSQ);
