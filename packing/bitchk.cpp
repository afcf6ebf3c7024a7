// bitchk: the checks of sbytesb and gbytesb before any code is touched.
//
// Given:    who    the routine name for the error line
//           NBITS  width of a code field
// Prints "0*** ERROR *** <who>: NBITS > 32 IS ILLEGAL." (or "NBITS < 1 IS ILLEGAL.",
// or "ILLEGAL MACHINE TYPE." when machtyp is not the 64-bit machine, the only one
// built) and takes the abort path.
//
// packing/: packed records, for the program and the tools. A failure here ends the
// run.
#include "core/bitfld.h"

#include "jobctl/xit.h"
#include "records/machtyp.h"

void bitchk(std::string_view who, word NBITS) {
  const char* what = nullptr;
  if (NBITS > 32)
    what = ": NBITS > 32 IS ILLEGAL.";
  else if (NBITS < 1)
    what = ": NBITS < 1 IS ILLEGAL.";
  else if (machtyp.MACHINE != 1)
    what = ": ILLEGAL MACHINE TYPE.";
  if (what == nullptr) return;
  Line l;
  l.text("0*** ERROR *** ").text(who).text(what);
  uwriteln(LISTUNIT, l.view());
  xabort();
}
