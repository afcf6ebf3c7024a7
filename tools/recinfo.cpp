// recinfo: what a file of labelled records holds.
//
//   recinfo FILE         one line per record pair: the label, the data words, the
//                        minimum, mean and maximum of its values and, on a Gaussian
//                        grid, their area-weighted mean; then a summary line
//   recinfo -l FILE      the labels only; the payloads are passed over unread
//   recinfo -r N FILE    record pair N (from 1) as "lat lon value" lines, the
//                        repeated last column left out
//   recinfo --help       the usage, options and exit codes; --version the version
//
// Text records ("LABL", "CHAR") show their text. The byte order comes from
// FORT_CONVERT1 or F_UFMTENDIAN when set, otherwise from the first length marker.
// Exit status: 0; 1 when the file holds a broken or truncated record (after what
// was good, one line names the pair and its byte offset); 2 on a usage error or a
// file that cannot be opened.
//
// Memory follows the bytes of one record: values are decoded a piece at a time,
// and a data record is read only when the file holds it.
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#include "tools/recinfo.h"
#include "tools/recread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/usage.h"
#include "records/records.h"

namespace {

constexpr int UNIT = 1;
constexpr std::size_t PIECE = 1 << 16;  // values decoded at a time

const char* const HELP =
    "usage: recinfo [-l | -r N] FILE\n"
    "\n"
    "What a file of labelled records holds: one line per record pair (its label, its\n"
    "data words, the minimum, mean and maximum of its values and, on a Gaussian grid,\n"
    "their area-weighted mean), then a summary line.\n"
    "\n"
    "  -l         the labels only; the payloads are passed over unread\n"
    "  -r N       record pair N (from 1) as \"lat lon value\" lines\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status:\n"
    "  0    the file was listed\n"
    "  1    a broken or truncated record (after the good ones, a line names the pair\n"
    "       and its byte offset), or -r names a pair that is not there or not on a\n"
    "       Gaussian grid\n"
    "  2    a usage error, or FILE cannot be opened\n";

// The usage line, the first of the help, on standard error.
[[noreturn]] void badusage() {
  std::fwrite(HELP, 1, static_cast<std::size_t>(std::strchr(HELP, '\n') + 1 - HELP), stderr);
  std::exit(2);
}

// The Gaussian latitudes and weights of a grid of ILAT rows, kept for the next
// record on the same grid; null when ILAT rows make no Gaussian grid.
const std::vector<double>* weights(word ILAT, std::vector<double>* lat = nullptr) {
  static word rows = 0;
  static std::vector<double> l, w;
  if (ILAT != rows) {
    rows = 0;
    if (!recread::gaussgrid(ILAT, l, w)) return nullptr;
    rows = ILAT;
  }
  if (lat != nullptr) *lat = l;
  return &w;
}

// The values of p in order, a piece at a time, no piece crossing the end of a row
// of ILG1 values: f(row, column of its first value, values).
template <class F>
void walk(const recread::Pair& p, std::size_t ILG1, F f) {
  const auto n = static_cast<std::size_t>(std::max<word>(p.NWDS, 0));
  std::vector<double> v(std::min(PIECE, n));
  for (std::size_t k = 0; k < n;) {
    const std::size_t i = k % ILG1;
    const std::size_t m = std::min({PIECE, n - k, ILG1 - i});
    const std::span<double> piece = std::span<double>(v).first(m);
    recread::decode(p, k, piece);
    f(k / ILG1, i, std::span<const double>(piece));
    k += m;
  }
}

void pairline(int k, const recread::Pair& p, bool labels) {
  std::printf("%6d %-4s %12lld %-4s %10lld %6lld %6lld %6lld %3lld %8lld", k, p.kind().c_str(),
              static_cast<long long>(p.label[1]), p.name().c_str(),
              static_cast<long long>(p.label[3]), static_cast<long long>(p.label[4]),
              static_cast<long long>(p.label[5]), static_cast<long long>(p.label[6]),
              static_cast<long long>(p.label[7]), static_cast<long long>(p.LEN - LHEAD));
  if (labels) {
    std::putchar('\n');
    return;
  }
  if (p.istext()) {
    std::printf("  \"%s\"\n", p.text.c_str());
    return;
  }
  if (p.NWDS <= 0) {
    std::putchar('\n');
    return;
  }
  // The statistics in the order of the values; the area mean by row, Gaussian
  // weights, the repeated last column left out.
  const std::vector<double>* w = recread::ongrid(p) ? weights(p.label[5]) : nullptr;
  const auto ILG1 =
      w != nullptr ? static_cast<std::size_t>(p.label[4]) : static_cast<std::size_t>(p.NWDS);
  double lo = 0.0, hi = 0.0, sum = 0.0, area = 0.0, wsum = 0.0, row = 0.0;
  bool first = true;
  walk(p, ILG1, [&](std::size_t j, std::size_t i, std::span<const double> v) {
    if (first) lo = hi = v[0];
    first = false;
    for (double x : v) {
      lo = std::fmin(lo, x);
      hi = std::fmax(hi, x);
      sum += x;
    }
    if (w == nullptr) return;
    if (i == 0) row = 0.0;
    for (std::size_t c = 0; c < v.size() && i + c + 1 < ILG1; ++c) row += v[c];
    if (i + v.size() == ILG1) {
      area += (*w)[j] * row;
      wsum += (*w)[j] * static_cast<double>(ILG1 - 1);
    }
  });
  std::printf(" %13.6E %13.6E %13.6E", lo, sum / static_cast<double>(p.NWDS), hi);
  if (w != nullptr) std::printf(" %13.6E", area / wsum);
  std::putchar('\n');
}

// b - a, exact, as text.
std::string difference(word b, word a) {
  wide d = wide{b} - a;
  const bool negative = d < 0;
  if (negative) d = -d;
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(d % 10)));
    d /= 10;
  } while (d != 0);
  return negative ? "-" + s : s;
}

