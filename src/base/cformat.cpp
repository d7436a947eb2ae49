/*
 * Formats printf-style text into a std::string, writing the common conversions directly and
 * leaving the rest to the C library. format_pieces walks the format once, parses each conversion
 * into a struct and fetches its argument; the value then goes through emit, which pads it, or
 * through fallback, which calls snprintf. When a piece cannot be handled alone, the walk stops and
 * c_vformat_append drops the partial output and formats everything again with vsnprintf. That
 * second pass needs a copy of the argument list taken before the walk. A failed append leaves the
 * string at its former length.
 */
#include "base/cformat.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <sys/types.h>

// The single conversions handed to snprintf use a format built here.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace velquar {

namespace {

// LEN_OTHER: the C library's own modifiers q and Z.
enum length_kind { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_Z, LEN_J, LEN_T, LEN_BIG_L, LEN_OTHER };

// One parsed conversion: "%" flags width precision length conversion.
struct conversion {
  bool minus = false, plus = false, space = false, zero = false;
  bool other_flag = false;  // '#', '\'' or 'I': only snprintf formats these
  bool has_width = false;   // a width was given (digits or '*')
  int width_arg = 0;        // the width as given ('*' may give a negative one)
  size_t width = 0;         // the field width in effect
  bool has_precision = false;
  int precision_arg = 0;    // as given; negative from '*' means none
  int precision = -1;       // in effect; -1 when none
  length_kind length = LEN_NONE;
  char conv = 0;
  // The same conversion with '*' for width and precision, for snprintf.
  char text[24];
};

// How the walk ended: everything written, an snprintf call reported an error, or the whole format
// must go to vsnprintf. After the last two, the caller has to remove what was already appended.
enum class outcome { done, failed, whole };

// Appends what snprintf writes for one conversion.
template <class... A>
bool snprintf_append(std::string& out, const char* conversion, A... args) {
  char small[512];
  const int n = std::snprintf(small, sizeof small, conversion, args...);
  if (n < 0) return false;
  // The count n leaves out the terminating null, so the comparison is strict: 511 characters fit
  // in the buffer, 512 do not.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return true;
  }
  const size_t old = out.size();
  // One byte more than the text, because snprintf also writes a null; the second resize takes it
  // off again.
  out.resize(old + static_cast<size_t>(n) + 1);
  std::snprintf(out.data() + old, static_cast<size_t>(n) + 1, conversion, args...);
  out.resize(old + static_cast<size_t>(n));
  return true;
}

// One conversion by snprintf, with the width and precision as they were given.
template <class T>
bool fallback(std::string& out, const conversion& c, T value) {
  // The text holds '*' in place of the numbers, so width and precision must be passed before the
  // value, in that order: "%8.3f" is called as "%*.*f" with 8, 3 and the value. A missing or extra
  // argument here would shift all that follow.
  if (c.has_width && c.has_precision)
    return snprintf_append(out, c.text, c.width_arg, c.precision_arg, value);
  if (c.has_width) return snprintf_append(out, c.text, c.width_arg, value);
  if (c.has_precision) return snprintf_append(out, c.text, c.precision_arg, value);
  return snprintf_append(out, c.text, value);
}

// Sign (0 for none) and body in the field: left-justified, zero-padded after
// the sign, or right-justified with spaces.
void emit(std::string& out, const conversion& c, char sign, const char* body, size_t n) {
  // The sign counts towards the width. With width 6, sign '-' and body "42", fill is 3: the result
  // is "-42   " with '-', "-00042" with '0' and "   -42" otherwise. Testing minus before zero
  // keeps C's rule that '-' overrides '0'.
  const size_t total = n + (sign != 0 ? 1 : 0);
  const size_t fill = c.width > total ? c.width - total : 0;
  if (fill == 0) {
    if (sign != 0) out.push_back(sign);
    out.append(body, n);
  } else if (c.minus) {
    if (sign != 0) out.push_back(sign);
    out.append(body, n);
    out.append(fill, ' ');
  } else if (c.zero) {
    if (sign != 0) out.push_back(sign);
    out.append(fill, '0');
    out.append(body, n);
  } else {
    out.append(fill, ' ');
    if (sign != 0) out.push_back(sign);
    out.append(body, n);
  }
}

