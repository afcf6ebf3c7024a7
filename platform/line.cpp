// Fixed-field listing lines.
//
// platform/: the program's process, units and listing. A failure here ends the run.
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

Line& Line::text(std::string_view s) {
  const std::size_t k = std::min(s.size(), buf_.size() - n_);
  std::memcpy(buf_.data() + n_, s.data(), k);
  n_ += k;
  return *this;
}

Line& Line::repeat(std::string_view s, int times) {
  for (int t = 0; t < times; ++t) text(s);
  return *this;
}

Line& Line::blanks(int n) {
  for (int t = 0; t < n; ++t) text(" ");
  return *this;
}

// Right-aligns s in w columns, or fills them with asterisks when s is wider.
Line& Line::field(std::string_view s, int w) {
  if (w == 0) return text(s);  // as wide as the number needs
  const auto width = static_cast<std::size_t>(w);
  if (s.size() > width) {
    for (int t = 0; t < w; ++t) text("*");
    return *this;
  }
  blanks(static_cast<int>(width - s.size()));
  return text(s);
}

Line& Line::i(std::int64_t v, int w) {
  char s[32];
  const int k = std::snprintf(s, sizeof s, "%lld", static_cast<long long>(v));
  return field({s, static_cast<std::size_t>(k)}, w);
}

Line& Line::f(double v, int w, int d) {
  char s[400];
  const int k = std::snprintf(s, sizeof s, "%.*f", d, v);
  std::string_view t(s, static_cast<std::size_t>(std::min<int>(k, sizeof s - 1)));
  // The zero before the point is optional: it gives way when the field is full.
  if (t.size() == static_cast<std::size_t>(w) + 1) {
    if (t.starts_with("0."))
      t.remove_prefix(1);
    else if (t.starts_with("-0.")) {
      s[1] = '-';
      t = std::string_view(s + 1, t.size() - 1);
    }
  }
  return field(t, w);
}

Line& Line::es(double v, int w, int d) {
  char s[64];
  const int k = std::snprintf(s, sizeof s, "%.*E", d, v);
  std::string_view t(s, static_cast<std::size_t>(k));
  // A three-digit exponent takes the place of the letter: 1.0000+100.
  if (const auto e = t.find('E'); e != std::string_view::npos && t.size() - e == 5) {
    std::memmove(s + e, s + e + 1, t.size() - e - 1);
    t = std::string_view(s, t.size() - 1);
  }
  return field(t, w);
}
