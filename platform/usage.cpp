// usage: --help and --version of the programs.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/usage.h"

#include <cstdio>
#include <cstring>

#include "veldran/version.h"

int usage(int argc, char** argv, const char* name, const char* help, bool anywhere) {
  const int last = anywhere ? argc - 1 : (argc == 2 ? 1 : 0);
  for (int a = 1; a <= last; ++a) {
    const bool h = std::strcmp(argv[a], "--help") == 0;
    if (!h && std::strcmp(argv[a], "--version") != 0) continue;
    if (h)
      std::fputs(help, stdout);
    else
      std::printf("%s (VELDRAN) %s\n", name, VELDRAN_VERSION);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 2;
  }
  return -1;
}
