// The core's view of the library's nouns, for the files of api/: the core's orbit
// of an Orbit, and the core's time axis of a Card and Steps with the library's
// refusals.
//
// api/: the library's interface over the core. It never ends the process, prints or
// touches signals; it reports by exceptions and codes.
#pragma once

#include <veldran/insolation.h>

#include "core/sun.h"
#include "core/timeaxis.h"

namespace veldran {

// std::invalid_argument for elements that make no orbit or a year beyond the
// almanac's calendar.
Sunorbit sunorbit(const Orbit& o);

// The time axis of card and steps as fso, Run and cf::Timeaxis take it: the steps
// of the first, second and last records of a file of these records, each within the
// integers (else Refused -7), then the program's checks (Refused with its code and
// text); a card value that is not finite is Unrepresentable, one the clock cannot
// take as an integer cf::Unfit, naming it.
::Timeaxis axisof(const Card& card, const Steps& steps);

}  // namespace veldran
