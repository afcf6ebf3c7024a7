// The processor's model name, which every benchmark names beside its figures.
#pragma once

#include <fstream>
#include <string>

inline std::string cpumodel() {
  std::ifstream f("/proc/cpuinfo");
  for (std::string l; std::getline(f, l);)
    if (l.rfind("model name", 0) == 0) return l.substr(l.find(':') + 2);
  return "unknown";
}
