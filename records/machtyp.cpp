// The shared area machtyp (see include/machtyp.h); zero until the first probe.
#include "include/machtyp.h"

Machtyp machtyp;