// d and i: the value narrowed as the length modifier says.
template <class T>
bool put_signed(std::string& out, const conversion& c, T raw) {
  // A precision on an integer sets a minimum number of digits and switches off zero padding, which
  // emit does not do, so snprintf takes these.
  if (c.has_precision || c.other_flag) return fallback(out, c, raw);
  long long v = static_cast<long long>(raw);
  // Arguments of hh and h arrive as int and are cut down here: 300 under "%hhd" becomes 44.
  if (c.length == LEN_HH) v = static_cast<signed char>(raw);
  else if (c.length == LEN_H) v = static_cast<short>(raw);
  char sign = 0;
  unsigned long long magnitude = static_cast<unsigned long long>(v);
  if (v < 0) {
    sign = '-';
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude,
    // 2^63, does not fit the signed type.
    magnitude = 0ULL - magnitude;
  } else if (c.plus) {
    sign = '+';
  } else if (c.space) {
    sign = ' ';
  }
  // A 64-bit magnitude has at most 20 digits. to_chars writes no terminating null, so the length
  // comes from r.ptr.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, magnitude);
  emit(out, c, sign, digits, static_cast<size_t>(r.ptr - digits));
  return true;
}

// u fast; o, x and X by snprintf.
template <class T>
bool put_unsigned(std::string& out, const conversion& c, T raw) {
  if (c.conv != 'u' || c.has_precision || c.other_flag || c.plus || c.space)
    return fallback(out, c, raw);
  unsigned long long v = static_cast<unsigned long long>(raw);
  if (c.length == LEN_HH) v = static_cast<unsigned char>(raw);
  else if (c.length == LEN_H) v = static_cast<unsigned short>(raw);
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  emit(out, c, 0, digits, static_cast<size_t>(r.ptr - digits));
  return true;
}

// e E f F g G of a double; a A by snprintf.
bool put_double(std::string& out, const conversion& c, double v) {
  // Infinity and NaN go to snprintf because zero padding must not be applied to them, as emit
  // would do.
  if (c.other_flag || !std::isfinite(v) || c.conv == 'a' || c.conv == 'A') return fallback(out, c, v);
  std::chars_format format = std::chars_format::general;
  if (c.conv == 'e' || c.conv == 'E') format = std::chars_format::scientific;
  else if (c.conv == 'f' || c.conv == 'F') format = std::chars_format::fixed;
  char sign = 0;
  // signbit rather than v < 0, so that negative zero keeps its minus sign.
  if (std::signbit(v)) sign = '-';
  else if (c.plus) sign = '+';
  else if (c.space) sign = ' ';
  // The default precision of 6 fits even for the largest double: 309 digits, a point and 6
  // decimals make 316 characters. A large precision may not fit: 1e300 with "%.300f" needs 602, so
  // to_chars reports an error and snprintf does the work.
  char body[512];
  const auto r = std::to_chars(body, body + sizeof body, std::fabs(v), format, c.precision < 0 ? 6 : c.precision);
  if (r.ec != std::errc()) return fallback(out, c, v);
  const size_t n = static_cast<size_t>(r.ptr - body);
  // to_chars writes a lower-case exponent. 'F' needs no change, since it differs from 'f' only for
  // infinity and NaN, which have already been passed on.
  if (c.conv == 'E' || c.conv == 'G') {
    for (size_t i = 0; i < n; ++i)
      if (body[i] == 'e') body[i] = 'E';
  }
  emit(out, c, sign, body, n);
  return true;
}

// Whether C defines the length modifier for the conversion.
bool standard_length(char conv, length_kind length) {
  switch (conv) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'n':
      return length != LEN_BIG_L && length != LEN_OTHER;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      return length == LEN_NONE || length == LEN_L || length == LEN_BIG_L;
    case 'c': case 's':
      return length == LEN_NONE || length == LEN_L;
    default:
      return length == LEN_NONE;
  }
}

// Reads a decimal number; false when it exceeds INT_MAX.
bool read_digits(const char*& p, int& value) {
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    // Checking after each digit keeps v far below the range of long long. With no digits at all
    // the value is 0, which is what C prescribes for a precision given as a lone '.'.
    if (v > INT_MAX) return false;
    ++p;
  }
  value = static_cast<int>(v);
  return true;
}

