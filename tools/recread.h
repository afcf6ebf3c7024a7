// Reading files of labelled records for the tools around veldran, on top of the
// library's record routines: the byte order of a file from its first length
// marker, record pairs one after another with their byte offsets, payloads decoded
// to reals as a reader of the packed format decodes them, a stretch at a time (so
// that memory follows the bytes of one record, not the values a dense packing
// claims), and the Gaussian latitudes and weights of a grid.
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace recread {

// One record pair.
struct Pair {
  std::int64_t offset = 0;   // byte offset of its label record in the file
  word label[8] = {};        // KIND, NSTEP, NAME, LEVEL, NDIM1, NDIM2, ISPARE, NPACK
  word LEN = 0;              // words of the label and the data record (length rule)
  word NWDS = 0;             // values
  word NPACK = 0;            // density, |label[7]|
  std::vector<word> data;    // the data words (empty when the payload was skipped)
  std::string text;          // the text of a "LABL" or "CHAR" record
  std::string kind() const;  // label[0] as its 4 characters
  std::string name() const;  // label[2] as its 4 characters
  bool istext() const;
};

enum class Got { pair, end, broken };

// A file of record pairs on a unit of its own.
struct File {
  int unit = 0;
  bool big = false;  // big-endian records
  std::string path;
  std::int64_t size = -1;  // bytes of a regular file when last looked at; -1 otherwise
  int fd = -1;             // read-only: the bytes the unit reads (the file, or its copy)
  dev_t dev = 0;           // the file path names, for identity checks
  ino_t ino = 0;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // closes fd; the unit stays open until uclose or the next uopen of it
};

// Opens path read-only (a FIFO waits for a writer, as any reader of one does) and
// notes its identity. False with the reason in why when it cannot be opened.
bool openin(File& f, const std::string& path, std::string& why);
// Connects the file openin opened to unit. A pipe or FIFO, which can be read only
// once and from its start, is first read to its end into an unnamed temporary file
// in TMPDIR (or /tmp), which the unit then reads: no byte of it is lost to the byte
// order's sniffing, and a tool may read it twice. The byte order comes from
// FORT_CONVERT<unit> or F_UFMTENDIAN when one is set, otherwise from the file's
// first length marker (a label record is 64 bytes).
bool attach(File& f, int unit, std::string& why);
// openin, then attach.
bool open(File& f, int unit, const std::string& path, std::string& why);

// The next pair into p (whose data words' memory it reuses). With payload false
// the data record is passed over unread.
// Broken: a label or data record that is truncated or badly framed, a label whose
// density is beyond 32, or a data record longer than the bytes left in the file
// (checked before anything is allocated for it); why says which, p.offset where.
Got next(File& f, Pair& p, bool payload, std::string& why);

// Values first to first + out.size() - 1 of a pair read with its payload, into
// out: one real per word at densities 0 and 1; from 2 up rebuilt from XMIN, XMAX
// (and for "SPEC" its first value) and the codes as the quantiser rebuilds them.
// Values the data words do not reach are 0. Any stretch gives the values the
// whole record decoded at once would.
void decode(const Pair& p, std::size_t first, std::span<double> out);

// The Gaussian grid of ILAT rows: latitudes in degrees and weights, south to
// north; up to 96 rows veldran's, beyond that the library's (veldran::Grid). False
// when ILAT is not an even number from 2 to veldran::Grid::MAXGAUSS.
bool gaussgrid(word ILAT, std::vector<double>& latdeg, std::vector<double>& weight);

// Why the pair's values do not lie on a Gaussian grid, or "" when they do: NDIM1
// of 2 or more points a row (the last repeating the first) and an even number of
// rows from 2 to veldran::Grid::MAXGAUSS.
std::string offgrid(const Pair& p);
bool ongrid(const Pair& p);

}  // namespace recread
