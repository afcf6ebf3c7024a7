// The program recinfo.
#include "tools/recinfo.h"

int main(int argc, char** argv) {
  return recinfo(argc, argv);
}
