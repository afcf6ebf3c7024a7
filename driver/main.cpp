// The program veldran: the fast evaluation.
//
// driver/: the program veldran. It ends the run and writes the listing.
#include "driver/veldran.h"

int main(int argc, char** argv) {
  return veldranrun(argc, argv, false);
}
