// prtlab: the label as one listing line.
//
// Given:    IBUF  word[8]  the label
// Writes " KIND NSTEP(I10)  NAME LEVEL(I10) NDIM1 NDIM2 ISPARE NPACK(I8 each)".
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

void prtlab(std::span<const word> IBUF) {
  Line l;
  labhead(l.text(" "), IBUF).i(IBUF[3], 10);
  for (int k = 4; k < 8; ++k) l.i(IBUF[k], 8);
  uwriteln(LISTUNIT, l.view());
}

std::string_view chars4(const word& W) {
  return {reinterpret_cast<const char*>(&W), 4};
}

Line& labhead(Line& l, std::span<const word> IBUF) {
  return l.text(chars4(IBUF[0])).i(IBUF[1], 10).text("  ").text(chars4(IBUF[2]));
}
