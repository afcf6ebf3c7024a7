// The program veldran as a routine: one run from its command line (argc, argv as
// main has them), returning main's status where the run returns at all (--help,
// --version); every other end leaves through quit(). straight chooses the
// straightforward evaluation (the program veldran_straight) over the fast one.
#pragma once

int veldranrun(int argc, char** argv, bool straight);
