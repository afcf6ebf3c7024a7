// The output file of a tool, written whole or not at all: see outfile.h.
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#include "tools/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

namespace outfile {

namespace {

// The signals that take a named temporary away before they end the process.
constexpr int CAUGHT[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU};
constexpr int MAXLINKS = 40;   // symbolic links followed in a row, as the kernel follows them
constexpr int MAXNAMES = 100;  // names tried for the link that gives an unnamed temporary one

struct State {
  std::string tool;    // the temporary's name begins with it
  std::string target;  // the file OUT names, its symbolic links followed
  std::string dir;     // its folder
  std::string named;   // the temporary's name while it has one, else ""
  int fd = -1;
  bool unnamed = false;  // an O_TMPFILE temporary
  bool inplace = false;  // OUT itself, a device or a FIFO
  bool existed = false;  // OUT was a regular file: old holds what it was
  struct stat old {};
};
State S;
// The named temporary for the signal handlers, while armed.
char sigpath[PATH_MAX];
volatile std::sig_atomic_t armed = 0;

extern "C" void onsignal(int sig) {
  if (armed != 0) ::unlink(sigpath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);  // delivered when the handler returns, with the default action
}

// CAUGHT held back for the life of the object: a temporary gets or loses its name
// and the handlers learn of it in one step.
struct Held {
  sigset_t was;
  Held() {
    sigset_t s;
    sigemptyset(&s);
    for (const int sig : CAUGHT) sigaddset(&s, sig);
    sigprocmask(SIG_BLOCK, &s, &was);
  }
  ~Held() { sigprocmask(SIG_SETMASK, &was, nullptr); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// The named temporary is p ("" for none), for the handlers too. Called held.
void name(const std::string& p) {
  S.named = p;
  armed = 0;
  if (!p.empty() && p.size() < sizeof sigpath) {
    std::memcpy(sigpath, p.c_str(), p.size() + 1);
    armed = 1;
  }
}

void handlers() {
  for (const int sig : CAUGHT) {
    struct sigaction was {};
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) std::signal(sig, onsignal);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

// The file out names, through its symbolic links: 0, or the system's error number
// (ELOOP for a loop). A name that does not exist is the file to make.
int resolve(const std::string& out, std::string& t) {
  t = out;
  for (int n = 0;; ++n) {
    struct stat st {};
    if (::lstat(t.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    if (n == MAXLINKS) return ELOOP;
    std::string to(PATH_MAX, '\0');
    const ssize_t k = ::readlink(t.c_str(), to.data(), to.size());
    if (k < 0) return errno;
    to.resize(static_cast<std::size_t>(k));
    const std::size_t slash = t.rfind('/');
    if (to.empty() || (to[0] != '/' && slash != std::string::npos))
      to = t.substr(0, slash + 1) + to;  // relative to the link's folder
    t = to;
  }
}

std::string folder(const std::string& t) {
  const std::size_t slash = t.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : t.substr(0, slash);
}

// The temporary in OUT's folder: unnamed where the file system makes one and
// /proc/self/fd names it, else (or when a name is wanted) ".TOOL.XXXXXX".
int maketemp(Through how) {
  if (how == Through::descriptor && ::access("/proc/self/fd", X_OK) == 0) {
    S.fd = ::open(S.dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (S.fd >= 0) {
      S.unnamed = true;
      return 0;
    }
  }
  std::string p = S.dir + "/." + S.tool + ".XXXXXX";
  const Held held;
  S.fd = ::mkostemp(p.data(), O_CLOEXEC);
  if (S.fd < 0) return errno;
  name(p);
  return 0;
}

// Gives the unnamed temporary a name beside OUT, for rename(2).
int link() {
  const std::string proc = path();
  for (int n = 0; n < MAXNAMES; ++n) {
    const std::string p =
        S.dir + "/." + S.tool + "." + std::to_string(::getpid()) + "." + std::to_string(n);
    // The descriptor itself where the process may (CAP_DAC_READ_SEARCH), else its
    // name under /proc.
    int r = ::linkat(S.fd, "", AT_FDCWD, p.c_str(), AT_EMPTY_PATH);
    if (r != 0 && (errno == ENOENT || errno == EPERM))
      r = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, p.c_str(), AT_SYMLINK_FOLLOW);
    if (r == 0) {
      name(p);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

int begin(const std::string& out, std::span<const Other> others, const char* tool, Through how) {
  handlers();
  S = State{};
  S.tool = tool;
  if (const int e = resolve(out, S.target)) return e;
  S.dir = folder(S.target);
  struct stat st {};
  if (::stat(S.target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    for (std::size_t k = 0; k < others.size(); ++k)
      if (others[k].dev == st.st_dev && others[k].ino == st.st_ino) return -1 - static_cast<int>(k);
    if (!S_ISREG(st.st_mode)) {
      if (how == Through::name) return ESPIPE;
      // Without waiting: a FIFO with no reader is an error now, not a wait for ever.
      S.fd = ::open(S.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (S.fd < 0) return errno;
      ::fcntl(S.fd, F_SETFL, ::fcntl(S.fd, F_GETFL) & ~O_NONBLOCK);
      S.inplace = true;
      return 0;
    }
    S.existed = true;
    S.old = st;
  } else if (errno != ENOENT) {
    return errno;
  }
  return maketemp(how);
}

int fd() {
  return S.fd;
}

std::string path() {
  return S.unnamed ? "/proc/self/fd/" + std::to_string(S.fd) : S.named;
}

bool inplace() {
  return S.inplace;
}

int finish() {
  if (S.inplace) {
    const int e = ::close(S.fd) == 0 ? 0 : errno;
    S.fd = -1;
    return e;
  }
  // OUT's owner, group and mode; for a new file the mode a file created for
  // writing gets, 0666 less the umask. The owner first: giving one clears the
  // set-user-ID and set-group-ID bits.
  mode_t mode = 0;
  if (S.existed) {
    if (::fchown(S.fd, S.old.st_uid, S.old.st_gid) != 0 &&
        ::fchown(S.fd, static_cast<uid_t>(-1), S.old.st_gid) != 0) {
      // Not permitted: the process's own group stays.
    }
    mode = S.old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // On the disk before it takes OUT's name: a crash then leaves the old OUT or the new.
  if (::fchmod(S.fd, mode) != 0 || ::fsync(S.fd) != 0) return errno;
  {
    const Held held;
    if (S.unnamed) {
      if (const int e = link()) return e;
    } else {
      // Still the temporary made: nobody put another file under its name.
      struct stat mine {
      }, there{};
      if (::fstat(S.fd, &mine) != 0 || ::stat(S.named.c_str(), &there) != 0 ||
          mine.st_dev != there.st_dev || mine.st_ino != there.st_ino) {
        name("");  // not ours to take away
        return EEXIST;
      }
    }
    if (::rename(S.named.c_str(), S.target.c_str()) != 0) return errno;
    name("");
  }
  // The folder's new entry on the disk too.
  if (const int d = ::open(S.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    ::fsync(d);
    ::close(d);
  }
  const int e = ::close(S.fd) == 0 ? 0 : errno;
  S.fd = -1;
  return e;
}

void discard() {
  const Held held;
  if (!S.named.empty()) ::unlink(S.named.c_str());
  name("");
  if (S.fd >= 0) ::close(S.fd);
  S.fd = -1;
}

bool writeall(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace outfile
