// The program veldran: the fast evaluation.
#include "driver/veldran.h"

int main(int argc, char** argv) {
  return veldranrun(argc, argv, false);
}
