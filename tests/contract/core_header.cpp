// A core file that includes the core's headers and the installed ones: builds.
#include <veldran/insolation.h>

#include "core/timeaxis.h"

int main() {
  return CARDCOLS == 80 && UNWORD == 2 ? 0 : 1;
}
