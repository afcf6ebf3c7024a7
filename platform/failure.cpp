// The uncaught-failure paths and the floating-point traps.
//
// A failure that no routine catches ends the run at once, every unit flushed and
// closed (so no listing line already written is lost), exit status FAIL_STATUS, no
// termination line. A failure of the person's making (a file, a card field) is one
// line on standard error; a fault of the program (a trap, an internal error) is
// that line and a call-stack report, whose names are demangled.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/platform.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fenv.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

namespace {

// The load address of the program itself (0 unless it is position-independent).
int firstobject(dl_phdr_info* info, std::size_t, void* bias) {
  *static_cast<ElfW(Addr)*>(bias) = info->dlpi_addr;
  return 1;
}

// The program's own symbol table, from its file: the program is linked statically,
// so no dynamic symbol table names its routines. Only system calls, no allocation,
// so that the report can be written from the floating-point trap handler too.
struct Symtab {
  const char* file = nullptr;
  std::size_t size = 0;
  const ElfW(Sym) * sym = nullptr;
  std::size_t nsym = 0;
  const char* str = nullptr;
  std::size_t strsize = 0;
  ElfW(Addr) bias = 0;

  Symtab() = default;
  Symtab(const Symtab&) = delete;
  Symtab& operator=(const Symtab&) = delete;
  ~Symtab() {
    if (file != nullptr) ::munmap(const_cast<char*>(file), size);
  }

  bool load() {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      size = static_cast<std::size_t>(st.st_size);
      void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      file = m == MAP_FAILED ? nullptr : static_cast<const char*>(m);
    }
    ::close(fd);
    if (file == nullptr || size < sizeof(ElfW(Ehdr))) return false;
    const auto* eh = reinterpret_cast<const ElfW(Ehdr)*>(file);
    if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_shentsize != sizeof(ElfW(Shdr)) ||
        eh->e_shoff > size || (size - eh->e_shoff) / sizeof(ElfW(Shdr)) < eh->e_shnum)
      return false;
    const auto* sh = reinterpret_cast<const ElfW(Shdr)*>(file + eh->e_shoff);
    for (unsigned k = 0; k < eh->e_shnum; ++k) {
      if (sh[k].sh_type != SHT_SYMTAB || sh[k].sh_link >= eh->e_shnum) continue;
      const ElfW(Shdr)& strs = sh[sh[k].sh_link];
      if (sh[k].sh_offset > size || sh[k].sh_size > size - sh[k].sh_offset ||
          strs.sh_offset > size || strs.sh_size > size - strs.sh_offset)
        return false;
      sym = reinterpret_cast<const ElfW(Sym)*>(file + sh[k].sh_offset);
      nsym = sh[k].sh_size / sizeof(ElfW(Sym));
      str = file + strs.sh_offset;
      strsize = strs.sh_size;
    }
    dl_iterate_phdr(firstobject, &bias);
    return nsym > 0;
  }

  // The routine holding the address, and the offset into it.
  const char* find(ElfW(Addr) a, ElfW(Addr) & off) const {
    for (std::size_t k = 0; k < nsym; ++k) {
      const ElfW(Sym)& s = sym[k];
      if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_name >= strsize) continue;
      const ElfW(Addr) lo = s.st_value + bias;
      if (a >= lo && a - lo < s.st_size) {
        off = a - lo;
        return str + s.st_name;
      }
    }
    return nullptr;
  }
};

// v as "0x" and lowercase hexadecimal digits, into b.
std::string_view hex(std::uint64_t v, char (&b)[19]) {
  char* p = b + sizeof b;
  do {
    *--p = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v != 0);
  *--p = 'x';
  *--p = '0';
  return {p, static_cast<std::size_t>(b + sizeof b - p)};
}

// A routine's name as its source spells it, in a buffer kept from the start (the
// report may be written from the trap handler, where nothing should be allocated);
// the name itself when it is not a mangled one or the buffer is not there.
char* DEMANGLED = nullptr;
std::size_t DEMANGLEDLEN = 0;
constexpr std::size_t DEMANGLEDMAX = 4096;

std::string_view demangled(std::string_view name) {
  if (DEMANGLED == nullptr || name.size() >= DEMANGLEDMAX || !name.starts_with("_Z")) return name;
  char mangled[DEMANGLEDMAX];
  name.copy(mangled, name.size());
  mangled[name.size()] = '\0';
  int status = 0;
  std::size_t len = DEMANGLEDLEN;
  char* d = abi::__cxa_demangle(mangled, DEMANGLED, &len, &status);
  if (d == nullptr || status != 0) return name;
  DEMANGLED = d;  // grown by realloc when the name did not fit
  DEMANGLEDLEN = len;
  return d;
}

// One line a frame: "routine+0xoffset [0xaddress]" (the return address and its
// offset in the routine that makes the call), or the address alone.
void callstack() {
  errln("Call stack:");
  void* frames[64];
  const int n = backtrace(frames, 64);
  Symtab t;
  const bool names = t.load();
  for (int k = 0; k < n; ++k) {
    const auto a = reinterpret_cast<ElfW(Addr)>(frames[k]);
    // a is a return address: the call before it belongs to the routine, while a
    // itself can lie past the routine's end when the call is its last instruction
    // (a call to a routine that never returns). So the byte before a is looked up.
    ElfW(Addr) off = 0;
    const char* name = names ? t.find(a - 1, off) : nullptr;
    off += 1;
    char b[19];
    Line l;
    if (name != nullptr) {
      const std::size_t len = ::strnlen(name, t.strsize - static_cast<std::size_t>(name - t.str));
      l.text(demangled(std::string_view(name, len))).text("+").text(hex(off, b)).text(" ");
    }
    l.text("[").text(hex(a, b)).text("]");
    errln(l.view());
  }
}

[[noreturn]] void failexit(std::string_view what) {
  errln(what);
  callstack();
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
  errln(what);
  callstack();
  uflushall(true);
  quittrap(FAIL_STATUS);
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

void notice(std::string_view text) {
  Line l;
  l.text("veldran: ").text(text);
  errln(l.view());
}

[[noreturn]] void failuser(std::string_view what) {
  notice(what);
  uflushall(true);
  quit(FAIL_STATUS);
}

std::string ioerror(std::string_view verb, std::string_view name, int err) {
  Line l;
  l.text("cannot ").text(verb).text(" file ").text(name).text(": ").text(std::strerror(err));
  return std::string(l.view());
}

[[noreturn]] void failio(std::string_view verb, std::string_view name, int err) {
  failuser(ioerror(verb, name, err));
}

namespace {

// TERM, INT or HUP (a job's time limit, Ctrl-C, a closed terminal): the records kept
// back are written out, then the run ends by the same signal.
void ondeath(int sig) {
  ukeptout();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns: the signal is blocked in it
}

}  // namespace

void armdeath() {
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = ondeath;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&sa.sa_mask, sig);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    // A signal the job ignores (nohup) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

void armfpe() {
  if (DEMANGLED == nullptr) {
    DEMANGLED = static_cast<char*>(std::malloc(DEMANGLEDMAX));
    DEMANGLEDLEN = DEMANGLED != nullptr ? DEMANGLEDMAX : 0;
  }
  struct sigaction sa {};
  sa.sa_sigaction = onfpe;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGFPE, &sa, nullptr);
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FPTRAPS);
}

[[noreturn]] void endrun(int status) {
  uflushall(false);
  quit(status);
}
