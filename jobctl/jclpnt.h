// Shared areas of the command-line binding: its published state.
//
// jobctl/: the command line and the end of a run, for the program and the tools. A
// failure here ends the run.
#pragma once

#include <array>

#include "platform/platform.h"

constexpr int MAXNF = 90;    // entries of a unit list
constexpr int ARGLEN = 128;  // characters of an argument text

using Argtext = std::array<char, ARGLEN>;

// Characters of an argument text without its trailing blanks.
inline std::size_t lentrim(const Argtext& t) {
  std::size_t n = t.size();
  while (n > 0 && t[n - 1] == ' ') --n;
  return n;
}

struct Jclpntu {
  word IUA[MAXUNIT + 1];   // the bound units, in binding order (from 1)
  word IUST[MAXUNIT + 1];  // by unit: -1 text, +1 records, 0 unbound
};
struct Jclpntc {
  word FD[MAXUNIT + 1];  // by unit: position in the unit list plus 2
};
struct Jclpntp {
  word APPNDMD;  // logical: open bound units at the end of their files
};
struct Jclpnta {
  Argtext ARG[MAXNF + 1];  // arguments 1.., unit 5 and 6 ones in input=/output= form
};
struct Jclpntd {
  word LDIR;  // logical: directory mode
  word LENDIR;
  Argtext DIRNAM;
};
struct Jclpntr {
  word STDOUT;  // logical: unit 6 is standard output
};

extern Jclpntu jclpntu;
extern Jclpntc jclpntc;
extern Jclpntp jclpntp;
extern Jclpnta jclpnta;
extern Jclpntd jclpntd;
extern Jclpntr jclpntr;
