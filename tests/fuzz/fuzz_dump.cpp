// libFuzzer harness: the dump round trip. The fuzzed text is an input run as
// in fuzz_run; when its column wrote a dump file, the dump is read back as
// an input, as a user restarts a column from it. A dump of a run without
// input errors must read back without input errors.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"

using namespace velquar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::text_of(data, size);
  if (!fuzz::bounded(text)) return -1;
  const Database& db = fuzz::bundled_database();
  std::unique_ptr<Run> first = fuzz::bounded_run(db);
  fuzz::run_input(*first, text);
  if (!first->column.dump_stream.is_open()) return 0;
  const std::string dump = first->column.dump_stream.text();
  if (dump.empty()) return 0;
  const bool clean = first->driver.input_error_count + first->driver.parse_error_count == 0;

  std::unique_ptr<Run> second = fuzz::bounded_run(db);
  fuzz::run_input(*second, dump);
  if (clean && second->driver.input_error_count + second->driver.parse_error_count > 0) {
    std::fprintf(stderr, "The dump of a run without input errors reads back with input errors:\n");
    for (const reported_message& m : second->driver.messages) std::fprintf(stderr, "%s\n", m.text.c_str());
    std::fprintf(stderr, "The dump:\n%s\n", dump.c_str());
    std::abort();
  }
  return 0;
}
