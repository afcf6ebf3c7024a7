// The ends of a run, for the routines that only need to end it: the termination
// line through xit, the abort path and the stop with a message.
//
// jobctl/: the command line and the end of a run, for the program and the tools. A
// failure here ends the run.
#pragma once

#include <string_view>

#include "platform/platform.h"

// Ends the run with the termination line; a code in -100..-1 takes the abort path.
[[noreturn]] void xit(std::string_view NAME, word N);
// The abort path: a notice on standard error, units closed, exit status 134.
[[noreturn]] void xabort();
// The stop with a message: the message on standard error, units closed.
[[noreturn]] void xstop(std::string_view MSG);
