// rdskip: pass over the next record of a unit without transferring it.
//
// Given:    NF      unit
// Returned: LENGTH  0 at end of file, else unchanged
//           OK      logical: true on success
// Skipping costs a change of position, not a read of the record's data.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

void rdskip(word NF, word& LENGTH, word& OK) {
  OK = LFALSE;
  const Rec r = uskiprec(static_cast<int>(NF));
  if (r == Rec::ok) OK = LTRUE;
  if (r == Rec::eof) LENGTH = 0;
}
