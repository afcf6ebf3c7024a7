// Record files for whole-run tests: GRID input written with the library's own
// writer, and output decoded back to labels and values.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct Pair {
  std::string kind = "GRID";
  word step = 0;
  word n1 = 0, n2 = 0;
  word npack = 2;
  std::string name = "  ST";
};

// The bytes of a file of record pairs (little-endian unless big).
std::string recfile(const std::vector<Pair>& pairs, bool big = false);
// GRID pairs on one grid at the given steps.
std::string gridfile(word n1, word n2, const std::vector<word>& steps, word npack = 2);
// An earlier run's output (one FSO pair), which a run may overwrite: the content an
// output file that a refused run must leave as it was starts with.
std::string oldoutput();

struct Field {
  std::vector<word> label;    // 8 words, memory form
  std::vector<double> value;  // decoded values
};
// Every record pair of a file, its values decoded at its density.
std::vector<Field> readfields(const std::string& bytes);
