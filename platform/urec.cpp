// Unformatted records on units: the 4-byte length markers before and after each
// record, in the unit's byte order, and subrecords for records longer than a
// 31-bit byte count. A negative leading marker says another subrecord follows, a
// negative trailing marker that this subrecord continues an earlier one.
#include <unistd.h>

#include <algorithm>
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
// dst; the rest is passed over. got receives the bytes transferred.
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
    if (take > 0) {
      if (get(U, dst + got, static_cast<std::size_t>(take)) != take) return broken();
      got += take;
    }
    skip(U, count - take);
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

Rec uskiprec(int u) {
  std::int64_t got = 0;
  return readrec(ensure(u), nullptr, 0, got);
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
