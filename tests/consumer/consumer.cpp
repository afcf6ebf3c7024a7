// Prints every value of the two records of a 9 x 4 run (DAY 172, GMT 0, DELT 3600,
// records at steps 6 and 12) in hexadecimal, one a line.
#include <veldran/insolation.h>

#include <cstdio>
#include <vector>

int main() {
  const auto grid = veldran::Grid::gaussian(4, 9);
  const veldran::Card card{172.0, 0.0, 3600.0, 1, 1361.0};
  const auto steps = veldran::Steps::records(6, 12, 12);
  std::vector<double> out(static_cast<std::size_t>(steps.nout) * 36);
  veldran::fso(grid, card, steps, out);
  for (const double v : out) std::printf("%a\n", v);
}
