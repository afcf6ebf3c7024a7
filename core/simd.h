// The vector paths of the loops over whole fields (the flux, the packing): one path
// per width of vector register, chosen once per process from the machine and the
// environment.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The loops over whole fields (the flux, the packing) have one path per width of
// vector register: 2 doubles (SSE2, every x86-64), 4 (AVX2) and 8 (AVX-512). Each
// path is the same kernel at its own width: every element gets the same operations
// in the same order on every path, nothing is contracted, and every path gives the
// same bits.
// On other processors the baseline path alone, at the width of 2 doubles of theirs;
// the x86 paths are passed over there.
enum class Simd { baseline, avx2, avx512 };
#if defined(__x86_64__)
constexpr Simd SIMDPATHS[] = {Simd::baseline, Simd::avx2, Simd::avx512};
#else
constexpr Simd SIMDPATHS[] = {Simd::baseline};
#endif

// Whether this machine runs path P.
bool simdhas(Simd P);
// The path the loops take, chosen at the first call: the widest this machine runs,
// or the one the environment variable VELDRAN_SIMD names ("baseline", "avx2",
// "avx512") when the machine runs it. A value that names no path, or one the machine
// lacks, is passed over.
Simd simdpath();
// The path's name as VELDRAN_SIMD spells it.
std::string_view simdname(Simd P);

// A vector of L doubles, L = 2, 4 or 8: one register of the path of that width.
template <std::size_t L>
struct Simdvec;
template <>
struct Simdvec<2> {
  using type = double __attribute__((vector_size(16)));
};
template <>
struct Simdvec<4> {
  using type = double __attribute__((vector_size(32)));
};
template <>
struct Simdvec<8> {
  using type = double __attribute__((vector_size(64)));
};
template <std::size_t L>
using vecd = typename Simdvec<L>::type;

// A vector of L 64-bit integers beside vecd<L>: the lanes' masks (0 or -1) and bits.
template <std::size_t L>
struct Simdveci;
template <>
struct Simdveci<2> {
  using type = long long __attribute__((vector_size(16)));
};
template <>
struct Simdveci<4> {
  using type = long long __attribute__((vector_size(32)));
};
template <>
struct Simdveci<8> {
  using type = long long __attribute__((vector_size(64)));
};
template <std::size_t L>
using veci = typename Simdveci<L>::type;

// The lanes' loads v[l] = base[idx[l]], whether any lane of a mask is set, and a
// vector's store past the cache: one instruction each on the x86 paths of 4 and 8
// doubles, lane by lane (the store: one instruction on x86-64, a plain store on
// other processors) on the path of 2. Those of 4 and 8 are built for their path's
// registers and inlined only there; their vectors pass by reference, so that no
// call in between needs those registers.
template <std::size_t L>
struct Simdlanes {
  [[gnu::always_inline]] static inline void gather(vecd<L>& v, const double* base,
                                                   const veci<L>& idx) {
    for (std::size_t l = 0; l < L; ++l) v[l] = base[idx[l]];
  }
  [[gnu::always_inline]] static inline bool any(const veci<L>& m) {
    long long a = 0;
    for (std::size_t l = 0; l < L; ++l) a |= m[l];
    return a != 0;
  }
  // p[0] to p[L - 1] = v past the cache (a non-temporal store) where the machine has
  // such stores, p on a multiple of the vector's size.
  [[gnu::always_inline]] static inline void stream(double* p, const vecd<L>& v) {
#if defined(__x86_64__)
    static_assert(L == 2);
    _mm_stream_pd(p, reinterpret_cast<__m128d>(v));
#else
    std::memcpy(p, &v, sizeof v);
#endif
  }
};
#if defined(__x86_64__)
template <>
struct Simdlanes<4> {
  [[gnu::target("avx2")]] static inline void gather(vecd<4>& v, const double* base,
                                                    const veci<4>& idx) {
    v = reinterpret_cast<vecd<4>>(
        _mm256_mask_i64gather_pd(_mm256_setzero_pd(), base, reinterpret_cast<__m256i>(idx),
                                 reinterpret_cast<__m256d>(veci<4>{} - 1), 8));
  }
  [[gnu::target("avx2")]] static inline bool any(const veci<4>& m) {
    const auto v = reinterpret_cast<__m256i>(m);
    return _mm256_testz_si256(v, v) == 0;
  }
  [[gnu::target("avx2")]] static inline void stream(double* p, const vecd<4>& v) {
    _mm256_stream_pd(p, reinterpret_cast<__m256d>(v));
  }
};
template <>
struct Simdlanes<8> {
  [[gnu::target("avx512f")]] static inline void gather(vecd<8>& v, const double* base,
                                                       const veci<8>& idx) {
    v = reinterpret_cast<vecd<8>>(_mm512_mask_i64gather_pd(
        _mm512_setzero_pd(), 0xff, reinterpret_cast<__m512i>(idx), base, 8));
  }
  [[gnu::target("avx512f")]] static inline bool any(const veci<8>& m) {
    const auto v = reinterpret_cast<__m512i>(m);
    return _mm512_test_epi64_mask(v, v) != 0;
  }
  [[gnu::target("avx512f")]] static inline void stream(double* p, const vecd<8>& v) {
    _mm512_stream_pd(p, reinterpret_cast<__m512d>(v));
  }
};
#endif

// Whether Simdlanes' stream stores past the cache on this machine.
#if defined(__x86_64__)
constexpr bool SIMDSTREAMS = true;
#else
constexpr bool SIMDSTREAMS = false;
#endif
// Orders the stores past the cache before those that follow (another thread may read
// them once it learns they are done).
inline void streamfence() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

// Runs K::run<L>(a...) on path P with L doubles a vector: the kernel K, written once
// over the width and always inlined, is built for each path in the registers of its
// machine, so that no path splits vectors wider than its registers.
namespace simdpaths {
#if defined(__x86_64__)
template <class K, class... A>
[[gnu::target("avx512f")]] void on8(A&&... a) {
  K::template run<8>(std::forward<A>(a)...);
}
template <class K, class... A>
[[gnu::target("avx2")]] void on4(A&&... a) {
  K::template run<4>(std::forward<A>(a)...);
}
#endif
template <class K, class... A>
void on2(A&&... a) {
  K::template run<2>(std::forward<A>(a)...);
}
}  // namespace simdpaths
template <class K, class... A>
void simdcall(Simd P, A&&... a) {
  switch (P) {
#if defined(__x86_64__)
    case Simd::avx512:
      return simdpaths::on8<K>(std::forward<A>(a)...);
    case Simd::avx2:
      return simdpaths::on4<K>(std::forward<A>(a)...);
#else
    case Simd::avx512:
    case Simd::avx2:
#endif
    case Simd::baseline:
      break;
  }
  simdpaths::on2<K>(std::forward<A>(a)...);
}
