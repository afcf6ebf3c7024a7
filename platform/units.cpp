// Numbered units: sequential files read and written through one 64 KiB buffer per
// unit, with positioned system calls so that passing over a record is a change of
// offset and not a read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr std::size_t BUFBYTES = 65536;
constexpr std::size_t NAMEMAX = 4096;
constexpr std::string_view DEFNAME = "Ftn_Unit_";

enum class Mode : unsigned char { idle, reading, writing };

struct Unit {
  int fd = -1;
  bool open = false;
  bool big = false;     // unformatted records are big-endian
  bool stream = false;  // not a regular file: read and written in order, never cut
  bool cut = false;     // the next write first cuts the file at pos
  Mode mode = Mode::idle;
  std::int64_t pos = 0;   // file offset of the next byte
  std::int64_t boff = 0;  // file offset of buf[0]
  std::size_t blen = 0;   // bytes held (reading) or waiting to be written (writing)
  std::int64_t size = 0;  // file size when last looked at
  char name[NAMEMAX + 1] = {};
  unsigned char buf[BUFBYTES];
};

Unit UNITS[MAXUNIT + 1];
std::int64_t SUBREC = SUBREC_MAX;

void setname(Unit& U, std::string_view name) {
  const std::size_t n = std::min(name.size(), NAMEMAX);
  std::memcpy(U.name, name.data(), n);
  U.name[n] = '\0';
}

Unit& lookup(int u) {
  if (u < 1 || u > MAXUNIT) {
    Line l;
    l.text("unit ").i(u, 0).text(" is outside 1 to 100");
    fail(l.view());
  }
  return UNITS[u];
}

// The unit, connected on first use: unit 6 to standard output, any other to its
// default file "Ftn_Unit_<n>".
Unit& ensure(int u) {
  Unit& U = lookup(u);
  if (U.open) return U;
  if (u == 6) {
    U.fd = 1;
    U.open = true;
    U.big = false;
    U.stream = true;
    U.cut = false;
    U.mode = Mode::idle;
    U.pos = U.boff = U.size = 0;
    U.blen = 0;
    setname(U, "standard output");
    return U;
  }
  Line l;
  l.text(DEFNAME).i(u, 0);
  uopenx(u, l.view(), Form::unformatted, Status::unknown);
  return U;
}

