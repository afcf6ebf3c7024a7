// recselect: the record pairs of one field, copied out of a file of labelled records.
//
//   recselect IN OUT NAME [LEVEL]
//
// Copies from IN to OUT, byte for byte and in their order, the record pairs (label
// record and data record, with their length markers) whose label holds the name NAME,
// and the level LEVEL when it is given: so that a history file with several fields
// at each step gives veldran a file with one GRID record per step. NAME is compared
// with the label's name as labels store it, 4 characters with blanks before a
// shorter name ("ST" is "  ST", "FSO" is " FSO"). Either byte order: the pairs are
// walked with the tools' reader (recread), which takes the order from the first
// length marker, FORT_CONVERT1 or F_UFMTENDIAN.
//
// OUT is written as a temporary file beside it and renamed at the end: a failure
// leaves no part of OUT and an older OUT as it was. How many pairs were copied of
// how many is said on standard error.
//
// Exit status: 0; 1 when no pair matched (OUT then holds no pair); 2 on a usage
// error, a file that cannot be opened, read or written, an OUT that is IN, or a
// broken or truncated pair in IN (one line names the pair and its byte offset).
#include "tools/recread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/usage.h"
#include "records/records.h"

namespace {

constexpr int UNIT = 1;
constexpr const char* PROG = "recselect";
constexpr std::size_t NAMELEN = 4;                   // characters of a label's name
constexpr std::size_t CHUNK = std::size_t{1} << 20;  // bytes copied at a time

constexpr const char* HELP =
    "usage: recselect IN OUT NAME [LEVEL]\n"
    "       recselect --help | --version\n"
    "\n"
    "Copies from the record file IN to OUT, byte for byte and in their order, the\n"
    "record pairs whose label has the name NAME (and the level LEVEL when given):\n"
    "one field of a history file with several fields at each step, for veldran.\n"
    "NAME is compared as labels store names, 4 characters with blanks before a\n"
    "shorter name: ST is \"  ST\". Either byte order. OUT is written whole or not at\n"
    "all; an older OUT stays when the copy fails. How many pairs were copied of how\n"
    "many is said on standard error.\n"
    "  recselect history.grd st.grd ST\n"
    "\n"
    "Exit status:\n"
    "  0    pairs were copied\n"
    "  1    no pair matched (OUT holds no pair)\n"
    "  2    a usage error; IN or OUT cannot be opened, read or written; OUT is IN;\n"
    "       a broken or truncated pair in IN (named with its byte offset)\n";

[[noreturn]] void badusage() {
  std::fwrite(HELP, 1, static_cast<std::size_t>(std::strchr(HELP, '\n') + 1 - HELP), stderr);
  std::exit(2);
}

void say(const std::string& line) {
  errln(std::string(PROG) + ": " + line);
}

// The temporary file beside OUT, removed when the copy does not finish.
struct Temp {
  std::string path;
  int fd = -1;
  ~Temp() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// Writes n bytes; false with errno set when the write fails.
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

// Copies bytes [from, to) of file in to file out. 0, or the system's error number
// (EIO for a file that ends before to) with writing telling which file failed.
int copybytes(int in, int out, std::int64_t from, std::int64_t to, std::vector<char>& buf,
              bool& writing) {
  while (from < to) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(to - from, CHUNK));
    const ssize_t r = ::pread(in, buf.data(), n, from);
    if (r < 0 && errno == EINTR) continue;
    writing = false;
    if (r <= 0) return r < 0 ? errno : EIO;
    writing = true;
    if (!writeall(out, buf.data(), static_cast<std::size_t>(r))) return errno;
    from += r;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = usage(argc, argv, PROG, HELP); rc >= 0) return rc;
  if (argc < 4 || argc > 5) badusage();
  const std::string in = argv[1], out = argv[2], name = argv[3];
  if (name.empty() || name.size() > NAMELEN) {
    say("NAME \"" + name + "\" is not 1 to 4 characters, as a label's name is");
    return 2;
  }
  const word NAME = nc4to8(std::string(NAMELEN - name.size(), ' ') + name);
  word LEVEL = 0;
  const bool bylevel = argc > 4;
  if (bylevel) {
    char* end = nullptr;
    errno = 0;
    LEVEL = std::strtoll(argv[4], &end, 10);
    if (end == argv[4] || *end != '\0' || errno == ERANGE) {
      say(std::string("LEVEL ") + argv[4] + " is not an integer");
      return 2;
    }
  }

  recread::File f;
  std::string why;
  if (!recread::open(f, UNIT, in, why)) {
    say("cannot open file " + in + ": " + why);
    return 2;
  }
  const int src = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sin {};
  if (src < 0 || ::fstat(src, &sin) != 0) {
    say("cannot open file " + in + ": " + std::strerror(errno));
    return 2;
  }
  // OUT through its symbolic links: the file written is the one it names, and it
  // may not be IN under another name (a link, hard or symbolic).
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string target = out;
  if (fs::is_symlink(out, ec)) {
    const fs::path named = fs::weakly_canonical(out, ec);
    if (!ec) target = named.string();
  }
  struct stat sout {};
  if (::stat(target.c_str(), &sout) == 0 && sout.st_dev == sin.st_dev &&
      sout.st_ino == sin.st_ino) {
    say("OUT " + out + " is the file IN " + in + ": nothing written");
    return 2;
  }

  Temp tmp;
  tmp.path = target + ".XXXXXX";
  tmp.fd = ::mkstemp(tmp.path.data());
  if (tmp.fd < 0) {
    const int e = errno;
    tmp.path.clear();
    say("cannot write file " + out + ": " + std::strerror(e));
    return 2;
  }
  // The mode a file created for writing gets: 0666 less the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(tmp.fd, 0666 & ~mask);

  std::vector<char> buf(CHUNK);
  long pairs = 0, copied = 0;
  for (recread::Pair p;;) {
    const recread::Got g = recread::next(f, p, false, why);
    if (g == recread::Got::end) break;
    ++pairs;
    if (g == recread::Got::broken) {
      say("pair " + std::to_string(pairs) + " at byte offset " + std::to_string(p.offset) + ": " +
          why + "; nothing written");
      return 2;
    }
    if (p.label[2] != NAME || (bylevel && p.label[3] != LEVEL)) continue;
    bool writing = false;
    if (const int e = copybytes(src, tmp.fd, p.offset, uoffset(f.unit), buf, writing)) {
      say((writing ? "cannot write file " + out : "cannot read file " + in) + ": " +
          std::strerror(e));
      return 2;
    }
    ++copied;
  }
  // On the disk before it takes OUT's name: a crash then leaves the old OUT or the new.
  int e = ::fsync(tmp.fd) == 0 ? 0 : errno;
  if (::close(tmp.fd) != 0 && e == 0) e = errno;
  tmp.fd = -1;
  if (e != 0) {
    say("cannot write file " + out + ": " + std::strerror(e));
    return 2;
  }
  if (::rename(tmp.path.c_str(), target.c_str()) != 0) {
    say("cannot write file " + out + ": " + std::strerror(errno));
    return 2;
  }
  tmp.path.clear();
  say("copied " + std::to_string(copied) + " of " + std::to_string(pairs) +
      " record pairs (name \"" + std::string(chars4(NAME)) + "\"" +
      (bylevel ? ", level " + std::to_string(LEVEL) : "") + ") to " + out);
  return copied > 0 ? 0 : 1;
}
