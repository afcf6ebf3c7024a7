// Job control: binding units to the files of the command line, and the end of a run.
//
// jobctl/: the command line and the end of a run, for the program and the tools. A
// failure here ends the run.
#pragma once

#include <span>
#include <string_view>

#include "jobctl/jclpnt.h"
#include "jobctl/xit.h"
#include "platform/platform.h"

// The unit of the input cards: a named card file or the section cut from
// "Input_Cards".
constexpr int CARDUNIT = 5;

// Binds the units IU to the files of the command line. OUT lists the units the
// program writes (the listing is always written): two of its files that are one
// file, one of them written, are refused (JCLPNT -8). The program's own test of its
// files, bound (which ends the run or returns), runs once every unit is bound and
// the command line printed, before the card section is cut from "Input_Cards": a
// run it refuses leaves the cards to the next.
void jclpnt(word& NF, std::span<const word> IU, std::span<const word> OUT = {},
            void (*bound)() = nullptr);

// The file the cards come from ("Input_Cards", or the card file of the command line)
// and whether opening it made it: it did not exist.
struct Cardsource {
  std::string_view name;
  bool created;
};
Cardsource cardsource();
void ofappnd(int UNIT, std::string_view FILNAME, Form FORMAT, word& IOS);
void dirtst(const Argtext& ARG, word& LDIR, word& LENDIR, Argtext& DIRNAM);
