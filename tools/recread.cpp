// Reading files of labelled records for the tools: see recread.h.
#include "tools/recread.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "geometry/geometry.h"
#include "include/sizes.h"
#include "packing/packing.h"
#include "records/records.h"

namespace recread {

namespace {

constexpr word LABELBYTES = 64;
constexpr word MAXDATA = word{1} << 24;  // data words a tool reads at most (128 MiB)

// The 4-byte marker at the start of the file in both orders, or false when the
// file is shorter.
bool firstmarker(const std::string& path, std::uint32_t& le, std::uint32_t& be) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char b[4];
  const bool got = std::fread(b, 1, 4, f) == 4;
  std::fclose(f);
  le = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  be = b[3] | b[2] << 8 | b[1] << 16 | static_cast<std::uint32_t>(b[0]) << 24;
  return got;
}

// The values of a pair from its data words: one real per word at densities 0 and
// 1; from 2 up XMIN and XMAX (and for "SPEC" its first value) as reals, then the
// codes, rebuilt as the quantiser rebuilds them.
void decode(Pair& p) {
  static const word SPEC = nc4to8("SPEC");
  const auto n = static_cast<std::size_t>(std::max<word>(p.NWDS, 0));
  p.values.assign(n, 0.0);
  if (n == 0) return;
  if (p.NPACK <= 1) {
    for (std::size_t k = 0; k < n && k < p.data.size(); ++k)
      p.values[k] = std::bit_cast<double>(p.data[k]);
    return;
  }
  const bool spec = p.label[0] == SPEC;
  const std::size_t head = spec ? 3 : 2;
  if (p.data.size() < head) return;
  double XMIN = std::bit_cast<double>(p.data[0]);
  double XMAX = std::bit_cast<double>(p.data[1]);
  std::span<double> X(p.values);
  if (spec) {
    X[0] = std::bit_cast<double>(p.data[2]);
    X = X.subspan(1);
  }
  std::vector<word> codes(X.size());
  pavorm(X, codes, std::span<word>(p.data).subspan(head), static_cast<word>(X.size()), 64 / p.NPACK,
         XMIN, XMAX, -1);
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

bool open(File& f, int unit, const std::string& path, std::string& why) {
  const std::string conv = "FORT_CONVERT" + std::to_string(unit);
  if (std::getenv(conv.c_str()) == nullptr && std::getenv("F_UFMTENDIAN") == nullptr) {
    std::uint32_t le = 0, be = 0;
    if (firstmarker(path, le, be) && le != LABELBYTES && be == LABELBYTES)
      setenv(conv.c_str(), "BIG_ENDIAN", 1);
  }
  if (const int e = uopen(unit, path, Form::unformatted, Status::old, false)) {
    why = std::strerror(e);
    return false;
  }
  f.unit = unit;
  f.big = ubigend(unit);
  f.path = path;
  return true;
}

Got next(File& f, Pair& p, bool payload, std::string& why) {
  p = Pair{};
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
  if (p.istext())
    maketext(p);
  else
    decode(p);
  return Got::pair;
}

bool gaussgrid(word ILAT, std::vector<double>& latdeg, std::vector<double>& weight) {
  if (ILAT < 2 || ILAT > MAXLAT || ILAT % 2 != 0) return false;
  const auto n = static_cast<std::size_t>(ILAT);
  std::vector<double> SINL(n), COSL(n), W(n), RAD(n), WOCS(n);
  gaussg(ILAT / 2, SINL, W, COSL, RAD, WOCS);
  trigl(ILAT / 2, SINL, W, COSL, RAD, WOCS);
  latdeg.resize(n);
  for (std::size_t j = 0; j < n; ++j) latdeg[j] = std::asin(SINL[j]) * (180.0 / std::numbers::pi);
  weight = W;
  return true;
}

bool ongrid(const Pair& p) {
  const word ILG1 = p.label[4], ILAT = p.label[5];
  return !p.istext() && ILG1 >= 2 && ILAT >= 2 && ILAT <= MAXLAT && ILAT % 2 == 0 &&
         p.NWDS == ILG1 * ILAT;
}

}  // namespace recread
