// Nanoseconds per formatted number: c_vformat_append against vsnprintf, for
// formats of the output file and the selected-output file. Prints the median
// of several repetitions over a fixed set of values.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/cformat.h"

namespace {

// Both the number of values formatted in a repetition and the divisor in median_ns; every timed
// loop must format exactly this many.
constexpr int values_per_repetition = 200000;
constexpr int repetitions = 7;

// Both formatters called the same way: one number appended to a reused string.
__attribute__((format(printf, 2, 3))) void ours(std::string& out, const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  velquar::c_vformat_append(out, fmt, args);
  va_end(args);
}

__attribute__((format(printf, 2, 3))) void libc(std::string& out, const char* fmt, ...) {
  char buffer[512];
  std::va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  // vsnprintf returns the length the full text needs, not what it stored. A result of 600 is
  // therefore cut to the 511 characters held before the terminator, and a negative result, an
  // error, appends nothing.
  if (n > 0) out.append(buffer, static_cast<size_t>(std::min<int>(n, sizeof buffer - 1)));
}

template <class F>
double median_ns(F format_all) {
  // Each entry is the mean over one repetition, so 10 ms for 200,000 values counts as 50 ns. Of
  // the seven sorted entries, index 3 is returned.
  std::vector<double> times;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    format_all();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::nano>(end - start).count() / values_per_repetition);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

int main() {
  // Molalities, activities and logs as the result blocks print them.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 2);
  std::vector<double> doubles(values_per_repetition);
  // The low bit of one draw picks the sign; magnitudes run from 1e-12 to just under 1000, so %g
  // meets both fixed and exponent notation.
  for (double& v : doubles) v = (rng() & 1 ? -1 : 1) * mantissa(rng) * std::pow(10.0, exponent(rng));

  const char* const double_formats[] = {"%12.3e", "%22.15e", "%8.3f", "%9g", "%.10g"};
  std::string out;
  // Room for 64 characters per value, well above the widths used here, keeps reallocation of the
  // string out of the timings.
  out.reserve(64 * values_per_repetition);
  std::printf("%-10s %10s %10s\n", "format", "ours ns", "libc ns");
  for (const char* fmt : double_formats) {
    const double a = median_ns([&] {
      // Each repetition starts from an empty string; without this the text would pile up past the
      // reserved space.
      out.clear();
      for (double v : doubles) ours(out, fmt, v);
    });
    const double b = median_ns([&] {
      out.clear();
      for (double v : doubles) libc(out, fmt, v);
    });
    std::printf("%-10s %10.1f %10.1f\n", fmt, a, b);
  }
  const double a = median_ns([&] {
    out.clear();
    // The width 5 is a minimum, so values from 100,000 up take six characters.
    for (int i = 0; i < values_per_repetition; ++i) ours(out, "%5d", i);
  });
  const double b = median_ns([&] {
    out.clear();
    for (int i = 0; i < values_per_repetition; ++i) libc(out, "%5d", i);
  });
  std::printf("%-10s %10.1f %10.1f\n", "%5d", a, b);
  const double c = median_ns([&] {
    out.clear();
    // Pads to 12 and cuts at 12: the seven letters of Calcite are followed by five spaces.
    for (int i = 0; i < values_per_repetition; ++i) ours(out, "%-12.12s", "Calcite");
  });
  const double d = median_ns([&] {
    out.clear();
    for (int i = 0; i < values_per_repetition; ++i) libc(out, "%-12.12s", "Calcite");
  });
  std::printf("%-10s %10.1f %10.1f\n", "%-12.12s", c, d);
  return 0;
}
