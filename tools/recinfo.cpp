// recinfo: what a file of labelled records holds.
//
//   recinfo FILE         one line per record pair: the label, the data words, the
//                        minimum, mean and maximum of its values and, on a Gaussian
//                        grid, their area-weighted mean; then a summary line
//   recinfo -l FILE      the labels only; the payloads are passed over unread
//   recinfo -r N FILE    record pair N (from 1) as "lat lon value" lines, the
//                        repeated last column left out
//
// Text records ("LABL", "CHAR") show their text. The byte order comes from
// FORT_CONVERT1 or F_UFMTENDIAN when set, otherwise from the first length marker.
// Exit status: 0; 1 when the file holds a broken or truncated record (after what
// was good, one line names the pair and its byte offset); 2 on a usage error or a
// file that cannot be opened.
#include "tools/recread.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "records/records.h"

namespace {

constexpr int UNIT = 1;

[[noreturn]] void usage() {
  std::fputs("usage: recinfo [-l | -r N] FILE\n", stderr);
  std::exit(2);
}

// The area-weighted mean of a field on the Gaussian grid: Gaussian weights by row,
// the repeated last column left out.
double weightedmean(const recread::Pair& p) {
  std::vector<double> lat, w;
  if (!recread::gaussgrid(p.label[5], lat, w)) return NAN;
  const auto ILG1 = static_cast<std::size_t>(p.label[4]);
  double sum = 0.0, wsum = 0.0;
  for (std::size_t j = 0; j < lat.size(); ++j) {
    double row = 0.0;
    for (std::size_t i = 0; i + 1 < ILG1; ++i) row += p.values[j * ILG1 + i];
    sum += w[j] * row;
    wsum += w[j] * static_cast<double>(ILG1 - 1);
  }
  return sum / wsum;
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
  if (p.values.empty()) {
    std::putchar('\n');
    return;
  }
  double lo = p.values[0], hi = p.values[0], sum = 0.0;
  for (double v : p.values) {
    lo = std::fmin(lo, v);
    hi = std::fmax(hi, v);
    sum += v;
  }
  std::printf(" %13.6E %13.6E %13.6E", lo, sum / static_cast<double>(p.values.size()), hi);
  if (recread::ongrid(p)) std::printf(" %13.6E", weightedmean(p));
  std::putchar('\n');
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
    std::vector<double> lat, w;
    if (!recread::ongrid(p) || !recread::gaussgrid(p.label[5], lat, w)) {
      std::fprintf(stderr, "recinfo: pair %ld is not a field on a Gaussian grid\n", k);
      return 1;
    }
    const word ILG1 = p.label[4];
    const word ILG = ILG1 - 1;
    for (std::size_t j = 0; j < lat.size(); ++j)
      for (word i = 0; i < ILG; ++i)
        std::printf("%.6f %.6f %.17g\n", lat[j],
                    360.0 * static_cast<double>(i) / static_cast<double>(ILG),
                    p.values[j * static_cast<std::size_t>(ILG1) + static_cast<std::size_t>(i)]);
    return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool labels = false;
  long want = 0;
  int a = 1;
  if (a < argc && std::strcmp(argv[a], "-l") == 0) {
    labels = true;
    ++a;
  } else if (a < argc && std::strcmp(argv[a], "-r") == 0) {
    if (a + 1 >= argc) usage();
    char* end = nullptr;
    want = std::strtol(argv[a + 1], &end, 10);
    if (*end != '\0' || want < 1) usage();
    a += 2;
  }
  if (a + 1 != argc) usage();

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
  word first = 0, last = 0, interval = 0, grid1 = 0, grid2 = 0;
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
      interval = p.label[1] - last;
    } else if (p.label[1] - last != interval) {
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
      std::printf(" by %lld", static_cast<long long>(interval));
    else
      std::printf(" (uneven)");
  }
  std::printf(", densities");
  for (word d : densities) std::printf(" %lld", static_cast<long long>(d));
  std::putchar('\n');
  uclose(UNIT);
  return status;
}
