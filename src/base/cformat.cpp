#include "base/cformat.h"

#include <cstdio>

namespace velquar {

std::string c_vformat(const char* fmt, std::va_list args) {
  char small[512];
  std::va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string c_format(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::string s = c_vformat(fmt, args);
  va_end(args);
  return s;
}

}  // namespace velquar