int listpoints(recread::File& f, long want) {
  recread::Pair p;
  std::string why;
  for (long k = 1;; ++k) {
    const recread::Got g = recread::next(f, p, k == want, why);
    if (g == recread::Got::end) {
      std::fprintf(stderr, "recinfo: %s holds %ld record pairs, not %ld\n", f.path.c_str(), k - 1,
                   want);
      return 1;
    }
    if (g == recread::Got::broken) {
      std::fprintf(stderr, "recinfo: pair %ld at byte offset %lld: %s\n", k,
                   static_cast<long long>(p.offset), why.c_str());
      return 1;
    }
    if (k < want) continue;
    const std::string off = recread::offgrid(p);
    if (!off.empty()) {
      std::fprintf(stderr, "recinfo: pair %ld is not a field on a Gaussian grid: %s\n", k,
                   off.c_str());
      return 1;
    }
    std::vector<double> lat;
    weights(p.label[5], &lat);
    const auto ILG1 = static_cast<std::size_t>(p.label[4]);
    const auto ILG = static_cast<double>(ILG1 - 1);
    walk(p, ILG1, [&](std::size_t j, std::size_t i, std::span<const double> v) {
      for (std::size_t c = 0; c < v.size() && i + c + 1 < ILG1; ++c)
        std::printf("%.6f %.6f %.17g\n", lat[j], 360.0 * static_cast<double>(i + c) / ILG, v[c]);
    });
    return 0;
  }
}

}  // namespace

int recinfo(int argc, char** argv) {
  if (const int u = usage(argc, argv, "recinfo", HELP); u >= 0) return u;
  bool labels = false;
  long want = 0;
  int a = 1;
  if (a < argc && std::strcmp(argv[a], "-l") == 0) {
    labels = true;
    ++a;
  } else if (a < argc && std::strcmp(argv[a], "-r") == 0) {
    if (a + 1 >= argc) badusage();
    char* end = nullptr;
    want = std::strtol(argv[a + 1], &end, 10);
    if (*end != '\0' || want < 1) badusage();
    a += 2;
  }
  if (a + 1 != argc) badusage();

  recread::File f;
  std::string why;
  if (!recread::open(f, UNIT, argv[a], why)) {
    std::fprintf(stderr, "recinfo: cannot open file %s: %s\n", argv[a], why.c_str());
    return 2;
  }
  if (want > 0) return listpoints(f, want);

  std::printf("%6s %-4s %12s %-4s %10s %6s %6s %6s %3s %8s", "pair", "kind", "step", "name",
              "level", "ndim1", "ndim2", "spare", "pk", "words");
  if (!labels) std::printf(" %13s %13s %13s %13s", "min", "mean", "max", "area mean");
  std::putchar('\n');
  recread::Pair p;
  int k = 0, status = 0;
  word first = 0, last = 0, grid1 = 0, grid2 = 0;
  std::string interval;  // the difference of the first two steps, exact
  bool even = true;
  std::set<word> densities;
  for (;;) {
    const recread::Got g = recread::next(f, p, !labels, why);
    if (g == recread::Got::end) break;
    if (g == recread::Got::broken) {
      std::printf("pair %d at byte offset %lld: %s\n", k + 1, static_cast<long long>(p.offset),
                  why.c_str());
      status = 1;
      break;
    }
    ++k;
    pairline(k, p, labels);
    if (k == 1) {
      first = p.label[1];
      grid1 = p.label[4];
      grid2 = p.label[5];
    } else if (k == 2) {
      interval = difference(p.label[1], last);
    } else if (difference(p.label[1], last) != interval) {
      even = false;
    }
    last = p.label[1];
    densities.insert(p.label[7]);
  }
  std::printf("%d pairs, %s-endian, grid %lld x %lld, steps %lld..%lld", k,
              f.big ? "big" : "little", static_cast<long long>(grid1),
              static_cast<long long>(grid2), static_cast<long long>(first),
              static_cast<long long>(last));
  if (k > 1) {
    if (even)
      std::printf(" by %s", interval.c_str());
    else
      std::printf(" (uneven)");
  }
  std::printf(", densities");
  for (word d : densities) std::printf(" %lld", static_cast<long long>(d));
  std::putchar('\n');
  uclose(UNIT);
  return status;
}
