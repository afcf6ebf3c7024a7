// The program recinfo.
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#include "tools/recinfo.h"

int main(int argc, char** argv) {
  return recinfo(argc, argv);
}
