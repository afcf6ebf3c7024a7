// Whole runs of veldran: each in a fresh temporary working directory with the given
// files, arguments, standard input and environment. The result holds the listing
// (standard output), standard error, the exit status and every file left behind.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testutil.h"

struct Run {
  std::vector<std::string> args;                         // arguments after the invocation name
  std::map<std::string, std::string> files;              // written into the directory first
  std::string input;                                     // standard input
  std::vector<std::pair<std::string, std::string>> env;  // added to a clean environment
  std::string exe = VELDRAN_EXE;                         // the program to run
  std::vector<int> closed;                               // descriptors closed at the start
  long fsize = 0;                                        // file-size limit in bytes, or 0
  bool honourmodes = false;           // file modes bind the run even when the tests run as root
  std::vector<std::string> readonly;  // files of the directory made read-only
  // Called with the working directory after the files are written: for files too
  // large to hold in memory, whose memory would count in the run's resident set.
  std::function<void(const std::filesystem::path&)> prepare;
};

struct Result {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out;
  std::string err;
  long maxrss = 0;                           // the run's largest resident set, KiB
  std::map<std::string, std::string> files;  // the directory's files after the run
  std::vector<std::string> lines() const;    // standard output, line by line
  bool has(const std::string& name) const { return files.count(name) != 0; }
};

Result runveldran(const Run& run);

// The values of VELDRAN_SIMD that give a run each vector path the program's machine
// runs: every path this machine runs, or, where the program runs under an emulator
// (VELDRAN_TEST_EMULATOR) whose processor the tests do not know, only its own path
// (an empty value, which names none).
std::vector<std::string> simdruns();

// An input card with the fields in their columns: DAY 11-15, GMT 16-20, DELT 21-30,
// INCDAY 31-35, SOLARC 36-45.
std::string card(const char* day, const char* gmt, const char* delt, const char* incday,
                 const char* solarc = "");

// The termination line and padding of expected listing lines.
using testutil::pad;
using testutil::termline;
