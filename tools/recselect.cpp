// recselect: the record pairs of one field, copied out of a file of labelled records.
//
//   recselect IN OUT NAME [LEVEL]
//
// Copies from IN to OUT, byte for byte and in their order, the record pairs (label
// record and data record, with their length markers) whose label holds the name NAME,
// and the level LEVEL when it is given: so that a history file with several fields
// at each step gives veldran a file with one GRID record per step. Names are
// compared as a person reads them, blanks before and after left out: "ST" matches
// a label's "  ST" and "ST  " alike (labels of this system put the blanks before a
// shorter name, other writers after it). Either byte order: the pairs are walked
// with the tools' reader (recread), which takes the order from the first length
// marker, FORT_CONVERT1 or F_UFMTENDIAN. IN may be a pipe or a FIFO (read once,
// into a temporary file).
//
// OUT is written whole or not at all (tools/outfile.h): a temporary beside it takes
// its name at the end, so that a failure or a signal leaves no part of OUT and an
// older OUT as it was; a device or FIFO OUT is written in place. How many pairs
// were copied of how many is said on standard error.
//
// Exit status: 0; 1 when no pair matched (OUT then holds no pair); 2 on a usage
// error, a file that cannot be opened, read or written, an OUT that is IN, or a
// broken or truncated pair in IN (one line names the pair and its byte offset).
// A signal ends it by the same signal.
//
// tools/: the tools around the program, each a process of its own that ends with its
// status.
#include "tools/recread.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usage.h"
#include "records/records.h"
#include "tools/outfile.h"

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
    "Names are compared without the blanks before and after them: ST matches a\n"
    "label's \"  ST\" and \"ST  \" alike. Either byte order. IN may be a pipe. OUT is\n"
    "written whole or not at all: an older OUT stays when the copy fails or a signal\n"
    "ends it; a device or FIFO OUT is written in place, and a symbolic link OUT is\n"
    "followed. A replaced OUT keeps its mode. How many pairs were copied of how many\n"
    "is said on standard error.\n"
    "  recselect history.grd st.grd ST\n"
    "\n"
    "Exit status:\n"
    "  0    pairs were copied\n"
    "  1    no pair matched (OUT holds no pair)\n"
    "  2    a usage error; IN or OUT cannot be opened, read or written; OUT is IN;\n"
    "       a broken or truncated pair in IN (named with its byte offset)\n"
    "  128+N  ended by signal N (INT, TERM, HUP and the like); OUT as it was\n";

[[noreturn]] void badusage() {
  std::fwrite(HELP, 1, static_cast<std::size_t>(std::strchr(HELP, '\n') + 1 - HELP), stderr);
  std::exit(2);
}

void say(const std::string& line) {
  errln(std::string(PROG) + ": " + line);
}

// name without the blanks before and after it.
std::string trimmed(std::string_view name) {
  const std::size_t a = name.find_first_not_of(' ');
  if (a == std::string_view::npos) return "";
  return std::string(name.substr(a, name.find_last_not_of(' ') + 1 - a));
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
    if (!outfile::writeall(out, buf.data(), static_cast<std::size_t>(r))) return errno;
    from += r;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = usage(argc, argv, PROG, HELP); rc >= 0) return rc;
  if (argc < 4 || argc > 5) badusage();
  const std::string in = argv[1], out = argv[2], name = trimmed(argv[3]);
  if (name.empty() || name.size() > NAMELEN) {
    say("NAME \"" + std::string(argv[3]) + "\" is not 1 to 4 characters, as a label's name is");
    return 2;
  }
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
  if (!recread::openin(f, in, why)) {
    say("cannot open file " + in + ": " + why);
    return 2;
  }
  // OUT may not be IN under another name (a link, hard or symbolic).
  const outfile::Other others[] = {{f.dev, f.ino}};
  if (const int e = outfile::begin(out, others, PROG, outfile::Through::descriptor)) {
    say(e < 0 ? "OUT " + out + " is the file IN " + in + ": nothing written"
              : "cannot write file " + out + ": " + std::strerror(e));
    return 2;
  }
  const auto fail = [](const std::string& line) {
    outfile::discard();
    say(line);
    return 2;
  };
  if (!recread::attach(f, UNIT, why)) return fail("cannot open file " + in + ": " + why);

  std::vector<char> buf(CHUNK);
  long pairs = 0, copied = 0;
  for (recread::Pair p;;) {
    const recread::Got g = recread::next(f, p, false, why);
    if (g == recread::Got::end) break;
    ++pairs;
    if (g == recread::Got::broken)
      return fail("pair " + std::to_string(pairs) + " at byte offset " + std::to_string(p.offset) +
                  ": " + why + "; nothing written");
    if (trimmed(chars4(p.label[2])) != name || (bylevel && p.label[3] != LEVEL)) continue;
    bool writing = false;
    if (const int e = copybytes(f.fd, outfile::fd(), p.offset, uoffset(f.unit), buf, writing))
      return fail((writing ? "cannot write file " + out : "cannot read file " + in) + ": " +
                  std::strerror(e));
    ++copied;
  }
  if (const int e = outfile::finish())
    return fail("cannot write file " + out + ": " + std::strerror(e));
  say("copied " + std::to_string(copied) + " of " + std::to_string(pairs) +
      " record pairs (name \"" + std::string(NAMELEN - name.size(), ' ') + name + "\"" +
      (bylevel ? ", level " + std::to_string(LEVEL) : "") + ") to " + out);
  return copied > 0 ? 0 : 1;
}
