// Reading files of labelled records for the tools: see recread.h.
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#include "tools/recread.h"

#include "core/crmath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <veldran/insolation.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "packing/packing.h"
#include "records/records.h"
#include "tools/outfile.h"

namespace recread {

namespace {

constexpr word LABELBYTES = 64;
constexpr word MAXDATA = word{1} << 24;  // data words a tool reads at most (128 MiB)
constexpr std::size_t COPYBYTES = std::size_t{1} << 20;  // bytes of a pipe copied at a time
// Values decode rebuilds at a time: its scratch stays this small whatever the
// density claims.
constexpr std::size_t BLOCK = 4096;

// The 4-byte marker at the start of the file in both orders, or false when the
// file is shorter. Read at offset 0 without moving: no byte of the unit's is taken.
bool firstmarker(int fd, std::uint32_t& le, std::uint32_t& be) {
  unsigned char b[4];
  ssize_t n;
  do n = ::pread(fd, b, 4, 0);
  while (n < 0 && errno == EINTR);
  le = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  be = b[3] | b[2] << 8 | b[1] << 16 | static_cast<std::uint32_t>(b[0]) << 24;
  return n == 4;
}

// The bytes of a regular file, or -1.
std::int64_t filesize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// The rest of the pipe in, copied into a new unnamed file in TMPDIR (or /tmp): its
// descriptor, or -1 with errno set. Where the file system makes no unnamed file,
// a named one loses its name at once.
int copyall(int in) {
  const char* t = std::getenv("TMPDIR");
  const std::string dir = t != nullptr && *t != '\0' ? t : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string p = dir + "/.recread.XXXXXX";
    fd = ::mkostemp(p.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::unlink(p.c_str());
  }
  std::vector<char> buf(COPYBYTES);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return fd;
    if (n < 0 || !outfile::writeall(fd, buf.data(), static_cast<std::size_t>(n))) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
  }
}

// Whether the file holds D data words (and a record's two markers) from offset
// on: looked at again once when the size last seen is too small, as the file may
// have grown.
bool holds(File& f, std::int64_t offset, word D) {
  if (f.size < 0) return true;  // not a regular file: the reader finds its end
  const auto need = static_cast<wide>(D) * 8 + 8;
  if (offset + need <= f.size) return true;
  f.size = filesize(f.fd);
  return f.size < 0 || offset + need <= f.size;
}

// The codes a data word holds at density NPACK (2 to 32), as lblchk counts them.
std::size_t codesperword(word NPACK) {
  const word NBITS = 64 / NPACK;
  return static_cast<std::size_t>(std::max<word>(1, 2 * (32 / NBITS)));
}

// Codes first to first + out.size() - 1 of the code words W rebuilt into out, a
// block at a time. Each block starts at a whole code word, so that its codes are
// those the whole record unpacks, and every value is rebuilt from the record's
// range alone.
void rebuild(const Pair& p, std::span<const word> W, std::size_t first, std::span<double> out) {
  const std::size_t PER = codesperword(p.NPACK);
  const word NBITS = 64 / p.NPACK;
  static std::vector<double> X;  // kept from call to call: no allocation a record
  static std::vector<word> codes;
  X.resize(BLOCK + PER);
  codes.resize(BLOCK + PER);
  // The code words as pavorm takes them; it only reads them when it unpacks.
  const std::span<word> words(const_cast<word*>(W.data()), W.size());
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t c = first + done, a = c - c % PER;
    const std::size_t n = std::min(BLOCK, out.size() - done);
    const std::size_t reach = a / PER < words.size() ? (words.size() - a / PER) * PER : 0;
    const std::size_t m = std::min(c - a + n, reach);
    std::fill(X.begin(), X.end(), 0.0);
    if (m > 0) {
      double XMIN = std::bit_cast<double>(p.data[0]);
      double XMAX = std::bit_cast<double>(p.data[1]);
      pavorm(std::span<double>(X).first(m), codes, words.subspan(a / PER), static_cast<word>(m),
             NBITS, XMIN, XMAX, -1);
    }
    std::copy_n(X.begin() + static_cast<std::ptrdiff_t>(c - a), n,
                out.begin() + static_cast<std::ptrdiff_t>(done));
    done += n;
  }
}

void maketext(Pair& p) {
  const bool little = ltest(lendian());
  p.text.clear();
  for (word w : p.data) {
    if (little) reverse(w, 8);
    p.text.append(reinterpret_cast<const char*>(&w), 8);
  }
  while (!p.text.empty() && (p.text.back() == ' ' || p.text.back() == '\0')) p.text.pop_back();
}

}  // namespace

std::string Pair::kind() const {
  return std::string(chars4(label[0]));
}

std::string Pair::name() const {
  return std::string(chars4(label[2]));
}

bool Pair::istext() const {
  return label[0] == nc4to8("LABL") || label[0] == nc4to8("CHAR");
}

File::~File() {
  if (fd >= 0) ::close(fd);
}

bool openin(File& f, const std::string& path, std::string& why) {
  if (f.fd >= 0) ::close(f.fd);
  f.unit = 0;
  f.big = false;
  f.path = path;
  f.size = -1;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = std::strerror(EISDIR);
    return false;
  }
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  return true;
}

