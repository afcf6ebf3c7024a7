// The command line as the process received it.
#include "platform/platform.h"

namespace {
int ARGC = 0;
char** ARGV = nullptr;
}  // namespace

void setargs(int argc, char** argv) {
  ARGC = argc;
  ARGV = argv;
}

int nargs() {
  return ARGC > 0 ? ARGC - 1 : 0;
}

std::string_view getarg(int i) {
  if (i < 0 || i >= ARGC || ARGV[i] == nullptr) return {};
  return ARGV[i];
}
