// Numbered units: the unit table, opening and closing, and the byte buffering.
// Sequential files are read and written through one buffer of BUFBYTES (256 KiB)
// per unit, with positioned system calls, so that passing over a record is a change
// of offset and not a read; past a long record the next read fetches only PEEKBYTES
// (4 KiB). The record framing (urec.cpp), the records kept back (udefer.cpp) and the
// text lines (uline.cpp) work on top of these buffers.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/unitio.h"

namespace unitio {

namespace {

constexpr std::string_view DEFNAME = "Ftn_Unit_";

Unit UNITS[MAXUNIT + 1];
// Whether a unit was ever opened: closing all units at the end looks only at the
// table entries of these (an entry is some 264 KiB, nearly all of it the buffer, and
// looking at one never used costs a page fault).
bool USED[MAXUNIT + 1];
// Units the program only writes (uwriteonly).
bool WRITEONLY[MAXUNIT + 1];
bool READONLY[MAXUNIT + 1];
// Units read again from their start (ureread).
bool REREAD[MAXUNIT + 1];

// Whether the file at path is a symbolic link, or a regular file with other hard
// links: at a work file's name, a link someone may have planted.
bool planted(const char* path) {
  struct stat ls {};
  return ::lstat(path, &ls) == 0 &&
         (S_ISLNK(ls.st_mode) || (S_ISREG(ls.st_mode) && ls.st_nlink > 1));
}

// The state of a unit is set up here and nowhere else: attach() when the unit is
// opened gives every field a value, reset() when it is rewound or its file ended
// moves it to a new position with nothing carried over.

// Puts U at byte offset pos with nothing buffered, nothing kept back and no long
// record just passed over (a stale peek would make the next read fetch only a few
// bytes). cut: the next write first cuts the file at pos.
void reset(Unit& U, std::int64_t pos, bool cut) {
  U.mode = Mode::idle;
  U.pos = pos;
  U.boff = pos;
  U.blen = 0;
  U.nkept = 0;
  U.peek = false;
  U.cut = cut;
}

// Opens unit u on the descriptor fd, for a file of size bytes named name, at byte
// offset pos; records are kept back only once udefer asks for it.
void attach(int u, int fd, bool big, bool stream, std::int64_t size, std::int64_t pos, bool cut,
            std::string_view name) {
  Unit& U = UNITS[u];
  USED[u] = true;
  U.fd = fd;
  U.open = true;
  U.big = big;
  U.stream = stream;
  U.size = size;
  U.defer = false;
  U.created = false;
  U.werr = 0;
  const std::size_t n = std::min(name.size(), NAMEMAX);
  std::memcpy(U.name, name.data(), n);
  U.name[n] = '\0';
  reset(U, pos, cut);
}

Unit& lookup(int u) {
  if (u < 1 || u > MAXUNIT) {
    Line l;
    l.text("unit ").i(u, 0).text(" is outside 1 to ").i(MAXUNIT, 0);
    fail(l.view());
  }
  return UNITS[u];
}

}  // namespace

Unit& ensure(int u) {
  Unit& U = lookup(u);
  if (U.open) return U;
  if (u == LISTUNIT) {
    attach(u, 1, false, true, 0, 0, false, "standard output");
    return U;
  }
  Line l;
  l.text(DEFNAME).i(u, 0);
  char path[NAMEMAX + 1];
  std::memcpy(path, l.view().data(), l.view().size());
  path[l.view().size()] = '\0';
  // A unit only read may be given its data by a link; a link where a unit is
  // written is refused, not followed and not removed.
  if (!READONLY[u] && planted(path)) {
    failuser(std::string(path) + " is a link: veldran makes this file itself and writes " +
             "no file through a link; name the file on the command line, or remove the link");
  }
  uopenx(u, path, Form::unformatted, READONLY[u] ? Status::unknown : Status::work);
  return U;
}

std::int64_t writeall(Unit& U, iovec* iov, int n) {
  std::int64_t done = 0;
  while (n > 0) {
    const ssize_t k =
        U.stream ? ::writev(U.fd, iov, n) : ::pwritev(U.fd, iov, n, static_cast<off_t>(U.pos));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      U.werr = errno;
      break;
    }
    done += k;
    U.pos += k;
    for (auto left = static_cast<std::size_t>(k); left > 0;) {
      const std::size_t part = std::min(left, iov->iov_len);
      iov->iov_base = static_cast<char*>(iov->iov_base) + part;
      iov->iov_len -= part;
      left -= part;
      if (iov->iov_len == 0) {
        ++iov;
        --n;
      }
    }
  }
  U.size = std::max(U.size, U.pos);
  U.boff = U.pos;
  return done;
}

