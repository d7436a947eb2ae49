// The C interface of the library: opaque handles that hold the C++ objects,
// a code for every outcome and, per thread, the message of the last failure.
// No exception crosses into the caller: each function runs its body inside
// guarded(), which turns every exception into a code and a message.
#include <velquar/velquar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <velquar/velquar.hpp>

#include "base/cformat.h"
#include "library/library.h"

struct vq_database {
  velquar::Database database;
};

struct vq_results {
  velquar::Results results;
  std::vector<std::string> messages;  // results.messages as the command shows them
};

struct vq_cells {
  velquar::Cells cells;
  std::vector<velquar::CellFailure> failures;  // of the last vq_cells_react
};

namespace {

using velquar::c_format;

// As the command reports a failed allocation.
constexpr const char* OUT_OF_MEMORY = "ERROR: NULL pointer returned from malloc or realloc.";

thread_local std::string last_error_text;
// What vq_last_error shows: last_error_text, or OUT_OF_MEMORY when even the
// message could not be kept.
thread_local const char* last_error_shown = "";

int fail(int code, const char* message) noexcept {
  try {
    last_error_text = message;
    last_error_shown = last_error_text.c_str();
  } catch (...) {
    last_error_shown = OUT_OF_MEMORY;
  }
  return code;
}

// A fault that the C layer finds itself: a null pointer, an array of the
// wrong length, an index out of range.
struct c_failure {
  int code;
  std::string message;
};

template <class F>
int guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const c_failure& f) {
    return fail(f.code, f.message.c_str());
  } catch (const velquar::Error& e) {
    return fail(VQ_ERROR, e.what());
  } catch (const std::bad_alloc&) {
    return fail(VQ_ERROR, OUT_OF_MEMORY);
  } catch (const std::exception& e) {
    return fail(VQ_ERROR, e.what());
  } catch (...) {
    return fail(VQ_ERROR, "ERROR: an unknown failure inside the library.");
  }
}

// For the functions that give a value rather than a code: `fallback` when
// the body fails.
template <class T, class F>
T guarded_value(T fallback, F&& body) noexcept {
  T value = fallback;
  guarded([&] {
    value = body();
    return VQ_OK;
  });
  return value;
}

void need(const void* pointer, const char* function, const char* what) {
  if (pointer == nullptr) throw c_failure{VQ_ERROR_ARGUMENT, c_format("%s: %s is NULL.", function, what)};
}

// An array of n values where `expected` are needed ("5 cells x 3
// components", "one per cell"); a null array only when none are.
void need_array(const void* values, size_t n, size_t expected, const char* function, const std::string& of) {
  if (n != expected)
    throw c_failure{VQ_ERROR_SIZE,
                    c_format("%s: n is %zu, but %zu values are needed (%s).", function, n, expected, of.c_str())};
  if (expected > 0) need(values, function, "values");
}

void need_index(size_t i, size_t count, const char* function, const char* what) {
  if (i >= count)
    throw c_failure{VQ_ERROR_ARGUMENT, c_format("%s: no %s %zu; there are %zu.", function, what, i, count)};
}

// The C++ interface's Error for an unknown name or number is an argument
// fault in C.
template <class F>
auto unknown_is_argument(F&& body) {
  try {
    return body();
  } catch (const velquar::Error& e) {
    throw c_failure{VQ_ERROR_ARGUMENT, e.what()};
  }
}

void copy_out(const std::vector<double>& from, double* values) { std::copy(from.begin(), from.end(), values); }

// The results handed out; VQ_ERROR, with the errors as velquar::Error words
// them, when the run stopped.
int give_results(velquar::Results results, vq_results** out) {
  auto r = std::make_unique<vq_results>();
  r->results = std::move(results);
  r->messages.reserve(r->results.messages.size());
  for (const velquar::Message& m : r->results.messages) r->messages.push_back(m.to_string());
  std::string stop;
  if (r->results.stopped) stop = velquar::stop_error(r->results.messages, r->results.stop_reason, r->results.stop_kind).what();
  *out = r.release();
  return (*out)->results.stopped ? fail(VQ_ERROR, stop.c_str()) : VQ_OK;
}

const velquar::Table& table_of(const vq_results* r, size_t table, const char* function) {
  need(r, function, "the results handle");
  need_index(table, r->results.tables.size(), function, "table");
  return r->results.tables[table];
}

