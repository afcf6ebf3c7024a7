// The library's card warnings (include/veldran/cardcheck.h): the program's own
// (core cardwarnings).
//
// api/: the library's interface over the core. It never ends the process, prints or
// touches signals; it reports by exceptions and codes.
#include <veldran/cardcheck.h>

#include "core/card.h"

namespace veldran {

std::vector<std::string> cardwarnings(std::string_view line, const Card& card) {
  return ::cardwarnings(line, {card.day, card.gmt, card.delt, card.incday, card.solarc});
}

}  // namespace veldran