// Writes out the bytes waiting in the buffer. Returns 0 or an error number.
int flush(Unit& U) {
  if (U.mode != Mode::writing || U.blen == 0) return 0;
  std::size_t done = 0;
  while (done < U.blen) {
    const ssize_t n = U.stream
                          ? ::write(U.fd, U.buf + done, U.blen - done)
                          : ::pwrite(U.fd, U.buf + done, U.blen - done,
                                     static_cast<off_t>(U.boff + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The caller reports the failure; the bytes are not tried again at close.
      const int e = n < 0 ? errno : EIO;
      U.blen = 0;
      U.boff = U.pos;
      return e;
    }
    done += static_cast<std::size_t>(n);
  }
  U.size = std::max(U.size, U.boff + static_cast<std::int64_t>(U.blen));
  U.boff = U.pos;
  U.blen = 0;
  return 0;
}

// Makes the buffer hold the byte at pos. Returns the bytes available from pos on,
// 0 at end of file, or minus an error number.
std::int64_t fill(Unit& U) {
  if (U.mode == Mode::writing) {
    if (const int e = flush(U)) return -e;
    U.mode = Mode::idle;
    U.blen = 0;
  }
  const std::int64_t end = U.boff + static_cast<std::int64_t>(U.blen);
  if (U.mode == Mode::reading && U.pos >= U.boff && U.pos < end) return end - U.pos;
  U.mode = Mode::reading;
  if (!U.stream) {
    ssize_t n;
    do n = ::pread(U.fd, U.buf, BUFBYTES, static_cast<off_t>(U.pos));
    while (n < 0 && errno == EINTR);
    if (n < 0) return -errno;
    U.boff = U.pos;
    U.blen = static_cast<std::size_t>(n);
    return n;
  }
  // A stream only goes forward: read on until pos lies in the buffer.
  for (std::int64_t at = end;;) {
    ssize_t n;
    do n = ::read(U.fd, U.buf, BUFBYTES);
    while (n < 0 && errno == EINTR);
    if (n < 0) return -errno;
    if (n == 0) return 0;
    U.boff = at;
    U.blen = static_cast<std::size_t>(n);
    at += n;
    if (U.pos < at) return at - U.pos;
  }
}

// Reads up to n bytes. Returns the bytes read (fewer at end of file) or minus an
// error number.
std::int64_t get(Unit& U, void* dst, std::size_t n) {
  auto* out = static_cast<unsigned char*>(dst);
  std::size_t done = 0;
  U.cut = true;
  while (done < n) {
    const std::int64_t avail = fill(U);
    if (avail <= 0) return avail < 0 ? avail : static_cast<std::int64_t>(done);
    const std::size_t k = std::min(static_cast<std::size_t>(avail), n - done);
    std::memcpy(out + done, U.buf + (U.pos - U.boff), k);
    U.pos += static_cast<std::int64_t>(k);
    done += k;
  }
  return static_cast<std::int64_t>(done);
}

// Moves pos forward without reading.
void skip(Unit& U, std::int64_t n) {
  U.pos += n;
  U.cut = true;
}

// Starts writing at pos: the first write at a position cuts the file there.
int startwrite(Unit& U) {
  if (U.mode == Mode::writing) return 0;
  if (U.cut && !U.stream) {
    if (::ftruncate(U.fd, static_cast<off_t>(U.pos)) != 0) return errno;
    U.size = U.pos;
  }
  U.cut = false;
  U.mode = Mode::writing;
  U.boff = U.pos;
  U.blen = 0;
  return 0;
}

// Appends n bytes; with swap, the bytes of every 8-byte word are reversed on the way.
int put(Unit& U, const void* src, std::size_t n, bool swap = false) {
  if (const int e = startwrite(U)) return e;
  const auto* in = static_cast<const unsigned char*>(src);
  if (!swap && !U.stream && n >= BUFBYTES) {
    // A long stretch goes to the file straight from the caller's words.
    if (const int e = flush(U)) return e;
    for (std::size_t done = 0; done < n;) {
      const ssize_t k = ::pwrite(U.fd, in + done, n - done, static_cast<off_t>(U.pos));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return k < 0 ? errno : EIO;
      done += static_cast<std::size_t>(k);
      U.pos += k;
    }
    U.size = std::max(U.size, U.pos);
    U.boff = U.pos;
    return 0;
  }
  while (n > 0) {
    if (U.blen == BUFBYTES)
      if (const int e = flush(U)) return e;
    std::size_t k = std::min(n, BUFBYTES - U.blen);
    if (swap) {
      k -= k % 8;
      if (k == 0) {  // fewer than 8 bytes of room: make room first
        if (const int e = flush(U)) return e;
        continue;
      }
      for (std::size_t j = 0; j < k; j += 8) {
        std::uint64_t w;
        std::memcpy(&w, in + j, 8);
        w = __builtin_bswap64(w);
        std::memcpy(U.buf + U.blen + j, &w, 8);
      }
    } else {
      std::memcpy(U.buf + U.blen, in, k);
    }
    U.blen += k;
    U.pos += static_cast<std::int64_t>(k);
    in += k;
    n -= k;
  }
  return 0;
}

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

// True when the file holds at least the bytes up to offset end.
bool holds(Unit& U, std::int64_t end) {
  if (U.stream || end <= U.size) return true;
  struct stat st {};
  if (::fstat(U.fd, &st) == 0) U.size = std::max<std::int64_t>(U.size, st.st_size);
  return end <= U.size;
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

int uopen(int u, std::string_view name, Form form, Status status, bool atend) {
  (void)form;  // text and records share one byte stream; the operations tell them apart
  Unit& U = lookup(u);
  if (U.open) uclose(u);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() > NAMEMAX) return ENAMETOOLONG;
  char path[NAMEMAX + 1];
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  const int flags = O_RDWR | O_CLOEXEC | (status == Status::unknown ? O_CREAT : 0);
  int fd = ::open(path, flags, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    const int err = errno;
    fd = ::open(path, O_RDONLY | O_CLOEXEC);  // a file we may only read
    if (fd < 0) return err;
  }
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  U.fd = fd;
  U.open = true;
  U.big = ubigend(u);
  U.stream = !S_ISREG(st.st_mode);
  U.mode = Mode::idle;
  U.blen = 0;
  U.size = st.st_size;
  U.pos = atend && !U.stream ? U.size : 0;
  U.boff = U.pos;
  U.cut = !atend;
  setname(U, name);
  return 0;
}

void uopenx(int u, std::string_view name, Form form, Status status) {
  if (const int e = uopen(u, name, form, status, false)) failio("open", name, e);
}

void urewind(int u) {
  Unit& U = ensure(u);
  if (const int e = flush(U)) failio("write", U.name, e);
  if (U.stream) return;
  U.mode = Mode::idle;
  U.blen = 0;
  U.pos = 0;
  U.boff = 0;
  U.cut = true;
}

void uendfile(int u) {
  Unit& U = ensure(u);
  if (const int e = flush(U)) failio("write", U.name, e);
  if (U.stream) return;
  if (::ftruncate(U.fd, static_cast<off_t>(U.pos)) != 0) failio("truncate", U.name, errno);
  U.size = U.pos;
  U.mode = Mode::idle;
  U.blen = 0;
  U.cut = false;
}

void uclose(int u) {
  Unit& U = lookup(u);
  if (!U.open) return;
  const int e = flush(U);
  if (U.fd > 2) ::close(U.fd);
  U.open = false;
  U.fd = -1;
  if (e) failio("write", U.name, e);
}

bool uisopen(int u) {
  return lookup(u).open;
}

std::string_view uname(int u) {
  return ensure(u).name;
}

void uflushall(bool quiet) {
  int err = 0;
  int bad = 0;
  for (int u = 1; u <= MAXUNIT; ++u) {
    Unit& U = UNITS[u];
    if (!U.open) continue;
    if (const int e = flush(U); e && !err) {
      err = e;
      bad = u;
    }
    if (U.fd > 2) ::close(U.fd);
    U.open = false;
  }
  if (err && !quiet) failio("write", UNITS[bad].name, err);
}

bool ureadln(int u, std::string& line) {
  Unit& U = ensure(u);
  line.clear();
  bool any = false;
  U.cut = true;
  for (;;) {
    const std::int64_t avail = fill(U);
    if (avail < 0) failio("read", U.name, static_cast<int>(-avail));
    if (avail == 0) break;
    const char* p = reinterpret_cast<const char*>(U.buf + (U.pos - U.boff));
    const auto* nl =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(avail)));
    const std::size_t k = nl ? static_cast<std::size_t>(nl - p) : static_cast<std::size_t>(avail);
    line.append(p, k);
    U.pos += static_cast<std::int64_t>(k);
    any = true;
    if (nl) {
      U.pos += 1;
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

void uwriteln(int u, std::string_view line) {
  Unit& U = ensure(u);
  int e = put(U, line.data(), line.size());
  if (!e) e = put(U, "\n", 1);
  if (e) failio("write", U.name, e);
}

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

void setsubrec(std::int64_t bytes) {
  SUBREC = std::clamp<std::int64_t>(bytes - bytes % 8, 8, SUBREC_MAX);
}
