// gbytesb: take codes of NBITS bits out of 64-bit code words.
//
// Given:    JPAK   the code words
//           NBITS  width of a code field, 1 to 32
//           IDIM   number of codes
// Returned: J      the codes J(1) to J(IDIM); nothing beyond is written
// Takes the abort path after "0*** ERROR *** GBYTESB: NBITS > 32 IS ILLEGAL." (or
// "NBITS < 1", or "ILLEGAL MACHINE TYPE.").
#include "packing/packing.h"

#include <cstdint>

#include "packing/bitfld.h"

namespace {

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

void gbytesb(std::span<const word> JPAK, std::span<word> J, word NBITS, word IDIM) {
  bitchk("GBYTESB", NBITS);
  if (IDIM <= 0) return;
  const Bitfld B(NBITS);
  simdcall<Unpack>(simdpath(), JPAK, J, IDIM, B);
}
