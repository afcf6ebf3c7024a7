// Job control: binding units to the files of the command line, and the end of a run.
#pragma once

#include <span>
#include <string_view>

#include "include/jclpnt.h"
#include "platform/platform.h"

// Ends the run with the termination line; a code in -100..-1 takes the abort path.
[[noreturn]] void xit(std::string_view NAME, word N);
// The abort path: a notice on standard error, units closed, exit status 134.
[[noreturn]] void xabort();
// The stop with a message: the message on standard error, units closed.
[[noreturn]] void xstop(std::string_view MSG);

void jclpnt(word& NF, std::span<const word> IU);
void ofappnd(int UNIT, std::string_view FILNAME, Form FORMAT, word& IOS);
void dirtst(const Argtext& ARG, word& LDIR, word& LENDIR, Argtext& DIRNAM);
