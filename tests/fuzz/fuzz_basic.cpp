// libFuzzer harness: the embedded BASIC. The fuzzed text is compiled as a
// stored program and run, with a statement limit so that a loop ends; it
// must end with a result code, whatever it holds.
#include "basic/interpreter.h"
#include "base/status.h"
#include "fuzz_support.h"

using namespace velquar;

namespace {

// A host that keeps nothing and refuses the chemistry.
struct quiet_host : basic::basic_host {
  long long statement_limit() override { return fuzz::statement_limit; }
  void write_output(std::string_view) override {}
  bool punch_open() override { return true; }
  void write_punch(std::string_view) override {}
  bool high_precision() override { return false; }
  void write_standard_output(std::string_view) override {}
  int report_error(const std::string&, int fatal) override {
    if (fatal == FATAL) throw Fatal();
    return OK;
  }
  int report_warning(const std::string&) override { return OK; }
  void save_rate_moles(double) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return -1;
  const std::string text = fuzz::text_of(data, size);
  quiet_host host;
  basic::basic_keywords keywords;
  basic::load_basic_keywords(keywords, host);
  basic::basic_program program;
  try {
    if (basic::compile_basic_program(text, program, keywords, host) == 0)
      basic::run_basic_program("run", program, keywords, host);
    // A stored program is run again and again (a rate at every step).
    basic::run_basic_program("run", program, keywords, host);
  } catch (const Fatal&) {
  }
  return 0;
}
