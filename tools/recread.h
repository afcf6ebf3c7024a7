// Reading files of labelled records for the tools around veldran, on top of the
// library's record routines: the byte order of a file from its first length
// marker, record pairs one after another with their byte offsets, payloads decoded
// to reals as a reader of the packed format decodes them, and the Gaussian
// latitudes and weights of a grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace recread {

// One record pair.
struct Pair {
  std::int64_t offset = 0;     // byte offset of its label record in the file
  word label[8] = {};          // KIND, NSTEP, NAME, LEVEL, NDIM1, NDIM2, ISPARE, NPACK
  word LEN = 0;                // words of the label and the data record (length rule)
  word NWDS = 0;               // values
  word NPACK = 0;              // density, |label[7]|
  std::vector<word> data;      // the data words (empty when the payload was skipped)
  std::vector<double> values;  // the decoded values (not for text records)
  std::string text;            // the text of a "LABL" or "CHAR" record
  std::string kind() const;    // label[0] as its 4 characters
  std::string name() const;    // label[2] as its 4 characters
  bool istext() const;
};

enum class Got { pair, end, broken };

// A file of record pairs on a unit of its own.
struct File {
  int unit = 0;
  bool big = false;  // big-endian records
  std::string path;
};

// Opens path on unit; the byte order comes from FORT_CONVERT<unit> or F_UFMTENDIAN
// when one is set, otherwise from the file's first length marker (a label record
// is 64 bytes). Returns false with the reason in why when the file cannot be opened.
bool open(File& f, int unit, const std::string& path, std::string& why);

// The next pair. With payload false the data record is passed over unread.
// Broken: a label or data record that is truncated or badly framed, or a label
// whose density is beyond 32; why says which, p.offset where.
Got next(File& f, Pair& p, bool payload, std::string& why);

// The Gaussian grid of ILAT rows as veldran builds it: latitudes in degrees and
// weights, south to north. False when ILAT is not an even number from 2 to 96.
bool gaussgrid(word ILAT, std::vector<double>& latdeg, std::vector<double>& weight);

// True when the pair's values lie on a Gaussian grid: NDIM1 >= 2 points per row
// (the last repeating the first) and an even number of rows from 2 to 96.
bool ongrid(const Pair& p);

}  // namespace recread
