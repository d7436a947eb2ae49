// The formatter against the C library's snprintf, byte for byte.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/cformat.h"
#include "base/stream.h"

// The formats of the tables are not literals; each is checked against snprintf.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-overflow"
#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace {

// Formats in two passes: the first call, with no buffer, returns the length the text needs, and
// the second writes it. Taking the length from the return value keeps embedded NUL bytes, such as
// "%c" with 0, in the result.
template <class... A>
std::string libc_format(const char* fmt, A... args) {
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  if (n < 0) return "";  // as c_format returns on failure
  // One byte more than the text, because snprintf also writes a terminating NUL; the resize below
  // drops it again.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), fmt, args...);
  s.resize(static_cast<size_t>(n));
  return s;
}

// Appends a mismatch to the report; true when both agree.
template <class... A>
bool same(std::string& report, const char* fmt, A... args) {
  const std::string ours = velquar::c_format(fmt, args...);
  const std::string theirs = libc_format(fmt, args...);
  if (ours == theirs) return true;
  std::ostringstream line;
  line << "format \"" << fmt << "\": ours \"" << ours << "\", libc \"" << theirs << "\"\n";
  // The size is tested before appending, so the report stops growing soon after 4000 characters.
  // The first mismatch is always recorded, and later ones still return false.
  if (report.size() < 4000) report += line.str();
  return false;
}

// Each entry consumes exactly one double, since the loops pass a single value. The "|" after some
// conversions checks that literal text resumes correctly after padding.
const char* const double_formats[] = {
    "%e", "%f", "%g", "%E", "%G", "%F", "%10.3e", "%9g", "%15.6e", "%22.15e", "%8.3f", "%.10g",
    "%12.3e", "%12.4e", "%10.2e", "%11.3e", "%12g", "%13.5e", "%10.5f", "%11.2e", "%20.12e",
    "%10.3f", "%7.3f", "%8.2f", "%12f", "%.15f", "%.3g", "%.17g", "%.12g", "%19g", "%.2f",
    "%.0e", "%.0f", "%.0g", "%.1g", "%.e", "%le", "%lf", "%lg", "%hg", "%+e", "% f", "%+ g",
    "%-12.4e|", "%012.3e", "%+015.6f", "%-+10g|", "% 010.2e", "%-010.3f|", "%3.1e", "%.3E",
    "%.4G", "%#g", "%#.0f", "%#e", "%a", "%A", "%'f", "%.400f", "%.600e", "%1000.3f|"};

// Several values sit on rounding edges: 9.9996 under "%.3e" carries into a new digit and gives
// 1.000e+01, and the exact tie 2.5 under "%.0f" goes to the even 2.
const double special_values[] = {
    0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 0.125, 2.5, 3.5, 9.9999995, 0.00049999, 0.0005, 1e-320,
    5e-324, DBL_MIN, DBL_MAX, -DBL_MAX, 1e22, 1e23, 1e-5, 1e-4, 0.0001234, 123456789.0,
    9.9996, 999.9996, 999999.5, 9999995.0, 1e15, 1e16, 1e17, 0.1, 0.3, 2.0 / 3.0, -7.25e-100,
    4.35e300, NAN, -NAN, INFINITY, -INFINITY};

}  // namespace

