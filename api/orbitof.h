// The core's orbit for the library's, for the routines beside the library that
// take an orbit (the Python package's metadata).
//
// api/: the library's interface over the core. It never ends the process, prints or
// touches signals; it reports by exceptions and codes.
#pragma once

#include <veldran/insolation.h>
#include "core/geometry.h"

namespace veldran {

// std::invalid_argument for elements that make no orbit or a year beyond the
// almanac's calendar.
Sunorbit sunorbit(const Orbit& o);

}  // namespace veldran
