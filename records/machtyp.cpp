// The shared area machtyp (see records/machtyp.h); zero until the first probe.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/machtyp.h"

Machtyp machtyp;
