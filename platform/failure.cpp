// The uncaught-failure path and the floating-point traps.
//
// A failure that no routine catches ends the run at once: one diagnostic line on
// standard error, a call-stack report, every unit flushed and closed (so no
// listing line already written is lost), exit status FAIL_STATUS. No termination
// line is written.
#include <execinfo.h>
#include <fenv.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

[[noreturn]] void failexit(std::string_view what) {
  errln(what);
  errln("Call stack:");
  void* frames[64];
  const int n = backtrace(frames, 64);
  backtrace_symbols_fd(frames, n, 2);
  uflushall(true);
  quit(FAIL_STATUS);
}

void onfpe(int, siginfo_t* info, void*) {
  const char* what = "floating-point exception";
  switch (info->si_code) {
    case FPE_FLTINV:
      what = "floating-point exception: invalid operation";
      break;
    case FPE_FLTDIV:
      what = "floating-point exception: division by zero";
      break;
    case FPE_FLTOVF:
      what = "floating-point exception: overflow";
      break;
    case FPE_INTDIV:
      what = "integer division by zero";
      break;
    case FPE_INTOVF:
      what = "integer overflow";
      break;
    default:
      break;
  }
#ifdef VELDRAN_FUZZ
  // No exception may leave a signal handler: under the fuzzer a trap is a finding.
  errln(what);
  abort();
#endif
  failexit(what);
}

}  // namespace

void errln(std::string_view line) {
  for (std::string_view s : {line, std::string_view("\n")}) {
    while (!s.empty()) {
      const ssize_t n = ::write(2, s.data(), s.size());
      if (n <= 0) return;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
  }
}

[[noreturn]] void fail(std::string_view what) {
  failexit(what);
}

[[noreturn]] void failio(std::string_view verb, std::string_view name, int err) {
  Line l;
  l.text("cannot ").text(verb).text(" file ").text(name).text(": ").text(std::strerror(err));
  failexit(l.view());
}

void armfpe() {
  struct sigaction sa {};
  sa.sa_sigaction = onfpe;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGFPE, &sa, nullptr);
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

[[noreturn]] void endrun(int status) {
  uflushall(false);
  quit(status);
}

#ifdef VELDRAN_FUZZ
[[noreturn]] void quit(int status) {
  throw Quit{status};
}
#else
[[noreturn]] void quit(int status) {
  _exit(status);
}
#endif
