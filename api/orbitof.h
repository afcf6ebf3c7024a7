// The core's orbit for the library's, for the routines beside the library that
// take an orbit (the Python package's metadata).
#pragma once

#include <veldran/insolation.h>
#include "core/geometry.h"

namespace veldran {

// std::invalid_argument for elements that make no orbit or a year beyond the
// almanac's calendar.
Sunorbit sunorbit(const Orbit& o);

}  // namespace veldran
