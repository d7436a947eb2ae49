// The chemistry of the cells of a transport code: each cell is a solution
// with its reactants, numbered as the cell; react() calculates every cell
// on a pool of threads, each from its own state alone, so that the results
// do not depend on the number of threads or on the order of the cells.
#include <algorithm>
#include <cmath>

#include <velquar/velquar.hpp>

#include "base/cformat.h"
#include "chem/utilities.h"
#include "library/library.h"
#include "run/batch.h"
#include "run/reaction_run.h"
#include "run/printing.h"
#include "transport/cell_pool.h"

namespace velquar {

namespace {

// Cells calculated in a row on one thread, reusing one model. The chunks
// begin at the multiples of CELLS_CHUNK of the cells' numbers counted from
// 0 (CellsOptions::first included), so that cells split between several
// Cells (over the ranks of an MPI job) react as one Cells of them all.
constexpr int CELLS_CHUNK = 16;

constexpr size_t H_COMPONENT = 0, O_COMPONENT = 1, CHARGE_COMPONENT = 2, FIRST_ELEMENT = 3;

// "C" of "C(4)" or of "C(-4)".
std::string_view element_of(std::string_view description) {
  size_t end = 0;
  while (end < description.size() && description[end] != '(' && description[end] != ' ' && description[end] != '\t')
    ++end;
  return description.substr(0, end);
}

// An element the water carries: one whose primary master species is
// aqueous, and neither hydrogen nor oxygen, whose totals are components of
// their own.
bool transported_element(const ChemDatabase& db, std::string_view name) {
  if (name.empty() || name == "H" || name == "O" || name == "E") return false;
  const element* e = db.find_element(name);
  return e != nullptr && e->primary != nullptr && e->primary->kind == SP_AQUEOUS;
}

void add_name(std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

double element_total(const solution& s, std::string_view name) {
  double total = 0;
  for (const concentration& c : s.totals)
    if (element_of(c.description) == name) total += c.moles;
  return total;
}

// The element's total made `moles`: its valence states keep their
// proportions; an element the cell lacked enters as the element; a total of
// zero or less removes it from the cell.
void set_element_total(solution& s, const std::string& name, double moles) {
  if (!(moles > 0)) {
    std::erase_if(s.totals, [&](const concentration& c) { return element_of(c.description) == name; });
    return;
  }
  const double old = element_total(s, name);
  concentration* first = nullptr;
  for (concentration& c : s.totals) {
    if (element_of(c.description) != name) continue;
    if (first == nullptr) first = &c;
    c.moles = old > 0 ? c.moles * (moles / old) : 0;
    c.input_value = c.moles;
  }
  if (first == nullptr) {
    concentration c;
    c.description = name;
    c.units = "Mol/kgw";
    c.couple_index = 0;
    s.totals.push_back(std::move(c));
    std::stable_sort(s.totals.begin(), s.totals.end(), [](const concentration& a, const concentration& b) {
      return compare_no_case(a.description, b.description) < 0;
    });
    for (concentration& t : s.totals)
      if (t.description == name) first = &t;
  }
  if (old > 0) return;
  first->moles = first->input_value = moles;
}

// The values of a selected-output row; texts are NaN.
std::vector<double> row_values(std::string_view row) {
  std::vector<double> values;
  size_t start = 0;
  while (start < row.size()) {
    size_t tab = row.find('\t', start);
    if (tab == std::string_view::npos) tab = row.size();
    std::string field(row.substr(start, tab - start));
    start = tab + 1;
    const size_t b = field.find_first_not_of(" \r\n");
    if (b == std::string::npos) {
      if (tab < row.size()) values.push_back(std::nan(""));
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(field.c_str() + b, &end);
    const bool number = end != field.c_str() + b && field.find_first_not_of(" \r\n", static_cast<size_t>(end - field.c_str())) == std::string::npos;
    values.push_back(number ? v : std::nan(""));
  }
  return values;
}

// The worker's record of a cell's entity, assigned from main's (reusing
// the record's storage): the worker's only record of that kind, apart from
// a solution's result numbered -2. Null when the cell has none.
template <class T>
T* load_record(entity_list<T>& to, const T* from) {
  if (from == nullptr) {
    if (!to.empty()) to.clear();
    return nullptr;
  }
  for (auto& record : to)
    if (record->user_number != -2) {
      *record = *from;
      return record.get();
    }
  return &to.store(*from);
}

// A cell's records: main's, or the worker's copies of them.
struct cell_records {
  solution* sol = nullptr;
  pp_assemblage* pp = nullptr;
  exchange* exchanger = nullptr;
  surface* surf = nullptr;
  gas_phase* gas = nullptr;
  s_s_assemblage* ss = nullptr;
  kinetics* kin = nullptr;
};

// main's records of cells first + 1 to first + n, found once before the cells are
// calculated: while they are, a worker touches the records of its own
// cells only (their contents are swapped, numbers included, so that a
// search of main's lists would not be safe).
std::vector<cell_records> records_of(entity_store& e, int first, int n) {
  std::vector<cell_records> table(static_cast<size_t>(n));
  auto fill = [&](auto& list, auto member) {
    for (auto& record : list)
      if (record->user_number > first && record->user_number <= first + n)
        table[static_cast<size_t>(record->user_number - first - 1)].*member = record.get();
  };
  fill(e.solutions, &cell_records::sol);
  fill(e.pp_assemblages, &cell_records::pp);
  fill(e.exchangers, &cell_records::exchanger);
  fill(e.surfaces, &cell_records::surf);
  fill(e.gas_phases, &cell_records::gas);
  fill(e.s_s_assemblages, &cell_records::ss);
  fill(e.kinetics_list, &cell_records::kin);
  return table;
}

cell_records load_cell(const Run& main, const cell_records& m, Run& w) {
  entity_store& we = w.entities;
  cell_records l;
  l.sol = load_record(we.solutions, m.sol);
  l.pp = load_record(we.pp_assemblages, m.pp);
  l.exchanger = load_record(we.exchangers, m.exchanger);
  l.surf = load_record(we.surfaces, m.surf);
  l.gas = load_record(we.gas_phases, m.gas);
  l.ss = load_record(we.s_s_assemblages, m.ss);
  l.kin = load_record(we.kinetics_list, m.kin);
  w.interval_start_time = main.interval_start_time;
  w.current_sim_time = main.current_sim_time;
  w.reaction_step_total = 1;
  w.basic.values_put = false;
  w.use = use_record{};
  w.save = save_request{};
  w.driver.calc_state = STATE_ADVECTION;
  w.driver.messages.clear();
  return l;
}

// The result of the worker's cell i given to main's records (their old
// contents go to the worker, whose storage they become).
void give_cell(const cell_records& m, Run& w, int i, const cell_records& l) {
  solution* result = w.entities.solutions.find(-2);
  std::swap(*m.sol, *result);
  m.sol->user_number = m.sol->user_number_end = i;
  result->user_number = result->user_number_end = -2;
  auto give = [](auto* to, auto* from) {
    if (to != nullptr && from != nullptr) std::swap(*to, *from);
  };
  give(m.pp, l.pp);
  give(m.exchanger, l.exchanger);
  give(m.surf, l.surf);
  give(m.gas, l.gas);
  give(m.ss, l.ss);
  give(m.kin, l.kin);
}

}  // namespace

struct Cells::State {
  std::unique_ptr<Run> main;
  int n = 0;
  CellsOptions options;
  std::vector<std::string> components;
  std::unique_ptr<cell_pool> pool;
  std::vector<std::string> selected_names;
  std::vector<double> selected;  // cell-major
  long iterations = 0;

  solution& cell(int c) const { return *main->entities.solutions.find(options.first + c + 1); }
  double get(const solution& s, size_t k) const {
    double moles = k == H_COMPONENT        ? s.total_hydrogen
                   : k == O_COMPONENT      ? s.total_oxygen
                   : k == CHARGE_COMPONENT ? s.cb
                                           : element_total(s, components[k]);
    return options.units == Units::molality ? moles / s.mass_water : moles;
  }
  size_t index(int c, size_t k) const {
    return options.layout == Layout::cell_major ? static_cast<size_t>(c) * components.size() + k
                                                : k * static_cast<size_t>(n) + static_cast<size_t>(c);
  }
  double get(int c, size_t k) const { return get(cell(c), k); }
  void set(int c, size_t k, double value) {
    solution& s = cell(c);
    const double moles = options.units == Units::molality ? value * s.mass_water : value;
    if (k == H_COMPONENT) s.total_hydrogen = moles;
    else if (k == O_COMPONENT) s.total_oxygen = moles;
    else if (k == CHARGE_COMPONENT) s.cb = moles;
    else set_element_total(s, components[k], moles);
  }
  void check_size(size_t got, size_t want, const char* what) const {
    if (got != want)
      throw Error(c_format("%s: %zu values given for %zu expected.", what, got, want));
  }
  void make_pool() { pool = std::make_unique<cell_pool>(*main, std::max(1, options.threads)); }
};

Cells::Cells(const Database& database, const std::string& input_text, int cells, const CellsOptions& options)
    : state_(std::make_unique<State>()) {
  State& st = *state_;
  if (cells < 1) throw Error(c_format("The number of cells must be at least 1, not %d.", cells));
  if (options.first < 0) throw Error(c_format("The first cell must be 0 or more, not %d.", options.first));
  if (options.threads < 1 || options.threads > 256)
    throw Error(c_format("Threads must be from 1 to 256, not %d.", options.threads));
  st.n = cells;
  st.options = options;
  st.main = library_run(database, "cells", false);
  Run& main = *st.main;
  try {
    run_in_memory(main, input_text);
  } catch (const Fatal& stop) {
    throw stop_error(library_messages(main.driver.messages), stop.message(), stop_kind(main));
  }
  std::vector<std::string> missing;
  for (int i = options.first + 1; i - options.first <= cells; ++i)
    if (main.entities.solutions.find(i) == nullptr) missing.push_back(std::to_string(i));
  if (!missing.empty()) {
    std::string list;
    for (size_t k = 0; k < missing.size() && k < 10; ++k) list += (k ? ", " : "") + missing[k];
    if (missing.size() > 10) list += ", ...";
    throw Error(c_format("ERROR: Solution %s is needed for the cells, but is not defined.", list.c_str()),
                library_messages(main.driver.messages), Error::Kind::input);
  }

  // The components: H, O, the charge, then every element the cells' waters
  // or reactants hold, in alphabetical order.
  std::vector<std::string> elements;
  const ChemDatabase& db = main.db;
  for (const auto& s : main.entities.solutions)
    for (const concentration& c : s->totals)
      if (transported_element(db, element_of(c.description))) add_name(elements, element_of(c.description));
  for (const auto& pp : main.entities.pp_assemblages)
    for (const pure_phase& p : pp->pure_phases)
      if (p.phase && p.phase->formula_elements)
        for (const elt_entry& e : *p.phase->formula_elements)
          if (e.element && transported_element(db, e.element->name)) add_name(elements, e.element->name);
  for (const auto& x : main.entities.exchangers)
    for (const exchange_component& c : x->components)
      for (const elt_entry& e : c.totals)
        if (e.element && transported_element(db, e.element->name)) add_name(elements, e.element->name);
  std::sort(elements.begin(), elements.end());
  st.components = {"H", "O", "Charge"};
  st.components.insert(st.components.end(), elements.begin(), elements.end());

  // The selected-output columns: the headings the input's run wrote.
  punch_settings& punch = main.settings.punch;
  if (punch.active && punch.file.is_open()) {
    std::vector<Table> tables;
    parse_tables(punch.file_name, punch.file.text(), tables);
    if (!tables.empty())
      for (const Column& c : tables.front().columns) st.selected_names.push_back(c.name);
    punch.file.empty_memory();
  }
  st.selected.assign(static_cast<size_t>(cells) * st.selected_names.size(), std::nan(""));
  main.driver.messages.clear();
  st.make_pool();
}

Cells::~Cells() = default;
Cells::Cells(Cells&&) noexcept = default;
Cells& Cells::operator=(Cells&&) noexcept = default;

int Cells::size() const noexcept { return state_->n; }
const std::vector<std::string>& Cells::components() const noexcept { return state_->components; }
int Cells::threads() const noexcept { return state_->options.threads; }

void Cells::set_threads(int threads) {
  if (threads < 1 || threads > 256) throw Error(c_format("Threads must be from 1 to 256, not %d.", threads));
  state_->options.threads = threads;
  state_->make_pool();
}

void Cells::get_components(std::span<double> values) const {
  const State& st = *state_;
  st.check_size(values.size(), static_cast<size_t>(st.n) * st.components.size(), "get_components");
  for (int c = 0; c < st.n; ++c)
    for (size_t k = 0; k < st.components.size(); ++k) values[st.index(c, k)] = st.get(c, k);
}

void Cells::set_components(std::span<const double> values) {
  State& st = *state_;
  st.check_size(values.size(), static_cast<size_t>(st.n) * st.components.size(), "set_components");
  // Checked before any cell changes: a bad value leaves every cell as it was.
  for (size_t i = 0; i < values.size(); ++i)
    if (!std::isfinite(values[i]))
      throw Error(c_format("set_components: value %zu (%s of cell %d) is not a number.", i,
                           st.components[st.options.layout == Layout::cell_major ? i % st.components.size()
                                                                                   : i / static_cast<size_t>(st.n)]
                               .c_str(),
                           static_cast<int>(st.options.layout == Layout::cell_major ? i / st.components.size()
                                                                                    : i % static_cast<size_t>(st.n))));
  for (int c = 0; c < st.n; ++c)
    for (size_t k = 0; k < st.components.size(); ++k) st.set(c, k, values[st.index(c, k)]);
}

std::vector<double> Cells::cell_components(int c) const {
  const State& st = *state_;
  if (c < 0 || c >= st.n) throw Error(c_format("No cell %d: the cells are 0 to %d.", c, st.n - 1));
  std::vector<double> values(st.components.size());
  for (size_t k = 0; k < values.size(); ++k) values[k] = st.get(c, k);
  return values;
}

std::vector<double> Cells::solution_components(int number) const {
  const State& st = *state_;
  const solution* s = st.main->entities.solutions.find(number);
  if (s == nullptr) throw Error(c_format("No solution %d in the cells' input.", number));
  std::vector<double> values(st.components.size());
  for (size_t k = 0; k < values.size(); ++k) values[k] = st.get(*s, k);
  return values;
}

namespace {

template <class F>
std::vector<double> per_cell(const Cells::State& st, F value) {
  std::vector<double> out(static_cast<size_t>(st.n));
  for (int c = 0; c < st.n; ++c) out[static_cast<size_t>(c)] = value(st.cell(c));
  return out;
}

}  // namespace

std::vector<double> Cells::temperatures() const {
  return per_cell(*state_, [](const solution& s) { return s.temp_c; });
}

void Cells::set_temperatures(std::span<const double> celsius) {
  State& st = *state_;
  st.check_size(celsius.size(), static_cast<size_t>(st.n), "set_temperatures");
  for (int c = 0; c < st.n; ++c)
    if (!std::isfinite(celsius[static_cast<size_t>(c)]))
      throw Error(c_format("set_temperatures: the temperature of cell %d is not a number.", c));
  for (int c = 0; c < st.n; ++c) st.cell(c).temp_c = celsius[static_cast<size_t>(c)];
}

std::vector<double> Cells::water_masses() const {
  return per_cell(*state_, [](const solution& s) { return s.mass_water; });
}

void Cells::set_water_masses(std::span<const double> kilograms) {
  State& st = *state_;
  st.check_size(kilograms.size(), static_cast<size_t>(st.n), "set_water_masses");
  for (int c = 0; c < st.n; ++c)
    if (!(kilograms[static_cast<size_t>(c)] > 0) || !std::isfinite(kilograms[static_cast<size_t>(c)]))
      throw Error(c_format("set_water_masses: the water of cell %d must be more than 0 kg.", c));
  for (int c = 0; c < st.n; ++c) {
    const double mass = kilograms[static_cast<size_t>(c)];
    solution& s = st.cell(c);
    const double f = mass / s.mass_water;
    s.total_hydrogen *= f;
    s.total_oxygen *= f;
    s.cb *= f;
    for (concentration& t : s.totals) t.moles = t.input_value = t.moles * f;
    s.mass_water = mass;
  }
}

std::vector<CellFailure> Cells::react(double dt) {
  State& st = *state_;
  Run& main = *st.main;
  if (!(dt >= 0) || !std::isfinite(dt)) throw Error(c_format("The time step must be 0 s or more, not %g.", dt));
  std::vector<char> ok(static_cast<size_t>(st.n), 0);
  std::vector<int> iterations(static_cast<size_t>(st.n), 0);
  std::vector<std::string> errors(static_cast<size_t>(st.n));
  const size_t columns = st.selected_names.size();
  const int first = st.options.first;
  const std::vector<cell_records> records = records_of(main.entities, first, st.n);
  // One cell on worker w; `fresh`: from a clean model (after a cell that
  // failed), else from the model the worker kept. Each cell's records
  // in main are read before and written after by the worker of its chunk
  // alone; main's lists themselves are not changed.
  auto react_cell = [&](Run& w, int item, bool fresh) {
    const int i = first + item + 1;
    const size_t k = static_cast<size_t>(item);
    try {
      const cell_records l = load_cell(main, records[k], w);
      const long iterations_before = w.solver.iterations_total;
      if (fresh) w.solver.model.forget_last_calculation();
      else keep_cell_model(w.solver.model, STATE_ADVECTION);
      w.cell_number = i;
      run_interval(w, i, dt, MIX_TRUE, 1.0);
      w.current_sim_time = w.interval_start_time + dt;
      if (columns > 0) {
        w.settings.punch.file.empty_memory();
        write_punch_row(w);
        std::vector<double> row = row_values(w.settings.punch.file.text());
        for (size_t c = 0; c < columns; ++c) st.selected[k * columns + c] = c < row.size() ? row[c] : std::nan("");
      }
      save_results(w);
      if (w.entities.solutions.find(-2) == nullptr) {
        errors[k] = "The cell's calculation gave no solution.";
        return false;
      }
      iterations[k] = static_cast<int>(w.solver.iterations_total - iterations_before);
      give_cell(records[k], w, i, l);
      ok[k] = 1;
    } catch (const Fatal& stop) {
      // The errors the cell reported before it stopped, then the stop.
      std::string& text = errors[k];
      for (const reported_message& m : w.driver.messages)
        if (m.error && m.text != stop.message()) text += m.text + (m.text.ends_with('\n') ? "" : "\n");
      text += stop.message();
    } catch (const std::exception& e) {
      errors[k] = e.what();
    }
    return ok[k] != 0;
  };
  // The cells of a chunk are calculated in order on one thread, each from
  // the model the worker kept (a kept model gives a cell the numbers a model
  // built anew gives it, whichever thread calculates it). Chunk k holds the
  // cells numbered (from 0) in [(lead + k) * CELLS_CHUNK, ...), cut to this
  // Cells' own.
  const int lead = first / CELLS_CHUNK;
  const int chunks = (first + st.n + CELLS_CHUNK - 1) / CELLS_CHUNK - lead;
  std::function<void(Run&, int)> work = [&](Run& w, int chunk) {
    // What the worker wrote for the last chunk is of no use.
    w.driver.output_stream.empty_memory();
    w.driver.screen_stream.empty_memory();
    w.driver.log_stream.empty_memory();
    w.kinetics_count = kinetics_counts{};
    w.column.initial_time = main.column.initial_time;
    bool fresh = false;
    const int begin = std::max(0, (lead + chunk) * CELLS_CHUNK - first);
    const int end = std::min(st.n, (lead + chunk + 1) * CELLS_CHUNK - first);
    for (int item = begin; item < end; ++item)
      fresh = !react_cell(w, item, fresh);
  };
  st.pool->run(chunks, work);

  std::vector<CellFailure> failures;
  st.iterations = 0;
  for (int c = 0; c < st.n; ++c) {
    const size_t k = static_cast<size_t>(c);
    if (ok[k]) {
      st.iterations += iterations[k];
    } else {
      failures.push_back({c, errors[k]});
      for (size_t col = 0; col < columns; ++col) st.selected[k * columns + col] = std::nan("");
    }
  }
  main.interval_start_time += dt;
  main.current_sim_time = main.interval_start_time;
  return failures;
}

std::vector<double> Cells::ph() const {
  return per_cell(*state_, [](const solution& s) { return s.ph; });
}

std::vector<double> Cells::pe() const {
  return per_cell(*state_, [](const solution& s) { return s.pe_value; });
}

const std::vector<std::string>& Cells::selected_columns() const noexcept { return state_->selected_names; }

std::vector<double> Cells::selected(const std::string& column) const {
  const State& st = *state_;
  auto it = std::find(st.selected_names.begin(), st.selected_names.end(), column);
  if (it == st.selected_names.end())
    throw Error(c_format("No selected-output column %s in the cells' input.", column.c_str()));
  const size_t k = static_cast<size_t>(it - st.selected_names.begin());
  std::vector<double> out(static_cast<size_t>(st.n));
  for (int c = 0; c < st.n; ++c)
    out[static_cast<size_t>(c)] = st.selected[static_cast<size_t>(c) * st.selected_names.size() + k];
  return out;
}

std::vector<double> Cells::saturation_indices(const std::string& phase) const {
  const State& st = *state_;
  const std::string column = "si_" + phase;
  for (const std::string& name : st.selected_names)
    if (name == column) return selected(name);
  // A heading cut short: the phase's place in the -saturation_indices list
  // tells which of the columns of saturation indices is its own.
  const std::vector<punch_item>& listed = st.main->settings.punch.si;
  for (size_t j = 0; j < listed.size(); ++j) {
    if (listed[j].name != phase) continue;
    size_t seen = 0;
    for (const std::string& name : st.selected_names)
      if (name.rfind("si_", 0) == 0 && seen++ == j) return selected(name);
  }
  throw Error(c_format("No saturation index of %s: name it in the -saturation_indices of the cells' SELECTED_OUTPUT.",
                       phase.c_str()));
}

long Cells::iterations() const noexcept { return state_->iterations; }

}  // namespace velquar
