// libFuzzer harness: a whole run in process. The fuzzed text is an input
// file run over the bundled database, writing no file; it must run to its
// end or stop with its messages. Inputs that ask for much work (a number
// above fuzz::largest_number, a long text) are left out, and BASIC
// programs stop at fuzz::statement_limit, so that none can hang.
#include "fuzz_support.h"

using namespace velquar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::text_of(data, size);
  if (!fuzz::bounded(text)) return -1;
  std::unique_ptr<Run> run = fuzz::bounded_run(fuzz::bundled_database());
  fuzz::run_input(*run, text);
  return 0;
}
