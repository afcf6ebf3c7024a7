// Unformatted records on units: the 4-byte length markers before and after each
// record, in the unit's byte order, and subrecords for records longer than a
// 31-bit byte count. A negative leading marker says another subrecord follows, a
// negative trailing marker that this subrecord continues an earlier one.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/platform.h"
#include "platform/unitio.h"

using namespace unitio;

namespace {

std::int64_t SUBREC = SUBREC_MAX;

std::int32_t frommarker(const unsigned char* b, bool big) {
  std::uint32_t v;
  std::memcpy(&v, b, 4);
  if (big) v = __builtin_bswap32(v);
  return static_cast<std::int32_t>(v);
}

int putmarker(Unit& U, std::int64_t value) {
  auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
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
    // The trailing marker is negative when this subrecord continues an earlier one.
    if (frommarker(m, U.big) != (first ? count : -count)) return broken();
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
    const bool more = off + count < bytes;
    // Subrecords: a negative leading count says another follows, a negative
    // trailing count that this one continues an earlier one.
    if (putmarker(U, more ? -count : count)) return false;
    if (put(U, data + off, static_cast<std::size_t>(count), U.big)) return false;
    if (putmarker(U, first ? count : -count)) return false;
    off += count;
    first = false;
  } while (off < bytes);
  // Each record reaches the file before the call returns, so that a failed write
  // is reported by the record that failed.
  return flush(U) == 0;
}

namespace {

// After a write from start that put only `written` bytes into the file: the place,
// in its own call, of the first kept-back record the file does not hold whole, or
// false when the file holds them all.
bool firstlost(const Unit& U, std::int64_t start, std::int64_t written, std::size_t& place) {
  for (std::size_t i = 0; i < U.nkept; ++i) {
    if (U.keptend[i] - start > written) {
      place = U.keptplace[i];
      return true;
    }
  }
  return false;
}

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

// Keeps each record, framed as one subrecord, in the buffer: it reaches the file with
// the buffer. False on a failed write; place then names the first record not
// written whole.
bool keep(Unit& U, std::span<const std::span<const word>> recs, std::size_t& place) {
  for (std::size_t k = 0; k < recs.size(); ++k) {
    const auto count = static_cast<std::int32_t>(recs[k].size() * 8);
    if (U.nkept == MAXKEPT && !writekept(U, place)) return false;
    U.keptend[U.nkept] = U.pos + count + 8;
    U.keptplace[U.nkept++] = k;
    if (!stash(U, &count, 4, place)) return false;
    if (count > 0 && !stash(U, recs[k].data(), static_cast<std::size_t>(count), place))
      return false;
    if (!stash(U, &count, 4, place)) return false;
  }
  return true;
}

// True when each record fits one subrecord.
bool unsplit(std::span<const std::span<const word>> recs) {
  return std::all_of(recs.begin(), recs.end(), [](const auto& r) {
    return static_cast<std::int64_t>(r.size()) * 8 <= SUBREC;
  });
}

}  // namespace

void udefer(int u, bool on) {
  Unit& U = ensure(u);
  U.defer = on && !U.big;
}

bool usyncrecs(int u, std::size_t& place) {
  Unit& U = ensure(u);
  return U.nkept == 0 || writekept(U, place);
}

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
  if (U.defer && unsplit(recs)) {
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
  auto mark = [&](std::int64_t v) {
    marks[n] = static_cast<std::int32_t>(v);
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
      const bool more = off + count < bytes;
      mark(more ? -count : count);
      iov[n++] = {const_cast<char*>(data + off), static_cast<std::size_t>(count)};
      queued += count;
      mark(first ? count : -count);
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
