/*
 * Makes record files as byte strings and decodes them again, going through a temporary file that
 * is removed before returning. Writing and reading have a unit each, opened and closed within one
 * call. The grid and old-output builders only prepare pairs for the general writer, whose field
 * values are a fixed sine wave, so equal arguments give equal values.
 */
#include "fields.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "packing/packing.h"
#include "records/records.h"
#include "testutil.h"

namespace {

constexpr int WUNIT = 91;
constexpr int RUNIT = 92;

}  // namespace

std::string recfile(const std::vector<Pair>& pairs, bool big) {
  const auto p = testutil::tmpname("veldran_rec_");
  // The variable's name carries the number in WUNIT, so the two must change together. It is set
  // only around the open, so that later opens do not inherit it.
  if (big) setenv("FORT_CONVERT91", "BIG_ENDIAN", 1);
  uopenx(WUNIT, p.string(), Form::unformatted);
  unsetenv("FORT_CONVERT91");
  for (const Pair& r : pairs) {
    // Twice the grid's points: 3 x 2 gives 12, an empty grid 2.
    const auto n = static_cast<std::size_t>(std::max<word>(r.n1 * r.n2, 1) * 2);
    std::vector<double> g(n);
    for (std::size_t k = 0; k < n; ++k) g[k] = 250.0 + 30.0 * std::sin(0.01 * double(k));
    std::vector<word> buf = {nc4to8(r.kind), r.step, nc4to8(r.name), 1, r.n1, r.n2, 0, r.npack};
    buf.resize(8 + n);
    putfld2(WUNIT, g, buf, static_cast<word>(n));
  }
  uclose(WUNIT);
  std::string bytes = testutil::slurp(p);
  std::filesystem::remove(p);
  return bytes;
}

std::string gridfile(word n1, word n2, const std::vector<word>& steps, word npack) {
  std::vector<Pair> pairs;
  for (word s : steps) pairs.push_back({.step = s, .n1 = n1, .n2 = n2, .npack = npack});
  return recfile(pairs);
}

std::string oldoutput() {
  return recfile({{.step = 1, .n1 = 3, .n2 = 2, .name = " FSO"}});
}

std::vector<Field> readfields(const std::string& bytes) {
  const auto p = testutil::tmpname("veldran_out_");
  testutil::spit(p, bytes);
  uopenx(RUNIT, p.string(), Form::unformatted, Status::old);
  std::vector<Field> out;
  constexpr word CAP = 40000;
  std::vector<word> buf(8 + CAP);
  for (;;) {
    word ok = 0;
    recget(RUNIT, -1, -1, 0, -1, buf, CAP, ok);
    if (!ltest(ok)) break;
    word len = 0, nwds = 0, npk = 0;
    lblchk(len, nwds, npk, buf);
    Field f;
    f.label.assign(buf.begin(), buf.begin() + 8);
    f.value.resize(static_cast<std::size_t>(nwds));
    if (npk <= 1) {
      for (std::size_t k = 0; k < f.value.size(); ++k)
        f.value[k] = std::bit_cast<double>(buf[8 + k]);
    } else {
      // Packed data starts with its minimum and maximum, then the codes, 64 / npk bits each: at
      // density 2, 18528 values take 2 + 9264 words.
      std::vector<word> codes(f.value.size());
      double xmin = std::bit_cast<double>(buf[8]), xmax = std::bit_cast<double>(buf[9]);
      pavorm(f.value, codes, std::span<word>(buf).subspan(10), nwds, 64 / npk, xmin, xmax, -1);
    }
    out.push_back(std::move(f));
  }
  uclose(RUNIT);
  std::filesystem::remove(p);
  return out;
}
