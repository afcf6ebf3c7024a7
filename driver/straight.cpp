// The program veldran_straight: the straightforward evaluation, every record read,
// the Sun and the flux at every step and point, every pair written at once. The
// tests show that it ends every run as veldran does; the benchmark compares them.
//
// driver/: the program veldran. It ends the run and writes the listing.
#include "driver/veldran.h"

int main(int argc, char** argv) {
  return veldranrun(argc, argv, true);
}
