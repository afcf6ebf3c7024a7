// Unformatted records on units: reading, passing over and writing records framed
// by 4-byte length markers in the unit's byte order, in subrecords when a record is
// longer than a 31-bit byte count (the rule: submarks). The records a unit keeps
// back for a later write are in udefer.cpp.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/platform.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/unitio.h"

using namespace unitio;

namespace {

std::int64_t SUBREC = SUBREC_MAX;

}  // namespace

// The framing of a record, stated here once: its bytes are cut into subrecords of
// at most SUBREC bytes (one subrecord when it fits, an empty record included), and
// each subrecord stands between a leading and a trailing 4-byte byte count. The
// leading count is negative when another subrecord follows; the trailing count is
// negative when this subrecord continues an earlier one. A record of one subrecord
// thus carries its byte count, positive, at both ends.
Marks unitio::submarks(std::int64_t count, bool first, bool more) {
  return {static_cast<std::int32_t>(more ? -count : count),
          static_cast<std::int32_t>(first ? count : -count)};
}

namespace {

std::int32_t frommarker(const unsigned char* b, bool big) {
  std::uint32_t v;
  std::memcpy(&v, b, 4);
  if (big) v = __builtin_bswap32(v);
  return static_cast<std::int32_t>(v);
}

int putmarker(Unit& U, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  if (U.big) v = __builtin_bswap32(v);
  return put(U, &v, 4);
}

// Reads one record (all its subrecords), transferring its first maxbytes bytes to
// dst (passing them over when dst is null); the rest is passed over. got receives
// the bytes transferred or passed over of those.
Rec readrec(Unit& U, unsigned char* dst, std::int64_t maxbytes, std::int64_t& got) {
  const std::int64_t start = U.pos;
  got = 0;
  std::int64_t total = 0;
  auto broken = [&] {
    U.pos = start;
    return Rec::broken;
  };
  for (bool first = true;; first = false) {
    unsigned char m[4];
    const std::int64_t n = get(U, m, 4);
    if (n == 0 && first) return Rec::eof;
    if (n != 4) return broken();
    const std::int32_t lead = frommarker(m, U.big);
    if (lead == INT32_MIN) return broken();
    const std::int64_t count = lead < 0 ? -std::int64_t{lead} : lead;
    if (!holds(U, U.pos + count + 4)) return broken();
    const std::int64_t take = std::min(count, maxbytes - got);
    if (take > 0 && dst != nullptr) {
      if (get(U, dst + got, static_cast<std::size_t>(take)) != take) return broken();
      got += take;
      skip(U, count - take);
    } else {
      got += std::max<std::int64_t>(take, 0);
      skip(U, count);  // the file holds these bytes (holds() above)
    }
    if (get(U, m, 4) != 4) return broken();
    if (frommarker(m, U.big) != submarks(count, first, lead < 0).trail) return broken();
    total += count;
    if (lead >= 0) break;
  }
  return total < maxbytes ? Rec::shortr : Rec::ok;
}

}  // namespace

Rec ureadrec(int u, std::span<word> dst) {
  Unit& U = ensure(u);
  std::int64_t got = 0;
  const auto want = static_cast<std::int64_t>(dst.size()) * 8;
  const Rec r = readrec(U, reinterpret_cast<unsigned char*>(dst.data()), want, got);
  if (U.big)
    for (std::size_t k = 0; k < static_cast<std::size_t>(got / 8); ++k)
      dst[k] = static_cast<word>(__builtin_bswap64(static_cast<std::uint64_t>(dst[k])));
  return r;
}

Rec uskiprec(int u, std::int64_t words) {
  std::int64_t got = 0;
  return readrec(ensure(u), nullptr, words * 8, got);
}

bool uwriterec(int u, std::span<const word> src) {
  Unit& U = ensure(u);
  const auto bytes = static_cast<std::int64_t>(src.size()) * 8;
  const auto* data = reinterpret_cast<const unsigned char*>(src.data());
  std::int64_t off = 0;
  bool first = true;
  do {
    const std::int64_t count = std::min(bytes - off, SUBREC);
    const Marks M = submarks(count, first, off + count < bytes);
    if (putmarker(U, M.lead)) return false;
    if (put(U, data + off, static_cast<std::size_t>(count), U.big)) return false;
    if (putmarker(U, M.trail)) return false;
    off += count;
    first = false;
  } while (off < bytes);
  // Each record reaches the file before the call returns, so that a failed write
  // is reported by the record that failed.
  return flush(U) == 0;
}

