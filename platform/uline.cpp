// Text lines on units: a line is read up to its newline (a carriage return before
// it dropped; characters beyond the first LINEMAX skipped) and written with one.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/unitio.h"

using namespace unitio;

bool ureadln(int u, std::string& line) {
  Unit& U = ensure(u);
  line.clear();
  bool any = false;
  std::int64_t read = 0;  // bytes of the line so far
  U.cut = true;
  for (;;) {
    const std::int64_t avail = fill(U);
    if (avail < 0) failio("read", U.name, static_cast<int>(-avail));
    if (avail == 0) break;
    const char* p = reinterpret_cast<const char*>(U.buf + (U.pos - U.boff));
    const auto* nl =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(avail)));
    const std::size_t k = nl ? static_cast<std::size_t>(nl - p) : static_cast<std::size_t>(avail);
    // Only the first LINEMAX characters are kept: memory never grows with a line.
    line.append(p, std::min(k, LINEMAX - std::min(LINEMAX, line.size())));
    U.pos += static_cast<std::int64_t>(k);
    any = true;
    if ((read += static_cast<std::int64_t>(k)) > LINEBOUND) {
      Line l;
      l.text("a line of file ").text(U.name).text(" has not ended within ").i(LINEBOUND, 0);
      l.text(" bytes");
      failuser(l.view());
    }
    if (nl) {
      U.pos += 1;
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

void uwriteln(int u, std::string_view line) {
  Unit& U = ensure(u);
  int e = put(U, line.data(), line.size());
  if (!e) e = put(U, "\n", 1);
  // The listing goes out line by line, so that a run that is killed leaves what it
  // was doing (a run has a dozen lines).
  if (!e && u == LISTUNIT) e = flush(U);
  if (e) failio("write", U.name, e);
}
