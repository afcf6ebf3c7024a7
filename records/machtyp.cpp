// The shared area machtyp (see records/machtyp.h); zero until the first probe.
#include "records/machtyp.h"

Machtyp machtyp;
