// Fuzz target: the command-line binding on arbitrary argument vectors.
//
// The first byte chooses a unit list; the rest, split at NUL bytes, are up to eight
// arguments. Every '/' becomes '_', so that each file an argument names lies in the
// target's own working directory.
#include <string>
#include <vector>

#include "fuzzing.h"

namespace {

constexpr word LISTS[][6] = {
    {1, 2, CARDUNIT, LISTUNIT, 0, 0},    {CARDUNIT, LISTUNIT, 1, 0, 0, 0},
    {1, -3, 11, CARDUNIT, LISTUNIT, 97}, {LISTUNIT, 0, 0, 0, 0, 0},
    {-1, -2, 2, 100, 101, -101},
};
constexpr word COUNTS[] = {4, 3, 6, 1, 6};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterdir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fuzzing::cleardir();
  const std::size_t list = data[0] % std::size(LISTS);
  std::vector<std::string> args = {"veldran"};
  std::string a;
  for (std::size_t k = 1; k < size && args.size() < 9; ++k) {
    const char c = static_cast<char>(data[k]);
    if (c == '\0') {
      args.push_back(a);
      a.clear();
    } else {
      a += c == '/' ? '_' : c;
    }
  }
  if (args.size() < 9 && size > 1) args.push_back(a);
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  setargs(static_cast<int>(args.size()), argv.data());
  fuzzing::guarded([&] {
    word NF = COUNTS[list];
    jclpnt(NF, std::span<const word>(LISTS[list], static_cast<std::size_t>(COUNTS[list])));
  });
  return 0;
}
