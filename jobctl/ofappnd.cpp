// ofappnd: open a unit positioned at the end of its file.
//
// Given:    UNIT     unit number
//           FILNAME  file name (trailing blanks dropped)
//           FORMAT   text lines or unformatted records
// Returned: IOS      0, or the open's error number; the run goes on either way
// The file is used unchanged when it exists and created empty when it does not.
//
// jobctl/: the command line and the end of a run, for the program and the tools. A
// failure here ends the run.
#include "jobctl/jobctl.h"

void ofappnd(int UNIT, std::string_view FILNAME, Form FORMAT, word& IOS) {
  IOS = uopen(UNIT, FILNAME, FORMAT, Status::unknown, true);
}