// Formats piece by piece. outcome::whole when the format holds something
// that only vsnprintf of the whole format reproduces (positional arguments,
// an unknown conversion, a width beyond INT_MAX, "%m", a lone '%').
outcome format_pieces(std::string& out, const char* fmt, std::va_list args) {
  const size_t start = out.size();
  const char* p = fmt;
  for (;;) {
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      out.append(p);
      return outcome::done;
    }
    out.append(p, static_cast<size_t>(percent - p));
    p = percent + 1;
    // Only a bare "%%" is handled here. With anything between the two signs, as in "%5%", the
    // second one ends up as an unknown conversion and the whole format goes to vsnprintf.
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }

    conversion c;
    char* t = c.text;
    *t++ = '%';
    for (;; ++p) {
      // A repeated flag is copied to the text only once, which bounds its length: '%', 7 flags,
      // '*', ".*", a modifier of 2, the conversion and the null make 15 of the 24 bytes.
      bool seen = false;
      switch (*p) {
        case '-': seen = c.minus; c.minus = true; break;
        case '+': seen = c.plus; c.plus = true; break;
        case ' ': seen = c.space; c.space = true; break;
        case '0': seen = c.zero; c.zero = true; break;
        case '#':
        case '\'':
        case 'I':
          c.other_flag = true;
          // The three flags share one bool, so the text itself tells whether this one was seen
          // before.
          seen = std::memchr(c.text, *p, static_cast<size_t>(t - c.text)) != nullptr;
          break;
        default: goto flags_done;
      }
      if (!seen) *t++ = *p;
    }
  flags_done:
    if (*p == '*') {
      ++p;
      c.has_width = true;
      c.width_arg = va_arg(args, int);
      if (c.width_arg < 0) {
        c.minus = true;
        // Widened before negation, because the negative of INT_MIN does not fit an int. That
        // width, 2^31, then exceeds INT_MAX and is left to vsnprintf below.
        c.width = static_cast<size_t>(-static_cast<long long>(c.width_arg));
      } else {
        c.width = static_cast<size_t>(c.width_arg);
      }
      *t++ = '*';
    } else if (*p >= '0' && *p <= '9') {
      // A '$' after the number makes it an argument position, not a width, and arguments can then
      // no longer be fetched in order.
      if (!read_digits(p, c.width_arg) || *p == '$') return outcome::whole;
      c.has_width = true;
      c.width = static_cast<size_t>(c.width_arg);
      *t++ = '*';
    }
    if (*p == '.') {
      ++p;
      c.has_precision = true;
      if (*p == '*') {
        ++p;
        c.precision_arg = va_arg(args, int);
      } else if (!read_digits(p, c.precision_arg)) {
        return outcome::whole;
      }
      // A negative precision counts as none here, but has_precision stays true and precision_arg
      // keeps the value, so that the '*' in the text still gets its argument.
      c.precision = c.precision_arg < 0 ? -1 : c.precision_arg;
      *t++ = '.';
      *t++ = '*';
    }
    switch (*p) {
      case 'h':
        c.length = p[1] == 'h' ? LEN_HH : LEN_H;
        break;
      case 'l':
        c.length = p[1] == 'l' ? LEN_LL : LEN_L;
        break;
      case 'L': c.length = LEN_BIG_L; break;
      case 'z': c.length = LEN_Z; break;
      case 'q':
      case 'Z': c.length = LEN_OTHER; break;
      case 'j': c.length = LEN_J; break;
      case 't': c.length = LEN_T; break;
      default: break;
    }
    if (c.length != LEN_NONE) {
      const int chars = c.length == LEN_HH || (c.length == LEN_LL && *p == 'l') ? 2 : 1;
      for (int i = 0; i < chars; ++i) *t++ = *p++;
    }
    // At the end of the format conv is the null and p moves past it. This is sound only because
    // such a conversion always returns outcome::whole before p is read again.
    c.conv = *p;
    *t++ = *p++;
    *t = '\0';
    // A width or precision that does not fit a C int is vsnprintf's to judge.
    if (c.width > static_cast<size_t>(INT_MAX)) return outcome::whole;
    // So is a length modifier that C does not define for the conversion: the
    // C library reads such a pair differently alone and amid other conversions.
    if (!standard_length(c.conv, c.length)) return outcome::whole;

    bool ok = true;
    switch (c.conv) {
      case 'd':
      case 'i':
        // The type given to va_arg must match the length modifier, or this and the later arguments
        // are misread. The default covers hh and h too, since char and short are promoted to int.
        switch (c.length) {
          case LEN_L: ok = put_signed(out, c, va_arg(args, long)); break;
          case LEN_LL: ok = put_signed(out, c, va_arg(args, long long)); break;
          case LEN_Z: ok = put_signed(out, c, va_arg(args, ssize_t)); break;
          case LEN_J: ok = put_signed(out, c, va_arg(args, intmax_t)); break;
          case LEN_T: ok = put_signed(out, c, va_arg(args, ptrdiff_t)); break;
          default: ok = put_signed(out, c, va_arg(args, int)); break;
        }
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        switch (c.length) {
          case LEN_L: ok = put_unsigned(out, c, va_arg(args, unsigned long)); break;
          case LEN_LL: ok = put_unsigned(out, c, va_arg(args, unsigned long long)); break;
          case LEN_Z: ok = put_unsigned(out, c, va_arg(args, size_t)); break;
          case LEN_J: ok = put_unsigned(out, c, va_arg(args, uintmax_t)); break;
          case LEN_T: ok = put_unsigned(out, c, static_cast<size_t>(va_arg(args, ptrdiff_t))); break;
          default: ok = put_unsigned(out, c, va_arg(args, unsigned int)); break;
        }
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // A long double is passed differently from a double and is not narrowed: it goes to
        // snprintf, whose text still carries the L.
        if (c.length == LEN_BIG_L) ok = fallback(out, c, va_arg(args, long double));
        else ok = put_double(out, c, va_arg(args, double));
        break;
      case 'c':
        if (c.length == LEN_L) {
          ok = fallback(out, c, va_arg(args, wint_t));
        } else {
          const int v = va_arg(args, int);
          if (c.has_precision || c.other_flag || c.plus || c.space || c.zero) {
            ok = fallback(out, c, v);
          } else {
            // emit takes a count, so a null character is appended like any other byte.
            const char ch = static_cast<char>(static_cast<unsigned char>(v));
            emit(out, c, 0, &ch, 1);
          }
        }
        break;
      case 'C': ok = fallback(out, c, va_arg(args, wint_t)); break;
      case 's':
        if (c.length == LEN_L) {
          ok = fallback(out, c, va_arg(args, const wchar_t*));
        } else {
          const char* s = va_arg(args, const char*);
          if (s == nullptr || c.other_flag || c.plus || c.space || c.zero) {
            ok = fallback(out, c, s);
          } else {
            // With a precision the string need not be terminated: "%.3s" may look at no more than
            // 3 bytes, hence strnlen.
            const size_t n = c.precision < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(c.precision));
            emit(out, c, 0, s, n);
          }
        }
        break;
      case 'S': ok = fallback(out, c, va_arg(args, const wchar_t*)); break;
      case 'p': ok = fallback(out, c, va_arg(args, void*)); break;
      case 'n': {
        // The count of bytes written so far by this call.
        const long long count = static_cast<long long>(out.size() - start);
        switch (c.length) {
          case LEN_HH: *va_arg(args, signed char*) = static_cast<signed char>(count); break;
          case LEN_H: *va_arg(args, short*) = static_cast<short>(count); break;
          case LEN_L: *va_arg(args, long*) = static_cast<long>(count); break;
          case LEN_LL: *va_arg(args, long long*) = count; break;
          case LEN_Z: *va_arg(args, ssize_t*) = static_cast<ssize_t>(count); break;
          case LEN_J: *va_arg(args, intmax_t*) = count; break;
          case LEN_T: *va_arg(args, ptrdiff_t*) = static_cast<ptrdiff_t>(count); break;
          default: *va_arg(args, int*) = static_cast<int>(count); break;
        }
        break;
      }
      default:
        return outcome::whole;
    }
    if (!ok) return outcome::failed;
  }
}

}  // namespace

