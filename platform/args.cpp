// The command line as the process received it, and the start of the process's
// input/output layer.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {
int ARGC = 0;
char** ARGV = nullptr;
}  // namespace

void setargs(int argc, char** argv) {
  ARGC = argc;
  ARGV = argv;
  // Descriptors 0, 1 and 2 are standard input, output and error. A job that starts
  // the program with one of them closed would otherwise hand that number to the
  // first file opened, and the listing or a diagnostic would be written into it:
  // each closed one is opened on /dev/null first (the lowest free number is taken).
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) quit(FAIL_STATUS);
  }
  // A write past the file-size limit fails with EFBIG, like a full disk, and ends the
  // run through the writer's failure path instead of killing the process.
  signal(SIGXFSZ, SIG_IGN);
}

int nargs() {
  return ARGC > 0 ? ARGC - 1 : 0;
}

std::string_view getarg(int i) {
  if (i < 0 || i >= ARGC || ARGV[i] == nullptr) return {};
  return ARGV[i];
}
