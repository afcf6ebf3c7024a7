// The last step of every end of a run: the process ends with the status, without
// the C library's exit handlers (the units are flushed and closed before).
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include <unistd.h>

#include "platform/platform.h"

[[noreturn]] void quit(int status) {
  _exit(status);
}

// The end of a run from the trap handler: the same, safe there.
[[noreturn]] void quittrap(int status) {
  _exit(status);
}
