// C printf formatting into std::string, so that output formats such as
// "%9g\t" are reproduced byte for byte.
#pragma once

#include <cstdarg>
#include <string>

namespace velquar {

std::string c_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string c_vformat(const char* fmt, std::va_list args);

}  // namespace velquar