TEST(CFormat, MatchesTheCLibraryOnATableOfFormatsAndValues) {
  std::string report;
  for (const char* fmt : double_formats)
    for (double v : special_values) same(report, fmt, v);
  // The L suffixes matter: these conversions fetch a long double, and a plain double argument
  // would not match them.
  same(report, "%Lg %Le %Lf %llg", 1.25L, -3.5e-300L, 2.5L, 7.0L);
  // Widths and precisions taken from arguments: width -10 means left-justified in 10 columns,
  // precision -1 counts as not given (0.1 prints as 0.100000), and precision 0 for "%g" acts as 1
  // (123 prints as 1e+02).
  same(report, "%*.*e|%-*g|%*f|%.*f|%.*g", 12, 3, 1.5, 9, 2.25, -10, 3.0, -1, 0.1, 0, 123.0);

  const int ints[] = {0, 1, -1, 42, -42, 99999, INT_MAX, INT_MIN};
  const char* const int_formats[] = {"%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%-+d",
                                     "%+05d", "%- 6d|", "%3d", "%6d", "%15d", "%.3d", "%8.3d",
                                     "%hhd", "%hd", "%u", "%+u", "%08u", "%o", "%x", "%#X",
                                     "%c|", "%-3c|", "%5c|"};
  // Every int also goes through the narrow and unsigned conversions, so 99999 under "%hhd" is cut
  // to its low byte and prints as -97.
  for (const char* fmt : int_formats)
    for (int v : ints) same(report, fmt, v);
  const long longs[] = {0L, -7L, LONG_MAX, LONG_MIN};
  for (const char* fmt : {"%ld", "%12ld", "%-12ld|", "%+ld", "%lu", "%lx"})
    for (long v : longs) same(report, fmt, v);
  // The last two values exceed their types and wrap: 300 prints as 44 and 70000 as 4464.
  same(report, "%lld %llu %zu %zd %jd %td %hhu %hu", LLONG_MIN, ULLONG_MAX, SIZE_MAX,
       static_cast<ssize_t>(-3), INTMAX_MIN, static_cast<ptrdiff_t>(-9), 300, 70000);

  const std::string long_text(2000, 'x');
  // The last entry points into long_text, which must therefore outlive the loops below.
  const char* const strings[] = {"", "a", "ab", "Calcite", "abcdefghijklmnopqrstuvwxyz0123456789",
                                 long_text.c_str()};
  const char* const string_formats[] = {"%s", "%-12.12s|", "%-6s|", "%12s", "%.3s", "%5.5s",
                                        "%-15s|", "%.350s", "%45s", "%.0s|", "%05s", "%+s"};
  for (const char* fmt : string_formats)
    for (const char* s : strings) same(report, fmt, s);
  // The C standard does not define "%s" with a null pointer, so the expected text is simply what
  // the C library prints, with and without a precision.
  same(report, "%s|%10s|%.3s|%.8s", static_cast<const char*>(nullptr),
       static_cast<const char*>(nullptr), static_cast<const char*>(nullptr),
       static_cast<const char*>(nullptr));
  same(report, "%ls|%5lc|%p", L"wide", static_cast<wint_t>(L'w'), static_cast<void*>(&report));
  same(report, "%hs|%Ls|%hhc|%zc|%llc", "ab", "cd", 'x', static_cast<wint_t>(L'y'), static_cast<wint_t>(L'z'));
  same(report, "%Ls", "cd");
  same(report, "%qd|%Zu|%lle", 5LL, static_cast<size_t>(6), 7.5L);

  // Literal text, "%%", positional arguments, unknown and dangling conversions.
  same(report, "");
  same(report, "no conversion at all");
  same(report, "%%|100%% of %d%%", 7);
  // Positional arguments may be taken out of order and more than once: this gives "two 3|    3".
  same(report, "%2$s %1$d|%1$5d", 3, "two");
  same(report, "%-*d|%*s|", -6, 5, -4, "ab");
  same(report, "%5%|%y|%");
  // The results of same() are ignored above; an empty report is the proof that every comparison
  // agreed, and a failure prints the offending formats.
  EXPECT_EQ(report, "");
}

TEST(CFormat, MatchesTheCLibraryOnRandomDoubles) {
  // A fixed seed gives the same engine sequence on each run, so a mismatch can be reproduced.
  std::mt19937_64 rng(20240611);
  std::string report;
  // Counted apart from the report, whose length is capped.
  long mismatches = 0;
  // Any bit pattern: every exponent, subnormals, both signs, some NaN and infinities.
  const char* const wide_formats[] = {"%e", "%.3e", "%10.3e", "%15.6e", "%22.15e", "%.17e",
                                      "%g", "%9g", "%.10g", "%.17g", "%G", "%.0e", "%+12.4E"};
  for (int i = 0; i < 15000; ++i) {
    const uint64_t bits = rng();
    double v;
    // Copying the bytes reinterprets the integer as a double without breaking the aliasing rules.
    std::memcpy(&v, &bits, sizeof v);
    for (const char* fmt : wide_formats) mismatches += !same(report, fmt, v);
  }
  // Values within the range that fixed notation prints.
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  // Magnitudes stay below 2^70, about 1.2e21, so "%f" prints at most 22 digits before the point.
  std::uniform_int_distribution<int> exponent(-60, 70);
  const char* const fixed_formats[] = {"%f", "%8.3f", "%.15f", "%10.5f", "%.0f", "%012.2f", "%g"};
  for (int i = 0; i < 15000; ++i) {
    const double v = std::ldexp(mantissa(rng), exponent(rng));
    for (const char* fmt : fixed_formats) mismatches += !same(report, fmt, v);
  }
  // Short decimals, many of them a half unit of the printed digits away
  // from two neighbours: the rounding must be that of the exact binary value.
  std::uniform_int_distribution<int> digits(0, 99999);
  std::uniform_int_distribution<int> scale(-12, 12);
  const char* const tie_formats[] = {"%.3e", "%.4f", "%.4g", "%.1f", "%.2e", "%12.3e"};
  for (int i = 0; i < 15000; ++i) {
    // With digits 1234 and scale -3 this is 12.345, which "%.4g" must round to 12.34 or 12.35
    // depending on which side of the tie the stored double lies.
    const double v = (digits(rng) * 10.0 + 5.0) * std::pow(10.0, scale(rng));
    for (const char* fmt : tie_formats) mismatches += !same(report, fmt, v);
  }
  EXPECT_EQ(mismatches, 0) << report;
}

