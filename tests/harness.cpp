/*
 * Runs the program once as a child process and gathers what it leaves behind. The parent fills a
 * work directory and forks; the child turns itself into the wanted surroundings and then executes
 * the program, while the parent waits and reads the results back. Standard input, output and error
 * are files beside the work directory, not in it, so they never show up among the run's own files.
 */
#include "harness.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"

namespace fs = std::filesystem;

using testutil::slurp;
using testutil::spit;

// An unterminated last line counts as a line, and empty output gives an empty vector: "a\n\nb"
// gives "a", "" and "b".
std::vector<std::string> Result::lines() const {
  std::vector<std::string> v;
  std::istringstream s(out);
  for (std::string l; std::getline(s, l);) v.push_back(l);
  return v;
}

Result runveldran(const Run& run) {
  const fs::path top = testutil::mktempdir("veldran_run_");
  const fs::path dir = top / "work";
  fs::create_directory(dir);
  for (const auto& [name, data] : run.files) spit(dir / name, data);
  if (run.prepare) run.prepare(dir);
  // Comes after prepare, so a file written there can be made read-only too; a name that does not
  // exist throws.
  for (const auto& name : run.readonly)
    fs::permissions(dir / name,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  spit(top / "stdin", run.input);

  // VELDRAN_TEST_EMULATOR runs the program under an emulator, for example
  // "qemu-x86_64 -cpu Nehalem" for a processor without AVX2 and AVX-512.
  std::vector<std::string> emulator;
  if (const char* e = std::getenv("VELDRAN_TEST_EMULATOR")) {
    std::istringstream words(e);
    for (std::string w; words >> w;) emulator.push_back(w);
  }

  // GLIBC_TUNABLES passes through, so that the whole runs can be made with the C
  // library's variants for other processors (glibc.cpu.hwcaps=-AVX2,-FMA).
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  const std::string tuned = tunables != nullptr ? tunables : "";

  const pid_t pid = fork();
  if (pid == 0) {
    // Statuses 120 to 123 mark a child that failed before the program began: chdir, exec,
    // file-size limit, capabilities.
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int in = open((top / "stdin").c_str(), O_RDONLY);
    const int out = open((top / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((top / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // An open that itself returned 0, 1 or 2 must stay open, since that number is now a standard
    // stream.
    for (const int fd : {in, out, err})
      if (fd > 2) close(fd);
    // Closed only after the redirection, so the stdout and stderr files exist for the parent to
    // read.
    for (const int fd : run.closed) close(fd);
    // The limit binds the redirected listing and standard error as well as the output files.
    if (run.fsize > 0) {
      const rlimit lim{static_cast<rlim_t>(run.fsize), static_cast<rlim_t>(run.fsize)};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(122);
    }
    // Root reads and writes any file through two capabilities: without them in the
    // bounding set the program starts with neither, and file modes bind it.
    if (run.honourmodes && geteuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
      _exit(123);
    clearenv();
    setenv("PATH", "/usr/bin:/bin", 1);
    if (!tuned.empty()) setenv("GLIBC_TUNABLES", tuned.c_str(), 1);
    // Set last and with overwrite, so a run can replace even PATH.
    for (const auto& [k, v] : run.env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<std::string> args;
    if (!emulator.empty()) {
      args = emulator;
      // The emulator's -0 sets the argv[0] the program sees, as the direct run does with its first
      // argument.
      args.insert(args.end(), {"-0", "veldran", run.exe});
    } else {
      args = {"veldran"};
    }
    args.insert(args.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    // These pointers reach into args, which must not change from here to the exec.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (emulator.empty())
      execv(run.exe.c_str(), argv.data());
    else
      execvp(emulator[0].c_str(), argv.data());
    _exit(121);
  }
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);

  Result r;
  // An abort (SIGABRT, 6) gives 128 + 6 = 134.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.maxrss = use.ru_maxrss;
  r.out = slurp(top / "stdout");
  r.err = slurp(top / "stderr");
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) r.files[e.path().filename().string()] = slurp(e.path());
  fs::remove_all(top);
  return r;
}

std::string card(const char* day, const char* gmt, const char* delt, const char* incday,
                 const char* solarc) {
  char s[128];
  // Widths are minimums: a text longer than its field shifts all later columns.
  std::snprintf(s, sizeof s, "%10s%5s%5s%10s%5s%10s\n", "", day, gmt, delt, incday, solarc);
  return s;
}

std::vector<std::string> simdruns() {
  if (std::getenv("VELDRAN_TEST_EMULATOR") != nullptr) return {""};
  std::vector<std::string> v;
  for (const Simd P : SIMDPATHS)
    if (simdhas(P)) v.emplace_back(simdname(P));
  return v;
}
