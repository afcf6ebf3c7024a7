// The transcendental functions every result is computed with: the one place the
// core takes them from.
//
// They are the project's own and correctly rounded: for every double argument in
// their domain they return the double nearest to the exact value (ties to even; of
// these only x^1.5 has ties, and exact values), on every machine, compiler and C
// library, with or without a fused multiply-add (crsincos.cpp, crasin.cpp,
// cratan2.cpp, crpow.cpp: the methods and their bounds). No C library function
// computes a result of the core but the exact ones (square root, scaling by powers
// of two).
//
// They compute in round-to-nearest, the environment of every run and library call
// (core/fpenv.h). An argument outside the domain (an infinity for sin and cos,
// beyond [-1, 1] for asin and acos, below 0 for x^1.5) gives NaN and raises
// "invalid", and NaN gives NaN, as the C library's do; x^1.5 beyond the range
// overflows to infinity; nothing else raises an exception but "inexact".
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/simd.h"

namespace cr {

double sin(double x);
double cos(double x);
// cos(base + (k0 + I) step) into out[I], I = 0 to n - 1: the values cr::cos gives,
// L at a time on vector path P (the argument as that expression rounds it).
void cosline(Simd P, double base, double k0, double step, std::size_t n, double* out);
// cos(base + add[I]) into out[I], I = 0 to n - 1: the values cr::cos gives, L at a
// time on vector path P.
void cosarray(Simd P, double base, const double* add, std::size_t n, double* out);
// sin(base + add[I]) into out[I]: the values cr::sin gives, the same way.
void sinarray(Simd P, double base, const double* add, std::size_t n, double* out);

double asin(double x);
double acos(double x);
double atan2(double y, double x);
// x^1.5, the one real power the results take: as a correctly rounded general
// power function gives it (crpow.cpp).
double powthreehalves(double x);

// The constants of crtables.cpp (scripts/crtables).
extern const std::uint64_t TWOOPI[36];    // 2/pi: 64 bits a word after the point
extern const std::uint64_t PIO2FRAC[20];  // pi/2 - 1, the same way
extern const double PIO2[2];              // pi/2 as a double and the rest
extern const double PIO2CW[3];            // pi/2 in three parts, the first two short
extern const double ATAN8[9];             // atan(j/8), j = 0 to 8
extern const double SINCOS128[102][4];    // sin, cos of i/128 as a double and the rest

// |x| = (4j + q) pi/2 + f pi/2 with |f| <= 1/2: returns q and writes |f| to F[0] to
// F[N - 1], 64 bits a word after the point, truncated (error below 2^(-64 N + 1)),
// and whether f < 0 to NEG. For finite x with |x| >= 2^-80, N from 1 to 16
// (crslow.cpp).
int reduce(double x, std::uint64_t* F, int N, bool& NEG);

// sin r (cosine false) or cos r of r = rh + rl, 0 <= rh <= 0.79, |rl| <= 2^-52 rh,
// as hi + lo within 2^-68 of it: the fast phase's evaluation (crsincos.cpp).
void sincoskernel(double rh, double rl, bool cosine, double& hi, double& lo);

// The accurate phase of sin (cosine false) and cos: multiple precision, widened
// until the rounding is certain. For finite x with |x| >= 2^-27.
double sincosslow(double x, bool cosine);
// The accurate phase of asin (arccos false) and acos, from th + tl near asin |x|
// (within 2^-60 of it). For 2^-55 <= |x| < 1.
double asinacosslow(double x, bool arccos, double th, double tl);
// The accurate phase of atan2: m pi/2 + sign theta, theta = atan(N / D) and th + tl
// near it (within 2^-60 of it), 1 <= D < 2, 2^-58 <= N / D <= 1.
double atan2slow(double N, double D, int m, double sign, double th, double tl);

}  // namespace cr
