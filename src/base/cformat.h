// C printf formatting into std::string, so that output formats such as
// "%9g\t" are reproduced byte for byte.
//
// The common conversions (d i u c s e E f F g G % n with the flags - + space 0,
// widths and precisions) are formatted here with std::to_chars, which rounds
// exactly as printf does in the "C" locale; every other case (non-finite
// values, '#', an integer precision, o x X p a A, long double, wide
// characters, a null string, ...) is handed, one conversion at a time, to
// snprintf. The result is byte-identical to vsnprintf for every format.
#pragma once

#include <cstdarg>
#include <string>

namespace velquar {

std::string c_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string c_vformat(const char* fmt, std::va_list args) __attribute__((format(printf, 1, 0)));
// The formatted text made out's contents, in out's storage (a text that is
// set again and again, such as a record's description every step,
// allocates once).
void c_format_into(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Appends the formatted text to out. False (out left as it was) where
// vsnprintf would fail (a width or precision beyond INT_MAX, an encoding
// error of a wide string).
bool c_vformat_append(std::string& out, const char* fmt, std::va_list args)
    __attribute__((format(printf, 2, 0)));

}  // namespace velquar
