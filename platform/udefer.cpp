// udefer: records kept back in a unit's buffer and written out in whole groups.
//
// Given:    u      unit
//           on     true: uwriterecs keeps the unit's records back from now on;
//                  false: each uwriterecs writes its records, and any kept before
//                  them, before it returns
// Keeps:    the records handed to one uwriterecs call (a group: a record pair),
//           each framed as one subrecord (submarks, urec.cpp), appended whole to the
//           unit's buffer of BUFBYTES (256 KiB), with where each ends in the file
//           and its place in the call (at most MAXKEPT records at once).
// Writes:   the buffer, before a group that would not fit in it (or would pass
//           MAXKEPT) and at usyncrecs; a group larger than the buffer is written
//           with what is kept, in one call. Every write thus ends at the end of a
//           group: a run killed between two writes (even by KILL) leaves whole
//           record pairs. Anything else that writes the buffer out (a write of
//           other bytes, a read, a rewind, closing the unit, the end of the run, a
//           signal that ends it: ukeptout) writes them too, and reports a failure as
//           it reports its own.
// Reports:  a write that put fewer bytes into the file than it was given: the
//           uwriterecs or usyncrecs that made it returns the place, in the call that
//           handed it over, of the first kept record not written whole (0 when the
//           bytes lost belong to no kept record). Every record before that one is in
//           the file, and nothing is kept any more.
//
// Notes:
//  1. Only a unit in the machine's byte order keeps records back (udefer with on is
//     ignored on another), and only records of one subrecord each: uwriterecs writes
//     any other group of records at once, after what is kept.
//  2. A record counts as written only when its leading count, its data and its
//     trailing count are all in the file.
//  3. Whoever turns keeping on calls usyncrecs (recsync for record pairs) before
//     anything that must follow the records, such as a listing line naming them.
//  4. A group is copied into the buffer before the buffer's length counts it, so
//     that a signal handler that writes the buffer out (ukeptout) sees whole groups.
//
// usyncrecs: writes out the records kept back on unit u.
//
// Given:    u      unit
// Returned: true when the file holds every record kept; otherwise false, and
//           place  the place, in the call that handed it over, of the first record
//                  not written whole (as above)
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/platform.h"

#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/unitio.h"

using namespace unitio;

bool unitio::firstlost(const Unit& U, std::int64_t start, std::int64_t written,
                       std::size_t& place) {
  for (std::size_t i = 0; i < U.nkept; ++i) {
    if (U.keptend[i] - start > written) {
      place = U.keptplace[i];
      return true;
    }
  }
  return false;
}

namespace {

// Writes out what the buffer holds. True when the file holds it all; otherwise place
// receives the place of the first kept record not written whole (0 when the failure
// lies in bytes of no kept record) and nothing is kept any more.
bool writekept(Unit& U, std::size_t& place) {
  if (U.blen == 0) return true;
  const std::int64_t start = U.boff;
  const auto bytes = static_cast<std::int64_t>(U.blen);
  iovec iov = {U.buf, U.blen};
  U.pos = start;
  U.blen = 0;
  const std::int64_t written = writeall(U, &iov, 1);  // moves pos and boff past it
  if (written < bytes) {
    place = 0;
    firstlost(U, start, written, place);
    U.nkept = 0;
    return false;
  }
  // The records now whole in the file are forgotten; one that runs on stays.
  std::size_t k = 0;
  while (k < U.nkept && U.keptend[k] <= U.pos) ++k;
  std::copy(U.keptend + k, U.keptend + U.nkept, U.keptend);
  std::copy(U.keptplace + k, U.keptplace + U.nkept, U.keptplace);
  U.nkept -= k;
  return true;
}

// The bytes of a group of records framed as single subrecords.
std::size_t groupbytes(std::span<const std::span<const word>> recs) {
  std::size_t n = 0;
  for (const auto& r : recs) n += r.size() * 8 + 8;
  return n;
}

}  // namespace

bool unitio::fits(std::span<const std::span<const word>> recs) {
  return groupbytes(recs) <= BUFBYTES && recs.size() <= MAXKEPT;
}

bool unitio::keep(Unit& U, std::span<const std::span<const word>> recs, std::size_t& place) {
  if ((U.blen + groupbytes(recs) > BUFBYTES || U.nkept + recs.size() > MAXKEPT) &&
      !writekept(U, place))
    return false;
  std::size_t at = U.blen;
  std::int64_t end = U.pos;
  for (std::size_t k = 0; k < recs.size(); ++k) {
    const auto count = static_cast<std::int64_t>(recs[k].size()) * 8;
    const Marks M = submarks(count, true, false);
    std::memcpy(U.buf + at, &M.lead, 4);
    if (count > 0) std::memcpy(U.buf + at + 4, recs[k].data(), static_cast<std::size_t>(count));
    std::memcpy(U.buf + at + 4 + count, &M.trail, 4);
    at += static_cast<std::size_t>(count) + 8;
    end += count + 8;
    U.keptend[U.nkept] = end;
    U.keptplace[U.nkept++] = k;
  }
  // The group counts only once it is whole in the buffer.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  U.blen = at;
  U.pos = end;
  return true;
}

void udefer(int u, bool on) {
  Unit& U = ensure(u);
  U.defer = on && !U.big;
}

bool usyncrecs(int u, std::size_t& place) {
  Unit& U = ensure(u);
  return U.nkept == 0 || writekept(U, place);
}