int flush(Unit& U) {
  if (U.mode != Mode::writing || U.blen == 0) return 0;
  const std::int64_t end = U.pos;
  iovec iov = {U.buf, U.blen};
  U.pos = U.boff;
  const bool whole = writeall(U, &iov, 1) == static_cast<std::int64_t>(U.blen);
  // On a failure the caller reports it; the bytes are not tried again at close.
  const int e = whole ? 0 : errno;
  U.pos = end;
  U.boff = end;
  U.blen = 0;
  U.nkept = 0;
  return e;
}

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
    const std::size_t want = U.peek ? PEEKBYTES : BUFBYTES;
    U.peek = false;
    do n = ::pread(U.fd, U.buf, want, static_cast<off_t>(U.pos));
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

void skip(Unit& U, std::int64_t n) {
  U.pos += n;
  U.cut = true;
  // Past a long record the next read needs only its trailing marker and the next
  // label; past short ones a full buffer holds many records.
  U.peek = n >= static_cast<std::int64_t>(PEEKAFTER);
}

int startwrite(Unit& U) {
  if (U.mode == Mode::writing) return 0;
  if (U.cut && !U.stream) {
    // A file that already ends here is left alone: a file system may treat any
    // truncation as a replaced file and write it out at close.
    struct stat st {};
    if (::fstat(U.fd, &st) != 0 || st.st_size != U.pos)
      if (::ftruncate(U.fd, static_cast<off_t>(U.pos)) != 0) return errno;
    U.size = U.pos;
  }
  U.cut = false;
  U.mode = Mode::writing;
  U.boff = U.pos;
  U.blen = 0;
  return 0;
}

