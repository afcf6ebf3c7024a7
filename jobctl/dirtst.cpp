// dirtst: does an argument name a directory?
//
// Given:    ARG     the path to test (128 characters, blank padded)
// Returned: LDIR    logical: true when the path is a directory
//           LENDIR  characters of the path, then of the directory name found
//           DIRNAM  the directory name written back by the outside test
// Runs the outside command "chkfldr <path> .tmp_dirtst", which writes the directory
// name into .tmp_dirtst when the path is a directory. Only directory mode calls it,
// and nothing turns that mode on.
//
// Notes:
//  1. The command is started directly with its arguments, not through a shell, so
//     the text of the path cannot change what runs; the work file is removed with
//     unlink() for the same reason.
//  2. An existing but empty .tmp_dirtst ends the run as an uncaught read failure.
//
// jobctl/: the command line and the end of a run, for the program and the tools. A
// failure here ends the run.
#include "jobctl/jobctl.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

constexpr const char* TESTCMD = "chkfldr";
constexpr const char* TMPFILE = ".tmp_dirtst";
constexpr int WORKUNIT = 98;

void run(const char* path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    char* const argv[] = {const_cast<char*>(TESTCMD), const_cast<char*>(path),
                          const_cast<char*>(TMPFILE), nullptr};
    ::execvp(TESTCMD, argv);
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);  // its status is not examined
  }
}

}  // namespace

void dirtst(const Argtext& ARG, word& LDIR, word& LENDIR, Argtext& DIRNAM) {
  LDIR = LFALSE;
  LENDIR = static_cast<word>(lentrim(ARG));
  const std::string path(ARG.data(), static_cast<std::size_t>(LENDIR));
  run(path.c_str());
  if (uopen(WORKUNIT, TMPFILE, Form::formatted, Status::old, false) != 0) return;
  urewind(WORKUNIT);
  std::string line;
  if (!ureadln(WORKUNIT, line)) fail("cannot read file .tmp_dirtst: end of file");
  uclose(WORKUNIT);
  ::unlink(TMPFILE);
  DIRNAM.fill(' ');
  line.copy(DIRNAM.data(), DIRNAM.size());
  LENDIR = static_cast<word>(lentrim(DIRNAM));
  LDIR = LTRUE;
}
