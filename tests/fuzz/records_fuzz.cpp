// Fuzz target: the record reader on arbitrary bytes, little- or big-endian, with
// or without subrecords; the record pairs found are decoded and written again, and
// plain records must read back as they were written.
//
// The first byte chooses: bit 0 the byte order (units 1-2 little, 3-4 big), bit 1
// record pairs (recget, lblchk, the decoder, recput) or plain records (rdbuf,
// rdskip, wrtbuf), bits 4-7 the subrecord length of the writer (8 to 128 bytes).
// Record pairs are written twice, with the writer keeping them back (udefer) and
// writing each at once: the two files must be byte for byte the same.
#include <cstring>

#include "core/sizes.h"
#include "fuzzing.h"
#include "packing/packing.h"
#include "records/records.h"

namespace {

word BUF[LHEAD + MAXX];
word BACK[LHEAD + MAXX];
constexpr word NDEC = 4 * MAXX;  // values a payload of MAXX words can decode to
double VAL[NDEC];
word CODES[NDEC];

// The values of a record pair in BUF, as a reader decodes them.
void decode() {
  word LEN = 0, NWDS = 0, NPACK = 0;
  lblchk(LEN, NWDS, NPACK, std::span<const word>(BUF, LHEAD));
  if (NPACK < 2 || NWDS < 1 || NWDS > NDEC || LEN - LHEAD < 2) return;
  double XMIN = std::bit_cast<double>(BUF[LHEAD]);
  double XMAX = std::bit_cast<double>(BUF[LHEAD + 1]);
  pavorm(VAL, CODES, std::span<word>(BUF + LHEAD + 2, MAXX - 2), NWDS, 64 / NPACK, XMIN, XMAX, -1);
}

// The bytes of a file of the working directory.
std::string slurp(const char* name) {
  std::string s;
  if (std::FILE* f = std::fopen(name, "rb")) {
    char b[4096];
    for (std::size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, n);
    std::fclose(f);
  }
  return s;
}

void pairs(int in, int out, int ref) {
  udefer(out, true);
  for (int n = 0; n < 64; ++n) {
    word OK = LFALSE;
    recget(in, -1, -1, -1, -1, BUF, MAXX, OK);
    if (!ltest(OK)) break;
    decode();
    recput(out, BUF);
    recput(ref, BUF);
  }
  recsync(out);
  uclose(out);
  uclose(ref);
  if (slurp("g") != slurp("h")) std::abort();
}

// A hash of n words (FNV-1a over their bytes).
std::uint64_t hash(const word* w, word n) {
  std::uint64_t h = 14695981039346656037u;
  const auto* b = reinterpret_cast<const unsigned char*>(w);
  for (word k = 0; k < 8 * n; ++k) h = (h ^ b[k]) * 1099511628211u;
  return h;
}

// Plain records: each read whole is written again; at the end the copy must read
// back word for word.
void plain(int in, int out, std::uint8_t mode) {
  word lengths[64];
  std::uint64_t sums[64];
  int n = 0;
  for (; n < 64; ++n) {
    word OK = LFALSE;
    if ((mode >> 2) & 1 && n % 2 == 1) {
      word SCRATCH = 0;
      rdskip(in, SCRATCH, OK);
      if (!ltest(OK)) break;
      lengths[n] = -1;
      continue;
    }
    word LENGTH = 1 + (n * 37) % 300;
    rdbuf(in, std::span<word>(BUF, MAXX), LENGTH, OK);
    if (LENGTH == 0) break;
    lengths[n] = ltest(OK) ? LENGTH : -1;
    if (ltest(OK)) {
      sums[n] = hash(BUF, LENGTH);
      wrtbuf(out, std::span<const word>(BUF, MAXX), LENGTH, OK);
      if (!ltest(OK)) std::abort();
    }
  }
  urewind(out);
  for (int k = 0; k < n; ++k) {
    if (lengths[k] < 0) continue;
    word OK = LFALSE;
    word LENGTH = lengths[k];
    rdbuf(out, std::span<word>(BACK, MAXX), LENGTH, OK);
    // A record written reads back as it was.
    if (!ltest(OK) || hash(BACK, LENGTH) != sums[k]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("F_UFMTENDIAN", "big:3,4,8", 1);
  fuzzing::enterdir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  fuzzing::putfile("f", data + 1, size - 1);
  const int in = (mode & 1) != 0 ? 3 : 1;
  const int out = in + 1;
  const int ref = (mode & 1) != 0 ? 8 : 7;  // pairs written each at once, same order
  setsubrec(8 * (1 + (mode >> 4)));
  fuzzing::guarded([&] {
    uopenx(in, "f", Form::unformatted, Status::old);
    uopenx(out, "g", Form::unformatted);
    urewind(out);
    uendfile(out);
    if ((mode & 2) != 0) {
      uopenx(ref, "h", Form::unformatted);
      urewind(ref);
      uendfile(ref);
      pairs(in, out, ref);
    } else {
      plain(in, out, mode);
    }
  });
  return 0;
}