int put(Unit& U, const void* src, std::size_t n, bool swap) {
  if (const int e = startwrite(U)) return e;
  const auto* in = static_cast<const unsigned char*>(src);
  if (!swap && !U.stream && n >= BUFBYTES) {
    // A long stretch goes to the file straight from the caller's words.
    if (const int e = flush(U)) return e;
    iovec iov = {const_cast<unsigned char*>(in), n};
    return writeall(U, &iov, 1) == static_cast<std::int64_t>(n) ? 0 : errno;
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

bool holds(Unit& U, std::int64_t end) {
  if (U.stream || end <= U.size) return true;
  struct stat st {};
  if (::fstat(U.fd, &st) == 0) U.size = std::max<std::int64_t>(U.size, st.st_size);
  return end <= U.size;
}

}  // namespace unitio

using namespace unitio;

int uopen(int u, std::string_view name, Form form, Status status, bool atend) {
  (void)form;  // text and records share one byte stream; the operations tell them apart
  Unit& U = lookup(u);
  if (U.open) uclose(u);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() > NAMEMAX) return ENAMETOOLONG;
  char path[NAMEMAX + 1];
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  // A file that does not exist is made (Status::unknown) exclusively, so that the
  // unit knows it made it. A unit only written, on a file that is not a regular one
  // (a FIFO, a terminal), is opened write-only and without waiting: a FIFO with no
  // reader is then an error at open, where read-write it would take every byte and
  // give none, or wait for ever.
  // A unit only read, on such a file, is opened read-only: read-write, the process
  // would hold a writing end of a pipe itself and never see its end.
  bool created = false;
  struct stat pre {};
  int fd = -1;
  const bool work = status == Status::work;
  const int nofollow = work ? O_NOFOLLOW : 0;
  if (work && planted(path)) ::unlink(path);
  const bool regular = ::stat(path, &pre) != 0 || S_ISREG(pre.st_mode);
  if (REREAD[u] && !regular && (S_ISFIFO(pre.st_mode) || S_ISSOCK(pre.st_mode))) return ESPIPE;
  if (WRITEONLY[u] && !regular) {
    fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } else if (READONLY[u] && !regular) {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } else {
    fd = ::open(path, O_RDWR | O_CLOEXEC | nofollow);
  }
  if (fd < 0 && errno == ENOENT && status != Status::old) {
    fd = ::open(path, O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL | nofollow, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
      fd = ::open(path, O_RDWR | O_CLOEXEC | nofollow);  // made meanwhile
  }
  // A file we may only read is opened read-only, unless it was asked for at its end,
  // which is for appending to it.
  if (fd < 0 && (errno == EACCES || errno == EROFS) && !atend) {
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
  if (work && S_ISREG(st.st_mode) && st.st_nlink > 1) {
    // A hard link made between the test above and the open: the file made anew.
    ::close(fd);
    ::unlink(path);
    fd = ::open(path, O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    created = true;
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return err;
    }
  }
  const bool stream = !S_ISREG(st.st_mode);
  attach(u, fd, ubigend(u), stream, st.st_size, atend && !stream ? st.st_size : 0, !atend, name);
  U.created = created;
  return 0;
}

int uwriteerror(int u) {
  return lookup(u).werr;
}

void uwriteonly(int u) {
  lookup(u);  // checks u
  WRITEONLY[u] = true;
}

void ureadonly(int u) {
  lookup(u);  // checks u
  READONLY[u] = true;
}

void ureread(int u) {
  lookup(u);  // checks u
  REREAD[u] = true;
}

std::size_t ufirstbytes(int u, std::span<char> dst) {
  const Unit& U = lookup(u);
  if (!U.open || U.stream) return 0;
  std::size_t n = 0;
  while (n < dst.size()) {
    const ssize_t k = ::pread(U.fd, dst.data() + n, dst.size() - n, static_cast<off_t>(n));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    n += static_cast<std::size_t>(k);
  }
  return n;
}

bool uidentity(int u, std::uint64_t& dev, std::uint64_t& ino) {
  const Unit& U = lookup(u);
  struct stat st {};
  if (!U.open || ::fstat(U.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  dev = static_cast<std::uint64_t>(st.st_dev);
  ino = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool ucreated(int u) {
  const Unit& U = lookup(u);
  return U.open && U.created;
}

std::string_view uname(int u) {
  const Unit& U = lookup(u);
  return U.open ? std::string_view(U.name) : std::string_view();
}

bool uatend(int u) {
  Unit& U = lookup(u);
  if (!U.open || U.stream) return true;
  struct stat st {};
  return ::fstat(U.fd, &st) != 0 || U.pos >= st.st_size;
}

void uopenx(int u, std::string_view name, Form form, Status status) {
  const int e = uopen(u, name, form, status, false);
  if (e == ESPIPE && REREAD[u]) {
    failuser("the input file " + std::string(name) + " is a pipe or FIFO: veldran reads its " +
             "input again from the start, so it takes a file (for example: zcat in.grd.gz > " +
             "in.grd)");
  }
  if (e != 0) failio("open", name, e);
}

void urewind(int u) {
  Unit& U = ensure(u);
  if (const int e = flush(U)) failio("write", U.name, e);
  if (U.stream) return;
  reset(U, 0, true);
}

void uendfile(int u) {
  Unit& U = ensure(u);
  if (const int e = flush(U)) failio("write", U.name, e);
  if (U.stream) return;
  if (::ftruncate(U.fd, static_cast<off_t>(U.pos)) != 0) failio("truncate", U.name, errno);
  U.size = U.pos;
  reset(U, U.pos, false);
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

bool uroom(int u, std::int64_t& bytes) {
  Unit& U = ensure(u);
  struct statvfs fs {};
  if (U.stream || ::fstatvfs(U.fd, &fs) != 0) return false;
  struct stat st {};
  const std::int64_t held = ::fstat(U.fd, &st) == 0 ? st.st_size : 0;
  constexpr auto WMAX = std::numeric_limits<std::int64_t>::max();
  std::int64_t free = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(fs.f_bavail),
                             static_cast<std::int64_t>(fs.f_frsize), &free))
    free = WMAX;
  bytes = free > WMAX - held ? WMAX : free + held;
  return true;
}

std::int64_t uoffset(int u) {
  return ensure(u).pos;
}

bool uisopen(int u) {
  return lookup(u).open;
}

void uflushall(bool quiet) {
  int err = 0;
  int bad = 0;
  for (int u = 1; u <= MAXUNIT; ++u) {
    if (!USED[u]) continue;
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

void ukeptout() {
  for (int u = 1; u <= MAXUNIT; ++u) {
    if (!USED[u]) continue;
    const Unit& U = UNITS[u];
    if (!U.open || !U.defer || U.blen == 0) continue;
    std::size_t done = 0;
    while (done < U.blen) {
      const ssize_t k = ::pwrite(U.fd, U.buf + done, U.blen - done,
                                 static_cast<off_t>(U.boff + static_cast<std::int64_t>(done)));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      done += static_cast<std::size_t>(k);
    }
  }
}
