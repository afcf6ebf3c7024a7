// Shared area machtyp: the word sizes of the machine the run is on.
//   MACHINE  1: the machine word is 64 bits; 2: 32 bits.
//   INTSIZE  1: an integer takes the storage of a real; 2: half of it.
// Zero at start; filled by the command-line binding or the first nc4to8 call.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#pragma once

#include "platform/platform.h"

struct Machtyp {
  word MACHINE;
  word INTSIZE;
};
extern Machtyp machtyp;
