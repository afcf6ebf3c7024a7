// Linked into every fuzz target in place of the program's quit.cpp: one process runs
// input after input, so the end of a run throws Quit back to the target instead of
// ending the process.
#include <cstdlib>

#include "fuzzing.h"

[[noreturn]] void quit(int status) {
  throw Quit{status};
}

// No exception may leave a signal handler: under the fuzzer a trap is a finding.
[[noreturn]] void quittrap(int) {
  std::abort();
}
