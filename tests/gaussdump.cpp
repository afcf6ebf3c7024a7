// Prints the library's Gaussian grid of N rows (the argument): a line a row with
// the sine of the latitude and the weight in hexadecimal, south to north.
#include <cstdio>
#include <cstdlib>

#include <veldran/insolation.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto g = veldran::Grid::gaussian(std::atoi(argv[1]), 2);
  for (int j = 0; j < g.ilat(); ++j) std::printf("%a %a\n", g.sinl()[j], g.weights()[j]);
}
