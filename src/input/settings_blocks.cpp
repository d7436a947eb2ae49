#include "input/settings_blocks.h"

#include <array>
#include <string_view>
#include <vector>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "base/driver.h"
#include "base/settings.h"
#include "input/block_words.h"
#include "input/line_reader.h"
#include "input/reading_context.h"
#include "output/clean_table.h"

namespace velquar {

namespace {

// The selected output written into memory so far is kept under its file's
// name before another file is begun.
void finish_in_memory(punch_settings& punch) {
  if (punch.file.is_open() && !punch.file_name.empty())
    punch.finished_in_memory.push_back({punch.file_name, punch.file.text()});
  punch.file.close();
}

// Opens the selected-output file `name`: emptied the first time in a run,
// continued after that (the rows of every block that names it are kept).
// False when it cannot be opened.
bool open_selected_output(punch_settings& punch, const std::string& name) {
  const std::string plain = plain_file_name(name);
  bool opened_before = false;
  for (const std::string& f : punch.files_opened) opened_before = opened_before || f == plain;
  punch.file.close();
  punch.file = Stream::open(name, opened_before ? "a" : "w");
  if (!punch.file.is_open()) return false;
  if (!opened_before) punch.files_opened.push_back(plain);
  return true;
}

// A clean table file may not be a selected-output file of the run.
bool clean_table_file(const punch_settings& punch, const std::string& name) {
  const std::string plain = plain_file_name(name);
  for (const clean_table& t : punch.clean.tables)
    if (plain_file_name(t.file_name) == plain) return true;
  return false;
}

// substr throws when the position lies beyond the end, so the position is capped and the rest is
// then empty. The result is a view into line_work and holds until the next line is read.
std::string_view rest_of(const LineReader& reader, size_t next) {
  return std::string_view(reader.line_work).substr(std::min(next, reader.line_work.size()));
}

}  // namespace

int read_print(reading_context& ctx) {
  const auto& options = PRINT_OPTIONS;
  print_flags& p = ctx.settings.print;
  for (;;) {
    size_t next = 0;
    int opt = ctx.reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) return OK;
    if (opt < 0) {
      line_error(ctx.reader, ctx.driver, "Unknown input in PRINT keyword.");
      continue;
    }
    bool value = read_switch(rest_of(ctx.reader, next), true);
    switch (opt) {
      case 0:  // reset: everything but selected output, status, dump, user_graph, echo
        p.gas_phase = p.pure_phase = p.surface = p.exchange = p.totals = p.eh = p.species =
            p.saturation_indices = p.reaction = p.mix = p.use = p.inverse = p.kinetics =
                p.user_print = p.solid_solutions = p.headings = value;
        break;
      case 1: p.gas_phase = value; break;
      case 2: case 14: case 15: case 16: case 17: p.pure_phase = value; break;
      case 3: p.surface = value; break;
      case 4: p.exchange = value; break;
      case 5: p.totals = value; break;
      case 6: p.eh = value; break;
      case 7: p.species = value; break;
      case 8: case 9: p.saturation_indices = value; break;
      case 10: p.reaction = value; break;
      case 11: p.mix = value; break;
      case 12: case 18: p.use = value; break;
      case 13: p.selected_output = value; break;
      case 19: p.status = value; break;
      case 20: case 27: p.inverse = value; break;
      case 21: p.kinetics = value; break;
      case 22: p.dump = value; break;
      case 23: case 24: p.user_print = value; break;
      case 25: case 26: p.solid_solutions = value; break;
      case 28: case 29: p.headings = value; break;
      case 30: p.user_graph = value; break;
      case 31: p.echo_input = value; break;
    }
  }
}

int read_knobs(reading_context& ctx) {
  const auto& options = KNOBS_OPTIONS;
  knobs& k = ctx.settings.knob;
  for (;;) {
    size_t next = 0;
    int opt = ctx.reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) return OK;
    if (opt < 0) {
      line_error(ctx.reader, ctx.driver, "Unknown input in KNOBS keyword.");
      continue;
    }
    std::string_view rest = rest_of(ctx.reader, next);
    // A missing or unreadable number leaves the value as it is.
    auto number = [&](double& field) {
      double v;
      if (scan_double(rest, v)) field = v;
    };
    switch (opt) {
      case 0: {
        long v;
        if (scan_int(rest, v)) k.iterations = static_cast<int>(v);
        break;
      }
      case 1: number(k.tolerance); break;
      case 2: number(k.step_size); break;
      case 3: number(k.pe_step_size); break;
      case 4: number(k.scale_pure_phases); break;
      case 5: k.diagonal_scale = read_switch(rest, true); break;
      case 6: k.debug_model = read_switch(rest, true); break;
      case 7: k.debug_prep = read_switch(rest, true); break;
      case 8: k.debug_set = read_switch(rest, true); break;
      case 9: k.debug_inverse = read_switch(rest, true); break;
      case 10: case 11: k.logfile = read_switch(rest, true); break;
      case 12: k.debug_diffuse_layer = read_switch(rest, true); break;
      case 13: k.delay_mass_water = read_switch(rest, true); break;
      case 14: number(k.convergence_tolerance); break;
    }
  }
}