namespace {

// True when each record fits one subrecord.
bool unsplit(std::span<const std::span<const word>> recs) {
  return std::all_of(recs.begin(), recs.end(), [](const auto& r) {
    return static_cast<std::int64_t>(r.size()) * 8 <= SUBREC;
  });
}

}  // namespace

std::size_t uwriterecs(int u, std::span<const std::span<const word>> recs) {
  Unit& U = ensure(u);
  // Words reversed on the way go through the buffer, record by record.
  if (U.big) {
    for (std::size_t k = 0; k < recs.size(); ++k)
      if (!uwriterec(u, recs[k])) return k;
    return recs.size();
  }
  constexpr std::size_t GROUP = 8;  // records gathered into one write
  if (recs.size() > GROUP) {
    for (std::size_t done = 0; done < recs.size(); done += GROUP) {
      const auto part = recs.subspan(done, std::min(GROUP, recs.size() - done));
      if (const std::size_t k = uwriterecs(u, part); k < part.size()) return done + k;
    }
    return recs.size();
  }
  if (startwrite(U) != 0) return 0;
  if (U.defer && unsplit(recs) && fits(recs)) {
    std::size_t place = 0;
    return keep(U, recs, place) ? recs.size() : place;
  }
  // One call writes what the buffer holds (records kept back, or other bytes), then
  // each subrecord: a leading marker, its data straight from the caller's words and
  // a trailing marker. When the tables fill up (short subrecords), what they hold is
  // written first.
  constexpr int IOVS = 96;
  iovec iov[IOVS];
  std::int32_t marks[IOVS];
  int n = 0;
  const std::int64_t start = U.boff;
  const auto held = static_cast<std::int64_t>(U.blen);
  std::int64_t queued = 0, written = 0;  // bytes handed over, bytes written
  std::int64_t ends[GROUP] = {};         // where each record ends
  if (held > 0) {
    iov[n++] = {U.buf, U.blen};
    queued = held;
    U.pos = start;
    U.blen = 0;
  }
  auto mark = [&](std::int32_t v) {
    marks[n] = v;
    iov[n] = {&marks[n], 4};
    ++n;
    queued += 4;
  };
  auto drain = [&] {
    written += writeall(U, iov, n);
    n = 0;
    return written == queued;
  };
  bool ok = true;
  for (std::size_t k = 0; k < recs.size() && ok; ++k) {
    const auto bytes = static_cast<std::int64_t>(recs[k].size()) * 8;
    const auto* data = reinterpret_cast<const char*>(recs[k].data());
    std::int64_t off = 0;
    bool first = true;
    do {
      if (n + 3 > IOVS && !(ok = drain())) break;
      const std::int64_t count = std::min(bytes - off, SUBREC);
      const Marks M = submarks(count, first, off + count < bytes);
      mark(M.lead);
      iov[n++] = {const_cast<char*>(data + off), static_cast<std::size_t>(count)};
      queued += count;
      mark(M.trail);
      off += count;
      first = false;
    } while (off < bytes);
    ends[k] = queued;
  }
  if (ok) ok = drain();
  std::size_t place = 0;
  const bool lost = !ok && firstlost(U, start, written, place);
  const bool other = U.nkept == 0 && held > 0;  // the buffer held bytes of no record
  U.nkept = 0;
  if (ok) return recs.size();
  // The first record not written whole: kept back earlier, or of this call. A record
  // counts as written only when every byte of it is in the file.
  if (lost) return place;
  if (other && written < held) return 0;
  std::size_t whole = 0;
  while (whole < recs.size() && ends[whole] > 0 && ends[whole] <= written) ++whole;
  return whole;
}

bool uswapped(int u) {
  Unit& U = ensure(u);
  unsigned char m[4];
  if (U.stream || ::pread(U.fd, m, 4, 0) != 4) return false;
  constexpr std::int32_t LABEL = 64;
  return frommarker(m, U.big) != LABEL && frommarker(m, !U.big) == LABEL;
}

void setsubrec(std::int64_t bytes) {
  SUBREC = std::clamp<std::int64_t>(bytes - bytes % 8, 8, SUBREC_MAX);
}
