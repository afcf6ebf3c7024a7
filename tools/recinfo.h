// The tool recinfo as a routine: one listing from its command line (argc, argv as
// main has them), returning its exit status; failures of the record routines end
// the process through quit(). main (recinfomain.cpp) calls it; so does the fuzz
// target of the tools.
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#pragma once

int recinfo(int argc, char** argv);
