// Byte order of unformatted units from the environment.
//
// F_UFMTENDIAN is "big" or "little" for every unit, or an optional default order
// ("big;" or "little;") followed by "big:" or "little:" and a list of units and
// ranges ("1,2,10-20"); a list without a prefix means big. A value of any other
// form is ignored as a whole with a warning on standard error.
// FORT_CONVERT<n> ("BIG_ENDIAN", "LITTLE_ENDIAN", "NATIVE") sets unit n and wins
// over F_UFMTENDIAN, being the more specific of the two.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/platform.h"

#include <strings.h>

#include <cstdlib>

namespace {

constexpr signed char UNSET = -1;

struct Orders {
  bool parsed = false;
  signed char all = UNSET;             // order of every unit not listed
  signed char unit[MAXUNIT + 1] = {};  // UNSET, 0 little, 1 big
};
Orders ORD;

bool eat(std::string_view& s, std::string_view prefix) {
  if (s.size() < prefix.size() || strncasecmp(s.data(), prefix.data(), prefix.size()) != 0)
    return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool number(std::string_view& s, long& v) {
  std::size_t k = 0;
  v = 0;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9' && v < 1000000) v = v * 10 + (s[k++] - '0');
  if (k == 0 || (k < s.size() && s[k] >= '0' && s[k] <= '9')) return false;
  s.remove_prefix(k);
  return true;
}

// Parses F_UFMTENDIAN into o; false when its form is wrong.
bool parse(std::string_view s, Orders& o) {
  if (s.size() == 3 && eat(s, "big")) return o.all = 1, true;
  if (s.size() == 6 && eat(s, "little")) return o.all = 0, true;
  if (eat(s, "big;"))
    o.all = 1;
  else if (eat(s, "little;"))
    o.all = 0;
  signed char order = 1;
  if (eat(s, "little:"))
    order = 0;
  else
    eat(s, "big:");
  for (;;) {
    long lo = 0;
    long hi = 0;
    if (!number(s, lo)) return false;
    hi = lo;
    if (eat(s, "-") && !number(s, hi)) return false;
    if (hi < lo) return false;
    for (long u = lo; u <= hi && u <= MAXUNIT; ++u)
      if (u >= 1) o.unit[u] = order;
    if (s.empty()) return true;
    if (!eat(s, ",")) return false;
  }
}

void setup() {
  ORD.parsed = true;
  for (auto& u : ORD.unit) u = UNSET;
  const char* v = std::getenv("F_UFMTENDIAN");
  if (v == nullptr) return;
  Orders o;
  for (auto& u : o.unit) u = UNSET;
  if (!parse(v, o)) {
    errln("F_UFMTENDIAN environment variable was ignored:erroneous syntax");
    return;
  }
  ORD = o;
  ORD.parsed = true;
}

}  // namespace

bool ubigend(int u) {
  if (!ORD.parsed) setup();
  Line name;
  name.text("FORT_CONVERT").i(u, 0);
  char key[32] = {};
  name.view().copy(key, sizeof key - 1);
  if (const char* v = std::getenv(key)) {
    if (strcasecmp(v, "BIG_ENDIAN") == 0) return true;
    if (strcasecmp(v, "LITTLE_ENDIAN") == 0 || strcasecmp(v, "NATIVE") == 0) return false;
    Line w;
    w.text(key).text(" environment variable was ignored:unknown conversion ").text(v);
    errln(w.view());
  }
  if (u >= 1 && u <= MAXUNIT && ORD.unit[u] != UNSET) return ORD.unit[u] == 1;
  return ORD.all == 1;
}
