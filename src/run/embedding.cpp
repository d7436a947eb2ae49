// Running the stored programs of a run, the host's I/O and messages, and
// the saved-values table.

#include "run/embedding.h"

#include <algorithm>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "output/clean_table.h"
#include "run/run.h"

namespace velquar {

// ---------------------------------------------------------------- saved values

bool saved_values::key_less(std::span<const int> a, std::span<const int> b) {
  // The length is compared first, so key (9) sorts before (1, 2). put and find both search by this
  // order, and entries_ has to be sorted by it; a change here must stay a strict ordering.
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void saved_values::put(double value, std::span<const int> key) {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const entry& e, std::span<const int> k) { return key_less(e.key, k); });
  // lower_bound gives the first entry that is not less than the key. When the key is not less than
  // that entry either, the two are equal and the value is replaced in place.
  if (at != entries_.end() && !key_less(key, at->key)) {
    at->value = value;
    return;
  }
  // Inserting at the position found keeps the table sorted for the next binary search. It can move
  // the entries, so a pointer obtained from find is good only until a new key is put.
  entries_.insert(at, entry{std::vector<int>(key.begin(), key.end()), value});
}

const double* saved_values::find(std::span<const int> key) const {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const entry& e, std::span<const int> k) { return key_less(e.key, k); });
  if (at == entries_.end() || key_less(key, at->key)) return nullptr;
  return &at->value;
}

// ---------------------------------------------------------------- host I/O

void run_host::write_output(std::string_view text) { run_.driver.output_stream.write(text); }

bool run_host::punch_open() { return run_.settings.punch.file.is_open(); }

void run_host::write_punch(std::string_view text) { run_.settings.punch.file.write(text); }

void run_host::punch_value(bool is_string, double number, std::string_view text) {
  clean_output& clean = run_.settings.punch.clean;
  if (clean_user_punch_value(clean, is_string, number, text) || clean.user_punch_warned) return;
  clean.user_punch_warned = true;
  run_.driver.report_warning(
      "USER_PUNCH wrote more values than its -headings name; the clean table leaves the others out.");
}

bool run_host::high_precision() { return run_.settings.punch.high_precision; }

int run_host::report_error(const std::string& message, int fatal) {
  return run_.driver.report_error(message, fatal);
}

int run_host::report_warning(const std::string& message) { return run_.driver.report_warning(message); }

void run_host::save_rate_moles(double moles) { run_.basic.rate.rate_moles = moles; }

void run_host::put_value(double value, std::span<const int> key) {
  run_.basic.saved.put(value, key);
  run_.basic.values_put = true;
}

// ---------------------------------------------------------------- running programs

const basic::basic_keywords& run_keywords(Run& run, basic::basic_host& host) {
  embedded_basic& b = run.basic;
  if (!b.keywords_loaded) {
    basic::load_basic_keywords(b.keywords, host);
    b.keywords_loaded = true;
  }
  return b.keywords;
}

namespace {

// Compiles the text when it is newly defined, then runs it; a BASIC error
// in either is the fatal `message`.
void compile_and_run(Run& run, const std::string& commands, bool& newly_defined, basic::basic_program& program,
                     const std::string& message) {
  run_host host(run);
  const basic::basic_keywords& keywords = run_keywords(run, host);
  if (newly_defined) {
    if (basic::compile_basic_program(commands, program, keywords, host) != 0)
      run.driver.report_error(message, FATAL);
    // The flag belongs to the rate or stored program itself. Clearing it here lets later runs
    // reuse the compiled program until the text is defined again.
    newly_defined = false;
  }
  if (basic::run_basic_program("run", program, keywords, host) != 0) run.driver.report_error(message, FATAL);
}

}  // namespace

double run_rate_program(Run& run, rate& r) {
  rate_inputs& in = run.basic.rate;
  // The preset shows afterwards whether SAVE was executed. The inputs in the same structure are
  // left as the caller set them.
  in.rate_moles = RATE_MOLES_NOT_SAVED;
  // The first use of a rate creates an empty program under its lower-cased name. A rate redefined
  // under that name compiles into the same entry.
  basic::basic_program& program = run.basic.rate_programs[lowered(r.name)];
  compile_and_run(run, r.commands, r.newly_defined, program, c_format("Fatal Basic error in rate %s.", r.name.c_str()));
  if (in.rate_moles == RATE_MOLES_NOT_SAVED)
    run.driver.report_error(c_format("Moles of reaction not SAVE'd for %s.", r.name.c_str()), FATAL);
  return in.rate_moles;
}

void run_user_print(Run& run) {
  stored_program& p = run.basic.user_print;
  const print_flags& flags = run.settings.print;
  // A print that is switched off leaves newly_defined as it is, so the text is compiled when the
  // block is first really printed.
  if (!flags.all || !flags.user_print || p.commands.empty()) return;
  run.driver.write_centered_title("User print");
  compile_and_run(run, p.commands, p.newly_defined, p.program, "Fatal Basic error in USER_PRINT.");
  run.driver.output_stream.write("\n");
}

void run_user_punch(Run& run) {
  stored_program& p = run.basic.user_punch;
  const punch_settings& punch = run.settings.punch;
  if (!punch.active || !punch.user_punch || p.commands.empty()) return;
  compile_and_run(run, p.commands, p.newly_defined, p.program, "Fatal Basic error in USER_PUNCH.");
}

void free_stored_program(stored_program& p) {
  // The empty text is what makes run_user_print and run_user_punch return early. The name and the
  // newly_defined flag stay as they were.
  p.commands.clear();
  p.program = basic::basic_program{};
}

long long run_host::statement_limit() { return run_.basic.statement_limit; }

}  // namespace velquar
