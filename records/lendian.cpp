// lendian: is the machine little-endian?
//
// Returned: logical: true when the third byte in memory of the 32-bit integer
//           16909060 (bytes 1, 2, 3, 4 from the most significant) is 2.
//
// records/: record files, for the program and the tools. A failure here ends the run.
#include "records/records.h"

#include <cstdint>
#include <cstring>

word lendian() {
  const std::int32_t I = 16909060;
  unsigned char b[4];
  std::memcpy(b, &I, 4);
  return b[2] == 2 ? LTRUE : LFALSE;
}
