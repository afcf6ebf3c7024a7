// The unit table and the byte buffering shared by the parts of the platform
// layer that read and write units: the record framing (urec.cpp), the records kept
// back (udefer.cpp) and the text lines (uline.cpp). Not for the routine library.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace unitio {

// The buffer of a unit. Groups of records kept back for a later write (record
// pairs) are written out together when the next group would not fit: writes of
// about BUFBYTES that end at a group's end, so that the file holds whole groups
// after every write.
constexpr std::size_t BUFBYTES = 262144;
// Bytes read after a record of at least PEEKAFTER bytes was passed over: its
// trailing marker and the next label record with its markers.
constexpr std::size_t PEEKBYTES = 4096;
constexpr std::size_t PEEKAFTER = 16384;
constexpr std::size_t NAMEMAX = 4096;
// Most records a unit keeps back for a later write (see udefer).
constexpr std::size_t MAXKEPT = 256;

enum class Mode : unsigned char { idle, reading, writing };

// One unit. The table lives in zeroed static storage (no constructor runs before
// main): every member's zero is its closed, idle state, and fd means nothing while
// the unit is not open. Opening a unit sets every member but the data arrays, and
// rewinding it sets every member of its position (ubuf.cpp, attach and reset).
struct Unit {
  int fd;
  bool open;
  bool big;      // unformatted records are big-endian
  bool stream;   // not a regular file: read and written in order, never cut
  bool cut;      // the next write first cuts the file at pos
  bool peek;     // a long record was passed over: the next read needs only a few bytes
  bool created;  // the file did not exist: opening the unit made it
  int werr;      // the system's error number of the last write that fell short
  Mode mode;
  std::int64_t pos;   // file offset of the next byte
  std::int64_t boff;  // file offset of buf[0]
  std::size_t blen;   // bytes held (reading) or waiting to be written (writing)
  std::int64_t size;  // file size when last looked at
  // Records kept back in buf for a later write (udefer): where each ends in the
  // file and its place in the call that handed it over.
  bool defer;
  std::size_t nkept;
  std::int64_t keptend[MAXKEPT];
  std::size_t keptplace[MAXKEPT];
  char name[NAMEMAX + 1];
  unsigned char buf[BUFBYTES];
};

// The unit, connected on first use: unit LISTUNIT to standard output, any other to
// its default file "Ftn_Unit_<n>". A number outside 1 to MAXUNIT ends the run.
Unit& ensure(int u);

// Writes the bytes of iov[0..n) at pos (a stream: where it stands), on through
// partial writes, and moves pos past them. Returns the bytes written; errno holds
// the reason when that is fewer.
std::int64_t writeall(Unit& U, iovec* iov, int n);
// Writes out the bytes waiting in the buffer. Returns 0 or an error number.
int flush(Unit& U);
// Makes the buffer hold the byte at pos. Returns the bytes available from pos on,
// 0 at end of file, or minus an error number.
std::int64_t fill(Unit& U);
// Reads up to n bytes. Returns the bytes read (fewer at end of file) or minus an
// error number.
std::int64_t get(Unit& U, void* dst, std::size_t n);
// Moves pos forward without reading.
void skip(Unit& U, std::int64_t n);
// Starts writing at pos: the first write at a position cuts the file there.
// Returns 0 or an error number.
int startwrite(Unit& U);
// Appends n bytes; with swap, the bytes of every 8-byte word are reversed on the way.
// Returns 0 or an error number.
int put(Unit& U, const void* src, std::size_t n, bool swap = false);
// True when the file holds at least the bytes up to offset end.
bool holds(Unit& U, std::int64_t end);

// The two byte counts around a subrecord of count bytes: first, it is the record's
// first subrecord; more, another follows. The framing rule is stated at submarks in
// urec.cpp.
struct Marks {
  std::int32_t lead, trail;
};
Marks submarks(std::int64_t count, bool first, bool more);

// Records kept back (udefer.cpp). fits() tells whether a group of records can be kept
// at all (no larger than the buffer); keep() appends the group, each record framed
// as one subrecord, to the buffer, first writing out what is kept when the group
// would not fit; false on a failed write, with place naming the first record not
// written whole. firstlost() gives, after a write from start that put only
// written bytes into the file, the place of the first kept record the file does not
// hold whole; false when it holds them all.
bool fits(std::span<const std::span<const word>> recs);
bool keep(Unit& U, std::span<const std::span<const word>> recs, std::size_t& place);
bool firstlost(const Unit& U, std::int64_t start, std::int64_t written, std::size_t& place);

}  // namespace unitio