int read_selected_output(reading_context& ctx) {
  const auto& options = SELECTED_OUTPUT_OPTIONS;
  LineReader& reader = ctx.reader;
  punch_settings& punch = ctx.settings.punch;
  Driver& driver = ctx.driver;
  punch.active = true;
  punch.new_headings = true;
  punch.high_precision = false;
  for (auto* list : {&punch.totals, &punch.molalities, &punch.activities, &punch.pure_phases,
                     &punch.si, &punch.gases, &punch.kinetics, &punch.s_s})
    list->clear();

  auto add_words = [&](std::vector<punch_item>& list, std::string_view text, int rule) {
    std::string word;
    size_t cursor = 0;
    while (take_token(word, text, cursor) != TOKEN_EMPTY) {
      if (rule == 1 && !is_upper(word[0])) {
        driver.report_warning("Expected element name to begin with upper case letter.");
        continue;
      }
      if (rule == 2 && !is_upper(word[0]) && word[0] != '(') {
        driver.report_warning("Expected species name to begin with upper case letter.");
        continue;
      }
      list.push_back(punch_item{word, nullptr, nullptr, nullptr});
    }
  };

  int last_option = OPT_NO_MATCH;
  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    if (opt == OPT_NO_MATCH) {
      last_option = OPT_NO_MATCH;
      continue;
    }
    if (opt == OPT_DATA_LINE) {
      // A data line continues the last option line of the block.
      if (last_option < 0) {
        line_error(reader, driver, "Unknown input in SELECTED_OUTPUT keyword.");
        continue;
      }
      opt = last_option;
      next = 0;
    } else {
      last_option = opt;
    }
    std::string_view rest = rest_of(reader, next);
    bool value = read_switch(rest, true);
    switch (opt) {
      case 0: {  // file
        std::string name;
        size_t cursor = 0;
        take_token(name, rest, cursor);
        if (ctx.settings.files_in_memory) {
          finish_in_memory(punch);
          punch.file = Stream::to_memory();
          // The texts of one file are kept under the name it was first given.
          for (const memory_file& f : punch.finished_in_memory)
            if (plain_file_name(f.name) == plain_file_name(name)) {
              name = f.name;
              break;
            }
        } else if (punch.file.is_open() && plain_file_name(name) == plain_file_name(punch.file_name)) {
          break;  // the file being written goes on
        } else if (clean_table_file(punch, name)) {
          line_error(reader, driver, c_format("File %s holds a clean table of this run.", name.c_str()));
          break;
        } else {
          open_selected_output(punch, name);
        }
        if (punch.file.is_open()) punch.file_name = name;
        else driver.input_error(c_format("Can't open file, %s.", name.c_str()));
        break;
      }
      case 1: add_words(punch.totals, rest, 1); break;
      case 2: case 40: add_words(punch.molalities, rest, 2); break;
      case 3: add_words(punch.activities, rest, 2); break;
      case 4: case 8: case 9: case 10: case 11: add_words(punch.pure_phases, rest, 0); break;
      case 5: case 6: add_words(punch.si, rest, 0); break;
      case 7: add_words(punch.gases, rest, 0); break;
      case 13: case 14: case 41: add_words(punch.kinetics, rest, 0); break;
      case 15: add_words(punch.s_s, rest, 0); break;
      case 12: case 16: punch.inverse = value; break;
      case 17:  // reset: the column switches from sim to water, charge and error
        punch.sim = punch.state = punch.soln = punch.dist = punch.time = punch.step =
            punch.rxn = punch.temp = punch.ph = punch.pe = punch.alk = punch.mu = punch.water =
                punch.charge_balance = punch.percent_error = value;
        break;
      case 18: case 19: punch.sim = value; break;
      case 20: punch.state = value; break;
      case 21: case 22: punch.soln = value; break;
      case 23: case 24: punch.dist = value; break;
      case 25: punch.time = value; break;
      case 26: punch.step = value; break;
      case 27: case 28: punch.rxn = value; break;
      case 29: case 30: punch.temp = value; break;
      case 31: punch.ph = value; break;
      case 32: punch.pe = value; break;
      case 33: case 34: punch.alk = value; break;
      case 35: case 36: punch.mu = value; break;
      case 37: punch.water = value; break;
      case 38:
        punch.high_precision = value;
        if (value && ctx.settings.knob.convergence_tolerance > 1e-12)
          ctx.settings.knob.convergence_tolerance = 1e-12;
        break;
      case 39: punch.user_punch = value; break;
      case 42: punch.charge_balance = value; break;
      case 43: punch.percent_error = value; break;
      case 48: punch.osmotic = value; break;
      case 44: case 45: ctx.settings.print.selected_output = value; break;
      case 46: {  // clean_file
        std::string name;
        size_t cursor = 0;
        if (take_token(name, rest, cursor) == TOKEN_EMPTY) {
          line_error(reader, driver, "Expected the name of the clean table's file.");
          break;
        }
        // A program that embeds the run takes the tables from the selected
        // output itself.
        if (ctx.settings.files_in_memory) break;
        bool selected_output = plain_file_name(name) == plain_file_name(punch.file_name) && punch.file.is_open();
        for (const std::string& f : punch.files_opened) selected_output = selected_output || f == plain_file_name(name);
        if (selected_output) line_error(reader, driver, c_format("File %s is a selected-output file of this run.", name.c_str()));
        else if (!name_clean_file(punch, name)) driver.input_error(c_format("Can't open file, %s.", name.c_str()));
        break;
      }
      case 47: {  // separator
        std::string word;
        size_t cursor = 0;
        take_token(word, rest, cursor);
        if (compare_lowered(word, "tab") == 0) punch.clean.separator = '\t';
        else if (compare_lowered(word, "comma") == 0) punch.clean.separator = ',';
        else line_error(reader, driver, "Expected the separator of the clean table, tab or comma.");
        break;
      }
    }
  }
  if (!punch.file.is_open()) {
    if (ctx.settings.files_in_memory) punch.file = Stream::to_memory();
    else if (!clean_table_file(punch, "selected.out")) open_selected_output(punch, "selected.out");
    if (punch.file.is_open()) punch.file_name = "selected.out";
    else driver.input_error("Can't open file, selected.out.");
  }
  return OK;
}

}  // namespace velquar
