// The vector path: the widest the processor has, or the one VELDRAN_SIMD names when
// the processor has it. ctest runs these tests once with VELDRAN_SIMD unset and once
// with each path named, so that the whole runs and golden runs that name a path are
// known to take it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/platform.h"

TEST(Simd, NamesAndTheBaseline) {
  std::set<std::string_view> names;
  for (const Simd P : SIMDPATHS) names.insert(simdname(P));
  EXPECT_EQ(names.size(), std::size(SIMDPATHS));
  EXPECT_TRUE(simdhas(Simd::baseline));  // SSE2 is part of x86-64
}

TEST(Simd, PathIsTheWidestOrTheOneNamed) {
  Simd widest = Simd::baseline;
  for (const Simd P : SIMDPATHS)
    if (simdhas(P)) widest = P;
  const char* want = std::getenv("VELDRAN_SIMD");
  SCOPED_TRACE(want == nullptr ? "VELDRAN_SIMD unset" : want);
  Simd expect = widest;
  for (const Simd P : SIMDPATHS)
    if (want != nullptr && simdname(P) == want && simdhas(P)) expect = P;
  EXPECT_EQ(simdname(simdpath()), simdname(expect));
}
