// The cross-front case (run.h) through the C++ interface.
#include <veldran/insolation.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "run.h"

// Builds the library's grid, card, steps and orbit objects from the arguments, gathers the records
// in one vector and writes its doubles out in one block. "run" mode appends records as they are
// delivered, while the other mode sizes the vector first and fills it in one call. Exceptions
// thrown inside the try block end in status 1; a wrong argument count or an output file failure
// gives 2.
int main(int argc, char** argv) {
  if (argc != 24) {
    std::fprintf(stderr, "fronts_cpp: 23 arguments expected, %d given\n", argc - 1);
    return 2;
  }
  const auto num = [&](int i) { return std::strtod(argv[i], nullptr); };
  const auto whole = [&](int i) { return std::strtoll(argv[i], nullptr, 10); };
  try {
    const int ilat = static_cast<int>(whole(2)), ilg1 = static_cast<int>(whole(3));
    std::vector<double> lat(static_cast<std::size_t>(ilat));
    // Multiplying before dividing, as the C program does, keeps the rounding of the latitudes the
    // same in both.
    for (int j = 0; j < ilat; ++j) lat[j] = -90.0 + 180.0 * j / (ilat - 1);
    std::vector<double> plat, plon;
    for (int j = 0; j < ilat; ++j)
      for (int i = 0; i < ilg1; ++i) {
        plat.push_back(lat[j]);
        plon.push_back(360.0 * i / (ilg1 - 1));
      }
    const veldran::Grid grid =
        std::strcmp(argv[1], "gauss") == 0    ? veldran::Grid::gaussian(ilat, ilg1)
        : std::strcmp(argv[1], "points") == 0 ? veldran::Grid::points(plat, plon)
                                              : veldran::Grid::latitudes(lat, ilg1);
    const veldran::Card card{num(4), num(5), num(6), static_cast<long>(whole(7)), num(8)};
    const veldran::Steps steps{whole(9), whole(10), whole(11)};
    // Legacy stands for any orbit name other than the two tested below.
    veldran::Orbit orbit = veldran::Orbit::legacy;
    if (std::strcmp(argv[12], "elements") == 0)
      orbit = veldran::Orbit::elements(num(13), num(14), num(15));
    if (std::strcmp(argv[12], "almanac") == 0)
      orbit = veldran::Orbit::almanac(
          static_cast<long>(whole(16)),
          whole(17) == 1 ? veldran::Calendar::proleptic_gregorian : veldran::Calendar::noleap);
    // The argument is the enumerator's numeric value, the same integer the C program passes.
    const auto quantity = static_cast<veldran::Quantity>(whole(21));
    const auto mean = static_cast<veldran::Mean>(whole(22));
    const std::size_t n = static_cast<std::size_t>(ilat) * static_cast<std::size_t>(ilg1);
    std::vector<double> out;
    if (std::strcmp(argv[18], "run") == 0) {
      veldran::Run run(grid, card, steps, orbit, quantity, mean);
      // One record's buffer serves every step; its values are copied to the end of out before the
      // next call overwrites them.
      std::vector<double> record(n);
      while (run.next(record)) out.insert(out.end(), record.begin(), record.end());
    } else {
      const std::int64_t k0 = whole(19), count = whole(20);
      // fso writes into existing elements, so the size must be set first: n 12, nout 10, k0 4 and
      // a negative count give 72.
      out.resize(n * static_cast<std::size_t>(count < 0 ? steps.nout - k0 : count));
      veldran::fso(grid, card, steps, out, k0, count, nullptr, 1, orbit, {}, quantity, mean);
    }
    std::FILE* f = std::fopen(argv[23], "wb");
    if (f == nullptr || std::fwrite(out.data(), sizeof(double), out.size(), f) != out.size() ||
        std::fclose(f) != 0) {
      std::perror(argv[23]);
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fronts_cpp: %s\n", e.what());
    return 1;
  }
  return 0;
}
