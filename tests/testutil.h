// Small helpers shared by the unit tests: files as strings, a fresh working
// directory per test, and bit-exact comparison of reals.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "jobctl/jobctl.h"
#include "platform/platform.h"

namespace testutil {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void spit(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

// Bytes written as hexadecimal pairs separated by blanks: "40 00 00 00".
inline std::string hex(const std::string& bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

inline std::string bits(double x) {
  char s[64];
  std::snprintf(s, sizeof s, "%016llX (%a)",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)), x);
  return s;
}

// A new empty directory under the system's temporary directory, named after stem.
inline fs::path mktempdir(const char* stem) {
  std::string t = (fs::temp_directory_path() / (std::string(stem) + "XXXXXX")).string();
  if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("cannot make a directory " + t);
  return t;
}

// s padded with blanks to n columns.
inline std::string pad(std::string s, std::size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

// The 104-column termination line of xit(name, code), without its newline.
inline std::string termline(const std::string& name, long code) {
  const std::string m = code >= 0 ? "--------" : "********";
  std::string l = "0" + m + "  END  " + pad(name.substr(0, 8), 8);
  for (int i = 0; i < 9; ++i) l += m;
  char n[16];
  std::snprintf(n, sizeof n, "%8ld", code);
  return l + n;
}

// Runs each test in a fresh working directory and closes its units afterwards.
class InDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = mktempdir("veldran_unit_");
    fs::current_path(dir_);
  }
  void TearDown() override {
    for (int u = 1; u <= MAXUNIT; ++u)
      if (u != 6 && uisopen(u)) uclose(u);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
};

}  // namespace testutil

#define EXPECT_BITEQ(a, b) EXPECT_EQ(testutil::bits(a), testutil::bits(b))
// The real x has exactly the bit pattern p (a 64-bit integer, written in hex).
#define EXPECT_BITS(x, p) \
  EXPECT_EQ(testutil::bits(x), testutil::bits(std::bit_cast<double>(std::uint64_t{p})))

namespace testutil {

inline fs::path tmpname(const char* stem) {
  static int n = 0;
  return fs::temp_directory_path() /
         (std::string(stem) + std::to_string(::getpid()) + "_" + std::to_string(++n));
}

// Little-endian bytes of a 4-byte marker and of a word.
inline std::string le4(std::int32_t v) {
  return std::string(reinterpret_cast<const char*>(&v), 4);
}
inline std::string le8(std::int64_t v) {
  return std::string(reinterpret_cast<const char*>(&v), 8);
}

}  // namespace testutil

// Runs stmt in a child process whose listing (unit 6) is appended to a file, and
// expects the child to end with the status, standard error matching errre, and the
// listing equal to the text.
#define EXPECT_RUN_ENDS(stmt, status, errre, listing)       \
  do {                                                      \
    const auto lst_ = testutil::tmpname("veldran_lst_");    \
    EXPECT_EXIT(                                            \
        {                                                   \
          word ios_ = 0;                                    \
          ofappnd(6, lst_.string(), Form::formatted, ios_); \
          stmt;                                             \
          endrun(99);                                       \
        },                                                  \
        ::testing::ExitedWithCode(status), errre);          \
    EXPECT_EQ(testutil::slurp(lst_), listing);              \
    std::filesystem::remove(lst_);                          \
  } while (0)
