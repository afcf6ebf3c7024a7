// Labelled record files: the label, character words, the length rule, reading and
// writing record pairs, and the machine description.
#pragma once

#include <span>
#include <string_view>

#include "platform/platform.h"

// Machine description.
word me32o64(word dummy = 0);
word inteflt(word dummy = 0);
word lendian();
