// Shared by the fuzz targets: each runs in a private working directory with the
// listing on /dev/null, and a run's end (xit, the abort path, an uncaught failure)
// comes back to the target as Quit, after which every unit is closed.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "jobctl/jobctl.h"
#include "platform/platform.h"

// The end of a run in a fuzz target: quit (quit_fuzz.cpp, linked in place of the
// program's) throws it with the run's status.
struct Quit {
  int status;
};

namespace fuzzing {

// Makes and enters a fresh directory under /tmp; every file a target names lives
// there, since no name it uses contains a '/'.
inline void enterdir() {
  char dir[] = "/tmp/veldran_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) {
    std::perror("veldran fuzz: cannot make a working directory");
    std::abort();
  }
}

// Writes bytes to a file of the working directory.
inline void putfile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// Runs fn with the listing on /dev/null; the end of a run returns here. Every unit
// is closed afterwards so that the next input starts as a new run would.
template <class F>
void guarded(F fn) {
  try {
    word ios = 0;
    ofappnd(LISTUNIT, "/dev/null", Form::formatted, ios);
    fn();
  } catch (const Quit&) {
  }
  try {
    uflushall(true);
  } catch (const Quit&) {
  }
}

}  // namespace fuzzing

namespace fuzzing {

// Removes every file of the working directory: inputs that name files must not
// fill the disk over a long campaign.
inline void cleardir() {
  std::error_code e;
  for (const auto& f : std::filesystem::directory_iterator(".", e))
    std::filesystem::remove_all(f, e);
}

}  // namespace fuzzing
