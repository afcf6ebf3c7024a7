// Fuzz target: the tools' reader of record files (tools/recread) on arbitrary bytes,
// through recinfo itself and as rec2nc reads a file.
//
// The input is the file. recinfo, the tool as a routine (tools/recinfo.h), lists
// the file three ways: whole (every pair decoded, the area means on a Gaussian grid), its labels
// only (-l) and the points of one pair (-r N, N from 1 to 4 by the last byte). Each must end with
// one of its statuses, 0 or 1; an end through the library's end of a run (the Quit of this build)
// is a finding.
//
// Then the file is read as rec2nc reads it: the labels first, the payloads passed
// over, and after a rewind again with the payloads. There
// - the pairs read with their payloads are the first of the pairs read by their
//   labels, at the same offsets with the same labels, and all of them when the
//   second reading reaches the end;
// - the data words kept for the payloads never take more memory than the file has
//   bytes, whatever length a label claims;
// - the values of a pair decoded a piece at a time, the pieces' sizes drawn from the
//   input, are those of the whole record decoded at once, bit for bit, and a piece
//   reaching past the last value has zeros there.
#include <bit>
#include <cstring>
#include <vector>

#include "fuzzing.h"
#include "tools/recinfo.h"
#include "tools/recread.h"

namespace {

constexpr int UNIT = 2;  // rec2nc's reading; recinfo reads on unit 1
constexpr const char* NAME = "in.rec";
constexpr word MAXWHOLE = word{1} << 20;  // values of a record decoded at once, at most
constexpr std::size_t MAXPIECE = 5000;    // values of a piece, at most (beyond a block)

// Runs fn with the listing on /dev/null; the library's end of a run is a finding.
// Every unit is closed afterwards.
template <class F>
void tool(const char* what, F fn) {
  try {
    word ios = 0;
    ofappnd(LISTUNIT, "/dev/null", Form::formatted, ios);
    fn();
  } catch (const Quit& q) {
    std::fprintf(stderr, "%s ended through the end of a run, status %d\n", what, q.status);
    std::abort();
  }
  try {
    uflushall(true);
  } catch (const Quit&) {
  }
}

void recinfo(const char* option, const char* value) {
  char a0[] = "recinfo";
  std::string o = option, v = value, f = NAME;
  std::vector<char*> argv = {a0};
  if (!o.empty()) argv.push_back(o.data());
  if (!v.empty()) argv.push_back(v.data());
  argv.push_back(f.data());
  argv.push_back(nullptr);
  tool("recinfo", [&] {
    const int status = ::recinfo(static_cast<int>(argv.size()) - 1, argv.data());
    if (status != 0 && status != 1) {
      std::fprintf(stderr, "recinfo %s %s ended with status %d\n", option, value, status);
      std::abort();
    }
  });
}

// Draws the sizes of the pieces: a linear congruential sequence seeded by the input.
struct Draw {
  std::uint64_t x;
  std::size_t next() {
    x = x * 6364136223846793005u + 1442695040888963407u;
    return 1 + static_cast<std::size_t>(x >> 33) % MAXPIECE;
  }
};

// The whole record decoded at once against the same decoded a piece at a time.
void pieces(const recread::Pair& p, Draw& d) {
  if (p.NWDS <= 0 || p.NWDS > MAXWHOLE) return;
  const auto n = static_cast<std::size_t>(p.NWDS);
  std::vector<double> whole(n), piece;
  recread::decode(p, 0, whole);
  for (std::size_t k = 0; k < n;) {
    piece.assign(d.next(), -1.0);
    recread::decode(p, k, piece);
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const double want = k + i < n ? whole[k + i] : 0.0;
      if (std::bit_cast<std::uint64_t>(piece[i]) != std::bit_cast<std::uint64_t>(want)) {
        std::fprintf(stderr,
                     "value %zu of the pair at byte %lld: %a in a piece from %zu, %a whole\n",
                     k + i, static_cast<long long>(p.offset), piece[i], k, want);
        std::abort();
      }
    }
    k += piece.size();
  }
}

// Memory for a data record only when the file holds it: the words kept are never
// more than the file's bytes.
void held(const recread::Pair& p, std::size_t size) {
  if (p.data.capacity() * 8 > size) {
    std::fprintf(stderr, "%zu data words kept for a file of %zu bytes\n", p.data.capacity(), size);
    std::abort();
  }
}

struct Seen {
  std::int64_t offset;
  word label[8];
};

void rec2ncreading(std::size_t size, Draw& d) {
  recread::File f;
  std::string why;
  if (!recread::open(f, UNIT, NAME, why)) std::abort();
  recread::Pair p;
  std::vector<Seen> labels;
  recread::Got g;
  while ((g = recread::next(f, p, false, why)) == recread::Got::pair) {
    labels.push_back(Seen{p.offset, {}});
    std::memcpy(labels.back().label, p.label, sizeof p.label);
  }
  const recread::Got labelsend = g;
  urewind(UNIT);
  std::size_t k = 0;
  while ((g = recread::next(f, p, true, why)) == recread::Got::pair) {
    held(p, size);
    if (k == labels.size() || labels[k].offset != p.offset ||
        std::memcmp(labels[k].label, p.label, sizeof p.label) != 0) {
      std::fprintf(stderr,
                   "pair %zu at byte %lld read with its payload is not the one read "
                   "by its label\n",
                   k + 1, static_cast<long long>(p.offset));
      std::abort();
    }
    ++k;
    pieces(p, d);
  }
  held(p, size);  // a broken pair too: nothing was allocated for what the file lacks
  if (g == recread::Got::end && (labelsend != recread::Got::end || k != labels.size())) {
    std::fprintf(stderr, "%zu pairs with their payloads to the end, %zu by their labels\n", k,
                 labels.size());
    std::abort();
  }
  uclose(UNIT);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("F_UFMTENDIAN");
  fuzzing::enterdir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::putfile(NAME, data, size);
  // The byte order of each file comes from its own first marker, as in a new process.
  unsetenv("FORT_CONVERT1");
  unsetenv("FORT_CONVERT2");
  recinfo("", "");
  recinfo("-l", "");
  const std::string n = std::to_string(1 + (size > 0 ? data[size - 1] % 4 : 0));
  recinfo("-r", n.c_str());
  std::uint64_t seed = 14695981039346656037u;  // FNV-1a of the input
  for (std::size_t k = 0; k < size; ++k) seed = (seed ^ data[k]) * 1099511628211u;
  Draw d{seed};
  tool("rec2nc's reading", [&] { rec2ncreading(size, d); });
  return 0;
}
