// Shared area icom: the record buffer of the main routine, the label IBUF directly
// followed by MAXX data words.
//
// driver/: the program veldran. It ends the run and writes the listing.
#pragma once

#include <cstddef>

#include "core/sizes.h"
#include "platform/platform.h"

struct Icom {
  word IBUF[8];
  word DATA[MAXX];
};
static_assert(offsetof(Icom, DATA) == 8 * sizeof(word), "the data words follow the label");
extern Icom icom;