bool attach(File& f, int unit, std::string& why) {
  struct stat st {};
  std::string name = f.path;
  if (::fstat(f.fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    const int copy = copyall(f.fd);
    if (copy < 0) {
      why = std::strerror(errno);
      return false;
    }
    ::close(f.fd);
    f.fd = copy;
    name = "/proc/self/fd/" + std::to_string(copy);  // the copy, for the unit
  }
  const std::string conv = "FORT_CONVERT" + std::to_string(unit);
  if (std::getenv(conv.c_str()) == nullptr && std::getenv("F_UFMTENDIAN") == nullptr) {
    std::uint32_t le = 0, be = 0;
    if (firstmarker(f.fd, le, be) && le != LABELBYTES && be == LABELBYTES)
      setenv(conv.c_str(), "BIG_ENDIAN", 1);
  }
  if (const int e = uopen(unit, name, Form::unformatted, Status::old, false)) {
    why = std::strerror(e);
    return false;
  }
  f.unit = unit;
  f.big = ubigend(unit);
  f.size = filesize(f.fd);
  return true;
}

bool open(File& f, int unit, const std::string& path, std::string& why) {
  return openin(f, path, why) && attach(f, unit, why);
}

Got next(File& f, Pair& p, bool payload, std::string& why) {
  std::vector<word> data = std::move(p.data);  // its memory serves the next record
  data.clear();
  p = Pair{};
  p.data = std::move(data);
  p.offset = uoffset(f.unit);
  word LENGTH = LHEAD;
  word OK = LFALSE;
  rdbuf(f.unit, p.label, LENGTH, OK);
  if (LENGTH == 0) return Got::end;
  if (!ltest(OK)) {
    why = "the label record is truncated or badly framed";
    return Got::broken;
  }
  if (ltest(lendian())) {
    reverse(p.label[0], 8);
    reverse(p.label[2], 8);
  }
  if (p.label[7] > 32 || p.label[7] < -32) {
    why = "the label's packing density is beyond 32";
    return Got::broken;
  }
  lblchk(p.LEN, p.NWDS, p.NPACK, p.label);
  const word D = std::max<word>(p.LEN - LHEAD, 0);
  if (!payload) {
    word SKIP = 0;
    rdskip(f.unit, SKIP, OK);
    if (ltest(OK)) return Got::pair;
    why = "the data record is truncated or badly framed";
    return Got::broken;
  }
  if (!holds(f, uoffset(f.unit), D)) {
    why = "the data record is cut short: the label asks for " + std::to_string(D) +
          " words, more than the file holds";
    return Got::broken;
  }
  if (D > MAXDATA) {
    why = "the data record is longer than the tools read";
    return Got::broken;
  }
  p.data.assign(static_cast<std::size_t>(D), 0);
  LENGTH = D;
  rdbuf(f.unit, p.data, LENGTH, OK);
  if (!ltest(OK)) {
    why = LENGTH == 0 ? "the data record is missing"
                      : "the data record is truncated, short or badly framed";
    return Got::broken;
  }
  if (p.istext()) maketext(p);
  return Got::pair;
}

void decode(const Pair& p, std::size_t first, std::span<double> out) {
  static const word SPEC = nc4to8("SPEC");
  std::fill(out.begin(), out.end(), 0.0);
  const auto n = static_cast<std::size_t>(std::max<word>(p.NWDS, 0));
  if (first >= n || out.empty()) return;
  out = out.first(std::min(out.size(), n - first));
  const std::span<const word> data(p.data);
  if (p.NPACK <= 1) {
    for (std::size_t k = 0; k < out.size() && first + k < data.size(); ++k)
      out[k] = std::bit_cast<double>(data[first + k]);
    return;
  }
  const bool spec = p.label[0] == SPEC;
  const std::size_t head = spec ? 3 : 2;
  if (data.size() < head) return;
  if (spec && first == 0) {
    out[0] = std::bit_cast<double>(data[2]);
    out = out.subspan(1);
    first = 1;
  }
  // "SPEC" packs its values from the second on.
  rebuild(p, data.subspan(head), spec ? first - 1 : first, out);
}

bool gaussgrid(word ILAT, std::vector<double>& latdeg, std::vector<double>& weight) {
  if (ILAT < 2 || ILAT > veldran::Grid::MAXGAUSS || ILAT % 2 != 0) return false;
  const veldran::Grid g = veldran::Grid::gaussian(static_cast<int>(ILAT), 2);
  latdeg.resize(g.sinl().size());
  for (std::size_t j = 0; j < latdeg.size(); ++j)
    latdeg[j] = cr::asin(g.sinl()[j]) * (180.0 / std::numbers::pi);
  weight.assign(g.weights().begin(), g.weights().end());
  return true;
}

std::string offgrid(const Pair& p) {
  const word ILG1 = p.label[4], ILAT = p.label[5];
  const std::string grid = std::to_string(ILG1) + " x " + std::to_string(ILAT);
  if (p.istext()) return "a text record";
  if (ILG1 < 2 || ILAT < 2)
    return "grid " + grid + ": a Gaussian grid has 2 or more points a row and 2 or more rows";
  if (ILAT % 2 != 0)
    return "grid " + grid + ": an odd number of rows; a Gaussian grid has as many rows " +
           "north of the equator as south of it";
  if (ILAT > veldran::Grid::MAXGAUSS)
    return "grid " + grid + ": more rows than the " + std::to_string(veldran::Grid::MAXGAUSS) +
           " of the largest Gaussian grid the tools compute";
  if (wide{ILG1} * ILAT != p.NWDS)
    return "grid " + grid + ": the kind " + p.kind() + " holds " + std::to_string(p.NWDS) +
           " values, not one a point";
  return "";
}

bool ongrid(const Pair& p) {
  return offgrid(p).empty();
}

}  // namespace recread
