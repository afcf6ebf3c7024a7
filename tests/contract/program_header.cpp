// A core file that reaches for the program's units: the core's include path must
// not find this header, so this file must not build.
#include "platform/platform.h"

int main() {
  return nargs();
}