TEST(CFormat, StreamPrintWritesTheFormattedTextToFilesAndMemory) {
  // mkstemp replaces the six X in place, so this must be a writable array.
  char name[] = "/tmp/velquar_stream_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string big(100000, 'y');  // beyond the stdio buffer and the kept print buffer
  std::string expected;
  velquar::Stream memory = velquar::Stream::to_memory();
  {
    // The enclosing block ends before the file is read back: nothing flushes explicitly, so the
    // buffered text has to reach the file when the streams are destroyed.
    velquar::Stream file = velquar::Stream::open(name, "w");
    ASSERT_TRUE(file.is_open());
    for (int i = 0; i < 3000; ++i) {
      file.print("%5d %12.4e %-8s|\n", i, i * 1.5e-3, "Calcite");
      memory.print("%5d %12.4e %-8s|\n", i, i * 1.5e-3, "Calcite");
      expected += velquar::c_format("%5d %12.4e %-8s|\n", i, i * 1.5e-3, "Calcite");
    }
    file.print("%s%%\n", big.c_str());
    memory.print("%s%%\n", big.c_str());
    expected += big + "%\n";
    velquar::Stream moved = std::move(file);  // the buffer goes with the file
    moved.print("%s", "end\n");
    expected += "end\n";
  }
  std::ifstream in(name, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  // Deleted once its content is in memory, so failing comparisons below leave no file behind.
  std::remove(name);
  EXPECT_EQ(read.str(), expected);
  // The final "end\n", 4 characters, went only to the file.
  EXPECT_EQ(memory.text(), expected.substr(0, expected.size() - 4));
}

// An emptied memory stream holds what is written after, also when that is
// shorter than what it held; any other stream becomes a memory stream.
TEST(CFormat, EmptiedMemoryStreamHoldsWhatIsWrittenAfter) {
  velquar::Stream memory = velquar::Stream::to_memory();
  memory.print("%s", std::string(10000, 'x').c_str());
  EXPECT_EQ(memory.text().size(), 10000u);
  memory.empty_memory();
  EXPECT_EQ(memory.text(), "");
  memory.print("%d rows\n", 3);
  EXPECT_EQ(memory.text(), "3 rows\n");
  memory.empty_memory();
  // Shorter than the 7 characters of "3 rows\n", so a leftover tail would show.
  memory.write("ab");
  EXPECT_EQ(memory.text(), "ab");

  velquar::Stream closed;
  closed.empty_memory();
  closed.write("now in memory");
  EXPECT_EQ(closed.text(), "now in memory");
  for (const char* text : {"input text", ""}) {
    velquar::Stream read = velquar::Stream::from_text(text);
    read.empty_memory();
    read.write("written");
    EXPECT_EQ(read.text(), "written");
  }
}

TEST(CFormat, FormatIntoReplacesTheTextAndReusesItsStorage) {
  std::string text = "a much longer description, left from before, than the new one";
  // The new text has 42 characters and the old one 61, so it fits the existing storage; an
  // unchanged pointer shows that nothing was reallocated.
  const char* const storage = text.data();
  velquar::c_format_into(text, "Pure-phase assemblage after simulation %d.", 12);
  EXPECT_EQ(text, velquar::c_format("Pure-phase assemblage after simulation %d.", 12));
  EXPECT_EQ(text.data(), storage);
  // The width is one above INT_MAX. A failed format must leave the text empty, not holding the
  // previous result.
  velquar::c_format_into(text, "%2147483648d", 1);  // a width vsnprintf refuses
  EXPECT_EQ(text, "");
}
