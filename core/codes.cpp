// packcodes, unpackcodes: codes of NBITS bits into 64-bit code words and out again,
// on the vector path simdpath() chose, with no check of NBITS (sbytesb and gbytesb
// check it for the program).
//
// Notes:
//  1. Only the low min(NBITS, 31) bits of a code are stored: codes are cut to their
//     low bits without notice, and with NBITS 32 the top bit of each half stays 0.
//  2. The work runs position by position: for one position the shift is fixed and
//     the inner loop walks the words, adding each field with a plain OR. With two
//     codes per word (NBITS 17 to 32: densities 2 and 3; density 4 has NBITS 16 and
//     four codes per word) each word is built whole and stored once, which gives
//     the same words faster.
//
// core/: the arithmetic of a run. It never ends the process, prints or touches
// signals, and includes only the core's and the installed headers.
#include <cstdint>
#include <cstring>

#include "core/bitfld.h"
#include "core/simd.h"

namespace {

// Integer vectors of L words and of L halves, and of the L / 2 words they make.
template <std::size_t L>
struct Codes;
template <>
struct Codes<2> {
  using words = std::uint64_t __attribute__((vector_size(16)));
  using halves = std::uint32_t __attribute__((vector_size(8)));
  using pairs = std::uint64_t __attribute__((vector_size(8)));
};
template <>
struct Codes<4> {
  using words = std::uint64_t __attribute__((vector_size(32)));
  using halves = std::uint32_t __attribute__((vector_size(16)));
  using pairs = std::uint64_t __attribute__((vector_size(16)));
};
template <>
struct Codes<8> {
  using words = std::uint64_t __attribute__((vector_size(64)));
  using halves = std::uint32_t __attribute__((vector_size(32)));
  using pairs = std::uint64_t __attribute__((vector_size(32)));
};

struct Pack {
  template <std::size_t L>
  [[gnu::always_inline]] static inline void run(std::span<word> JPAK, std::span<const word> J,
                                                word IDIM, const Bitfld& B) {
    const word NW = (IDIM + B.NPACK64 - 1) / B.NPACK64;
    if (B.NPACK64 == 2) {
      // Two codes per word (NBITS 17 to 32): each word in one store. L codes at a
      // time: their low 32 bits (the masked code whole) side by side make L / 2
      // words with the halves the wrong way round, which a rotation by 32 puts right.
      using words = typename Codes<L>::words;
      using halves = typename Codes<L>::halves;
      using pairs = typename Codes<L>::pairs;
      constexpr word PER = L / 2;  // words made from L codes
      const word FULL = IDIM / 2;
      word k = 0;
      for (; k + PER <= FULL; k += PER) {
        words j;
        std::memcpy(&j, &J[2 * k], sizeof j);
        const halves h = __builtin_convertvector(j & B.MASK, halves);
        pairs w;
        std::memcpy(&w, &h, sizeof w);
        w = (w << 32) | (w >> 32);
        std::memcpy(&JPAK[k], &w, sizeof w);
      }
      for (; k < FULL; ++k) {
        const auto hi = static_cast<std::uint64_t>(J[2 * k]) & B.MASK;
        const auto lo = static_cast<std::uint64_t>(J[2 * k + 1]) & B.MASK;
        JPAK[k] = static_cast<word>((hi << 32) | lo);
      }
      if (FULL < NW) {
        const auto hi = static_cast<std::uint64_t>(J[2 * FULL]) & B.MASK;
        JPAK[FULL] = static_cast<word>(hi << 32);
      }
      return;
    }
    for (word k = 0; k < NW; ++k) JPAK[k] = 0;
    for (word p = 1; p <= B.NPACK64; ++p) {
      const word shift = B.offset(p);
      for (word n = p - 1, k = 0; n < IDIM; n += B.NPACK64, ++k) {
        const std::uint64_t code = static_cast<std::uint64_t>(J[n]) & B.MASK;
        auto& w = JPAK[k];
        w = static_cast<word>(static_cast<std::uint64_t>(w) | (code << shift));
      }
    }
  }
};

// The fields position by position, in plain loops the compiler vectorises at the
// width of each path.
struct Unpack {
  template <std::size_t L>
  [[gnu::always_inline]] static inline void run(std::span<const word> JPAK, std::span<word> J,
                                                word IDIM, const Bitfld& B) {
    // Held in locals: a store to J could otherwise change them, for all the compiler
    // knows, and they would be loaded again for every code.
    const word PER = B.NPACK64;
    const std::uint64_t MASK = B.MASK;
    for (word p = 1; p <= PER; ++p) {
      const word shift = B.offset(p);
      for (word n = p - 1, k = 0; n < IDIM; n += PER, ++k) {
        const auto w = static_cast<std::uint64_t>(JPAK[k]);
        J[n] = static_cast<word>((w >> shift) & MASK);
      }
    }
  }
};

}  // namespace

void packcodes(std::span<word> JPAK, std::span<const word> J, const Bitfld& B, word IDIM) {
  if (IDIM <= 0) return;
  simdcall<Pack>(simdpath(), JPAK, J, IDIM, B);
}

void unpackcodes(std::span<const word> JPAK, std::span<word> J, const Bitfld& B, word IDIM) {
  if (IDIM <= 0) return;
  simdcall<Unpack>(simdpath(), JPAK, J, IDIM, B);
}