bool c_vformat_append(std::string& out, const char* fmt, std::va_list args) {
  const size_t start = out.size();
  std::va_list whole;
  // Copied before the walk, which uses up args; vsnprintf has to begin again at the first
  // argument.
  va_copy(whole, args);
  const outcome o = format_pieces(out, fmt, args);
  bool ok = o == outcome::done;
  // vsnprintf fails on a result that its int cannot count.
  if (ok && out.size() - start > static_cast<size_t>(INT_MAX)) ok = false;
  // Removes the pieces written before the walk stopped, so that the whole format is not appended
  // after its own beginning.
  if (!ok) out.resize(start);
  if (o == outcome::whole) {
    // vsnprintf uses up the list it is given, so a result of 512 characters or more needs another
    // copy for its second call.
    std::va_list again;
    va_copy(again, whole);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, fmt, whole);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
      out.append(small, static_cast<size_t>(n));
    } else if (n >= 0) {
      out.resize(start + static_cast<size_t>(n) + 1);
      std::vsnprintf(out.data() + start, static_cast<size_t>(n) + 1, fmt, again);
      out.resize(start + static_cast<size_t>(n));
    }
    ok = n >= 0;
    va_end(again);
  }
  va_end(whole);
  return ok;
}

std::string c_vformat(const char* fmt, std::va_list args) {
  std::string out;
  // A failure gives an empty string, which the caller cannot tell from an empty result;
  // c_vformat_append reports the difference.
  if (!c_vformat_append(out, fmt, args)) return std::string();
  return out;
}

// Replaces the contents of out, where c_vformat_append adds to them. As out is cleared first,
// neither the format nor a string argument may point into it.
void c_format_into(std::string& out, const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  out.clear();
  if (!c_vformat_append(out, fmt, args)) out.clear();
  va_end(args);
}

std::string c_format(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::string s = c_vformat(fmt, args);
  va_end(args);
  return s;
}

}  // namespace velquar
