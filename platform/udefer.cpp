// udefer: records kept back in a unit's buffer and written out in aligned stretches.
//
// Given:    u      unit
//           on     true: uwriterecs keeps the unit's records back from now on;
//                  false: each uwriterecs writes its records, and any kept before
//                  them, before it returns
// Keeps:    each record handed to uwriterecs, framed as one subrecord (submarks,
//           urec.cpp), appended to the unit's buffer of BUFBYTES (256 KiB), with
//           where it ends in the file and its place in the call that handed it over
//           (at most MAXKEPT of them at once).
// Writes:   the buffer, when its end has reached a multiple of BUFBYTES in the file
//           and more bytes are to be kept, so that every write after the first one
//           covers a whole aligned stretch; when MAXKEPT records are kept and another
//           comes; and at usyncrecs. Anything else that writes the buffer out (a
//           write of other bytes, a read, a rewind, closing the unit, the end of the
//           run) writes them too, and reports a failure as it reports its own.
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
//     anything that must follow the records, such as a listing line naming them. A
//     run killed by a signal leaves up to BUFBYTES of kept records unwritten.
//
// usyncrecs: writes out the records kept back on unit u.
//
// Given:    u      unit
// Returned: true when the file holds every record kept; otherwise false, and
//           place  the place, in the call that handed it over, of the first record
//                  not written whole (as above)
#include "platform/platform.h"

#include <sys/uio.h>

#include <algorithm>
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

// Appends n bytes to the buffer, writing it out each time its end reaches a multiple
// of BUFBYTES in the file, so that every write after the first covers a whole aligned
// stretch. False on a failed write (see writekept).
bool stash(Unit& U, const void* src, std::size_t n, std::size_t& place) {
  const auto* in = static_cast<const unsigned char*>(src);
  while (n > 0) {
    const std::size_t limit = BUFBYTES - static_cast<std::size_t>(U.boff % std::int64_t{BUFBYTES});
    if (U.blen >= limit) {
      if (!writekept(U, place)) return false;
      continue;
    }
    const std::size_t take = std::min(n, limit - U.blen);
    std::memcpy(U.buf + U.blen, in, take);
    U.blen += take;
    U.pos += static_cast<std::int64_t>(take);
    in += take;
    n -= take;
  }
  return true;
}

}  // namespace

bool unitio::keep(Unit& U, std::span<const std::span<const word>> recs, std::size_t& place) {
  for (std::size_t k = 0; k < recs.size(); ++k) {
    const auto count = static_cast<std::int64_t>(recs[k].size()) * 8;
    const Marks M = submarks(count, true, false);
    if (U.nkept == MAXKEPT && !writekept(U, place)) return false;
    U.keptend[U.nkept] = U.pos + count + 8;
    U.keptplace[U.nkept++] = k;
    if (!stash(U, &M.lead, 4, place)) return false;
    if (count > 0 && !stash(U, recs[k].data(), static_cast<std::size_t>(count), place))
      return false;
    if (!stash(U, &M.trail, 4, place)) return false;
  }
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
