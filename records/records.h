// Labelled record files: the label, character words, the length rule, reading and
// writing record pairs, and the machine description.
//
// A label IBUF is 8 words: KIND, NSTEP, NAME, LEVEL, NDIM1, NDIM2, ISPARE, NPACK;
// in a record buffer the data words follow from word 9 (index 8). KIND and NAME are
// character words: 4 characters and 4 blanks in memory, byte-reversed in a file.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#pragma once

#include <span>
#include <string_view>

#include "platform/platform.h"

constexpr int LHEAD = 8;  // words of a label

// Machine description.
word me32o64(word dummy = 0);
word inteflt(word dummy = 0);
word lendian();

// Label and layout.
word nc4to8(std::string_view text);
void reverse(word& IX, word NBYTES);
void lblchk(word& LEN, word& NWDS, word& NPACK, std::span<const word> IBUF);
void prtlab(std::span<const word> IBUF);
// The 4 characters of a character word: the first 4 bytes of its memory form.
std::string_view chars4(const word& W);
// Appends the head every label line shares: KIND, NSTEP in 10 columns, 2 blanks,
// NAME.
Line& labhead(Line& l, std::span<const word> IBUF);

// Reading.
void recget(word NFL, word KIND, word NSTEP, word NAME, word LEVEL, std::span<word> IBUF,
            word MAXPK, word& OK, bool DATA = true);
void rdbuf(word NF, std::span<word> IBUF, word& LENGTH, word& OK, bool TRANSFER = true);
void rdskip(word NF, word& LENGTH, word& OK);

// Writing.
void putfld2(word NF, std::span<double> G, std::span<word> IBUF, word MAXPK);
void recput(word NF, std::span<word> IBUF);
// Writes out the record pairs recput kept back on unit NF (see udefer); ends the run
// as recput would have, "RECPUT" -1 or -2, when one of them cannot be written.
void recsync(word NF);
void wrtbuf(word NF, std::span<const word> IBUF, word LENGTH, word& OK);
