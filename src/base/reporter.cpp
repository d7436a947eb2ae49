/*
 * Formats printf-style text for the virtual write methods, and gathers errors and warnings into
 * strings for a reporter without streams.
 */
#include "base/reporter.h"

#include "base/cformat.h"

namespace velquar {

void Reporter::output(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::string text = c_vformat(fmt, args);
  va_end(args);
  write_output(text);
}

void Reporter::log(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::string text = c_vformat(fmt, args);
  va_end(args);
  write_log(text);
}

int CollectingReporter::report_error(const std::string& message, int fatal) {
  errors += "ERROR: " + message + "\n";
  // The line is stored before the throw, so a caller that catches Fatal still finds it in errors.
  if (fatal == FATAL) throw Fatal(message);
  return OK;
}

void CollectingReporter::input_error(const std::string& message) {
  report_error(message, NONFATAL);
  ++input_error_count;
}

int CollectingReporter::report_warning(const std::string& message) {
  warnings += "WARNING: " + message + "\n";
  return OK;
}

}  // namespace velquar
