// Fixed capacities shared by the main routine and its shared areas.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cstdint>

// Words of a field, and data words of a record buffer after its label:
// 193 x 96, the points of a grid of 96 rows of 193 points.
constexpr std::int64_t MAXX = 18528;
// Latitude rows of the latitude tables.
constexpr std::int64_t MAXLAT = 96;