const velquar::Column& column_of(const vq_results* r, size_t table, size_t column, const char* function) {
  const velquar::Table& t = table_of(r, table, function);
  need_index(column, t.columns.size(), function, "column");
  return t.columns[column];
}

std::string cells_times_components(const velquar::Cells& cells) {
  return c_format("%d cells x %zu components", cells.size(), cells.components().size());
}

// Gives the per-cell values of `get` (one per cell) into values[n].
template <class F>
int per_cell_out(const vq_cells* c, double* values, size_t n, const char* function, F get) {
  return guarded([&] {
    need(c, function, "the cells handle");
    need_array(values, n, static_cast<size_t>(c->cells.size()), function, "one per cell");
    copy_out(get(c->cells), values);
    return VQ_OK;
  });
}

// Sets the per-cell values values[n] with `set`.
template <class F>
int per_cell_in(vq_cells* c, const double* values, size_t n, const char* function, F set) {
  return guarded([&] {
    need(c, function, "the cells handle");
    need_array(values, n, static_cast<size_t>(c->cells.size()), function, "one per cell");
    set(c->cells, std::span<const double>(values, n));
    return VQ_OK;
  });
}

}  // namespace

extern "C" {

const char* vq_version(void) { return velquar::version(); }

const char* vq_last_error(void) { return last_error_shown; }

int vq_database_load(const char* path, vq_database** out) {
  const char* const self = __func__;
  return guarded([&] {
    need(out, self, "out");
    *out = nullptr;
    auto db = std::make_unique<vq_database>(
        vq_database{path == nullptr ? velquar::Database() : velquar::Database::from_file(path)});
    *out = db.release();
    return VQ_OK;
  });
}

int vq_database_from_text(const char* text, const char* name, vq_database** out) {
  const char* const self = __func__;
  return guarded([&] {
    need(out, self, "out");
    *out = nullptr;
    need(text, self, "text");
    auto db = std::make_unique<vq_database>(
        vq_database{velquar::Database::from_text(text, name == nullptr ? "database" : name)});
    *out = db.release();
    return VQ_OK;
  });
}

void vq_database_free(vq_database* db) { delete db; }

int vq_run(const vq_database* db, const char* input_text, vq_results** out) {
  const char* const self = __func__;
  return guarded([&] {
    need(out, self, "out");
    *out = nullptr;
    need(db, self, "the database handle");
    need(input_text, self, "input_text");
    velquar::Options options;
    options.raise = false;
    return give_results(velquar::run(input_text, db->database, options), out);
  });
}

int vq_run_file(const vq_database* db, const char* path, vq_results** out) {
  const char* const self = __func__;
  return guarded([&] {
    need(out, self, "out");
    *out = nullptr;
    need(db, self, "the database handle");
    need(path, self, "path");
    velquar::Options options;
    options.raise = false;
    velquar::Results results;
    try {
      results = velquar::run_file(path, db->database, options);
    } catch (const velquar::Error& e) {
      // An input that cannot be read is a run that stopped before its first
      // line.
      results = velquar::Results();
      results.stopped = true;
      results.stop_reason = e.what();
      velquar::Message m;
      m.text = e.what();
      results.messages.push_back(std::move(m));
    }
    return give_results(std::move(results), out);
  });
}

void vq_results_free(vq_results* r) { delete r; }

const char* vq_results_output(const vq_results* r) {
  const char* const self = __func__;
  return guarded_value<const char*>(nullptr, [&] {
    need(r, self, "the results handle");
    return r->results.output.c_str();
  });
}

int vq_results_stopped(const vq_results* r) {
  const char* const self = __func__;
  return guarded_value(0, [&] {
    need(r, self, "the results handle");
    return r->results.stopped ? 1 : 0;
  });
}

size_t vq_results_message_count(const vq_results* r) {
  const char* const self = __func__;
  return guarded_value<size_t>(0, [&] {
    need(r, self, "the results handle");
    return r->messages.size();
  });
}

const char* vq_results_message(const vq_results* r, size_t i) {
  const char* const self = __func__;
  return guarded_value<const char*>(nullptr, [&] {
    need(r, self, "the results handle");
    need_index(i, r->messages.size(), self, "message");
    return r->messages[i].c_str();
  });
}

size_t vq_results_table_count(const vq_results* r) {
  const char* const self = __func__;
  return guarded_value<size_t>(0, [&] {
    need(r, self, "the results handle");
    return r->results.tables.size();
  });
}

const char* vq_results_table_name(const vq_results* r, size_t table) {
  const char* const self = __func__;
  return guarded_value<const char*>(nullptr, [&] { return table_of(r, table, self).file_name.c_str(); });
}

size_t vq_results_rows(const vq_results* r, size_t table) {
  const char* const self = __func__;
  return guarded_value<size_t>(0, [&] { return table_of(r, table, self).rows(); });
}

size_t vq_results_columns(const vq_results* r, size_t table) {
  const char* const self = __func__;
  return guarded_value<size_t>(0, [&] { return table_of(r, table, self).columns.size(); });
}

const char* vq_results_column_name(const vq_results* r, size_t table, size_t column) {
  const char* const self = __func__;
  return guarded_value<const char*>(nullptr, [&] { return column_of(r, table, column, self).name.c_str(); });
}

int vq_results_column(const vq_results* r, size_t table, size_t column, double* values, size_t n) {
  const char* const self = __func__;
  return guarded([&] {
    const velquar::Column& col = column_of(r, table, column, self);
    need_array(values, n, col.size(), self, "one per row");
    if (col.is_number()) copy_out(col.numbers, values);
    else std::fill(values, values + n, std::numeric_limits<double>::quiet_NaN());
    return VQ_OK;
  });
}

int vq_cells_new(const vq_database* db, const char* input_text, int n, int threads, int layout, int units,
                 vq_cells** out) {
  const char* const self = __func__;
  return guarded([&] {
    need(out, self, "out");
    *out = nullptr;
    need(db, self, "the database handle");
    need(input_text, self, "input_text");
    if (layout != VQ_CELL_MAJOR && layout != VQ_COMPONENT_MAJOR)
      throw c_failure{VQ_ERROR_ARGUMENT,
                      c_format("%s: layout %d is neither VQ_CELL_MAJOR nor VQ_COMPONENT_MAJOR.", self, layout)};
    if (units != VQ_MOLES && units != VQ_MOLALITY)
      throw c_failure{VQ_ERROR_ARGUMENT, c_format("%s: units %d are neither VQ_MOLES nor VQ_MOLALITY.", self, units)};
    velquar::CellsOptions options;
    options.layout = layout == VQ_CELL_MAJOR ? velquar::Layout::cell_major : velquar::Layout::component_major;
    options.units = units == VQ_MOLES ? velquar::Units::moles : velquar::Units::molality;
    auto c = std::make_unique<vq_cells>(vq_cells{velquar::Cells(db->database, input_text, n, options), {}});
    // set_threads checks the count, which the constructor takes as given.
    if (threads != 1) c->cells.set_threads(threads);
    *out = c.release();
    return VQ_OK;
  });
}

void vq_cells_free(vq_cells* c) { delete c; }

int vq_cells_size(const vq_cells* c) {
  const char* const self = __func__;
  return guarded_value(0, [&] {
    need(c, self, "the cells handle");
    return c->cells.size();
  });
}

size_t vq_cells_component_count(const vq_cells* c) {
  const char* const self = __func__;
  return guarded_value<size_t>(0, [&] {
    need(c, self, "the cells handle");
    return c->cells.components().size();
  });
}

const char* vq_cells_component_name(const vq_cells* c, size_t k) {
  const char* const self = __func__;
  return guarded_value<const char*>(nullptr, [&] {
    need(c, self, "the cells handle");
    need_index(k, c->cells.components().size(), self, "component");
    return c->cells.components()[k].c_str();
  });
}

int vq_cells_set_threads(vq_cells* c, int threads) {
  const char* const self = __func__;
  return guarded([&] {
    need(c, self, "the cells handle");
    c->cells.set_threads(threads);
    return VQ_OK;
  });
}

int vq_cells_get_components(const vq_cells* c, double* values, size_t n) {
  const char* const self = __func__;
  return guarded([&] {
    need(c, self, "the cells handle");
    const size_t expected = static_cast<size_t>(c->cells.size()) * c->cells.components().size();
    need_array(values, n, expected, self, cells_times_components(c->cells));
    c->cells.get_components(std::span<double>(values, n));
    return VQ_OK;
  });
}

int vq_cells_set_components(vq_cells* c, const double* values, size_t n) {
  const char* const self = __func__;
  return guarded([&] {
    need(c, self, "the cells handle");
    const size_t expected = static_cast<size_t>(c->cells.size()) * c->cells.components().size();
    need_array(values, n, expected, self, cells_times_components(c->cells));
    c->cells.set_components(std::span<const double>(values, n));
    return VQ_OK;
  });
}

int vq_cells_get_solution_components(const vq_cells* c, int number, double* values, size_t n) {
  const char* const self = __func__;
  return guarded([&] {
    need(c, self, "the cells handle");
    need_array(values, n, c->cells.components().size(), self, "one per component");
    copy_out(unknown_is_argument([&] { return c->cells.solution_components(number); }), values);
    return VQ_OK;
  });
}

int vq_cells_get_temperatures(const vq_cells* c, double* celsius, size_t n) {
  return per_cell_out(c, celsius, n, __func__, [](const velquar::Cells& cells) { return cells.temperatures(); });
}

int vq_cells_set_temperatures(vq_cells* c, const double* celsius, size_t n) {
  return per_cell_in(c, celsius, n, __func__,
                     [](velquar::Cells& cells, std::span<const double> v) { cells.set_temperatures(v); });
}

int vq_cells_get_water_masses(const vq_cells* c, double* kilograms, size_t n) {
  return per_cell_out(c, kilograms, n, __func__, [](const velquar::Cells& cells) { return cells.water_masses(); });
}

int vq_cells_set_water_masses(vq_cells* c, const double* kilograms, size_t n) {
  return per_cell_in(c, kilograms, n, __func__,
                     [](velquar::Cells& cells, std::span<const double> v) { cells.set_water_masses(v); });
}

int vq_cells_react(vq_cells* c, double dt) {
  const char* const self = __func__;
  return guarded([&]() -> int {
    need(c, self, "the cells handle");
    c->failures.clear();  // also when react raises
    c->failures = c->cells.react(dt);
    if (c->failures.empty()) return VQ_OK;
    const velquar::CellFailure& first = c->failures.front();
    const std::string message =
        c_format("%s: %zu of %d cells failed to react and keep their state; cell %d: %s", self,
                 c->failures.size(), c->cells.size(), first.cell, first.message.c_str());
    return fail(VQ_ERROR_CELLS, message.c_str());
  });
}

size_t vq_cells_failure_count(const vq_cells* c) {
  const char* const self = __func__;
  return guarded_value<size_t>(0, [&] {
    need(c, self, "the cells handle");
    return c->failures.size();
  });
}

int vq_cells_failure(const vq_cells* c, size_t i, int* cell, const char** message) {
  const char* const self = __func__;
  return guarded([&] {
    need(c, self, "the cells handle");
    need(cell, self, "cell");
    need(message, self, "message");
    need_index(i, c->failures.size(), self, "failure");
    *cell = c->failures[i].cell;
    *message = c->failures[i].message.c_str();
    return VQ_OK;
  });
}

int vq_cells_get_ph(const vq_cells* c, double* values, size_t n) {
  return per_cell_out(c, values, n, __func__, [](const velquar::Cells& cells) { return cells.ph(); });
}

int vq_cells_get_pe(const vq_cells* c, double* values, size_t n) {
  return per_cell_out(c, values, n, __func__, [](const velquar::Cells& cells) { return cells.pe(); });
}

int vq_cells_get_saturation_indices(const vq_cells* c, const char* phase, double* values, size_t n) {
  const char* const self = __func__;
  return guarded([&] {
    need(phase, self, "phase");
    return per_cell_out(c, values, n, self, [&](const velquar::Cells& cells) {
      return unknown_is_argument([&] { return cells.saturation_indices(phase); });
    });
  });
}

size_t vq_cells_selected_count(const vq_cells* c) {
  const char* const self = __func__;
  return guarded_value<size_t>(0, [&] {
    need(c, self, "the cells handle");
    return c->cells.selected_columns().size();
  });
}

const char* vq_cells_selected_name(const vq_cells* c, size_t column) {
  const char* const self = __func__;
  return guarded_value<const char*>(nullptr, [&] {
    need(c, self, "the cells handle");
    need_index(column, c->cells.selected_columns().size(), self, "selected-output column");
    return c->cells.selected_columns()[column].c_str();
  });
}

int vq_cells_get_selected(const vq_cells* c, const char* column, double* values, size_t n) {
  const char* const self = __func__;
  return guarded([&] {
    need(column, self, "column");
    return per_cell_out(c, values, n, self, [&](const velquar::Cells& cells) {
      return unknown_is_argument([&] { return cells.selected(column); });
    });
  });
}

long vq_cells_iterations(const vq_cells* c) {
  const char* const self = __func__;
  return guarded_value(0L, [&] {
    need(c, self, "the cells handle");
    return c->cells.iterations();
  });
}

}  // extern "C"
