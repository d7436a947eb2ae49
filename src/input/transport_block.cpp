// TRANSPORT: the column, its boundaries, dispersion, stagnant zones, heat,
// output and dump file of advection-dispersion transport.
#include <algorithm>
#include <array>
#include <cmath>

#include "input/column_blocks.h"
#include "run/column.h"

namespace velquar {

namespace {

// Most stagnant layers beside each mobile cell.
constexpr int MAX_STAGNANT_LAYERS = 1000;

// A list of numbers where count*value stands for count copies of value;
// false at the first word that is neither. Values must be finite and not
// negative (above 0 when `positive`: cell lengths divide).
bool read_value_list(std::string_view text, std::vector<double>& list, bool positive) {
  word_reader words(text);
  while (words.next() != TOKEN_EMPTY) {
    const std::string& w = words.word;
    // A star splits the word into count and value; without one the word is a single value. Values
    // stored before a bad word stay in the list, because nothing is taken back on a false return.
    size_t star = w.find('*');
    double value = 0;
    if (star == std::string::npos) {
      if (!number_word(w, value) || !std::isfinite(value) || value < 0 || (positive && value == 0)) return false;
      list.push_back(value);
      continue;
    }
    long count = 0;
    size_t used = 0;
    // The whole text before the star has to be the count, so 3x*0.5 is refused although it starts
    // with a number.
    std::string_view count_text(w.data(), star);
    // The count is checked before anything is inserted: at least 1, so that the cast to size_t
    // cannot wrap, and small enough that the list with its copies stays within MAX_COLUMN_CELLS.
    if (!scan_int(count_text, count, &used) || used != star || count < 1 ||
        count > MAX_COLUMN_CELLS || list.size() + static_cast<size_t>(count) > MAX_COLUMN_CELLS)
      return false;
    if (!number_word(std::string_view(w).substr(star + 1), value) || !std::isfinite(value) || value < 0 ||
        (positive && value == 0))
      return false;
    // 3*0.5 appends 0.5, 0.5, 0.5.
    list.insert(list.end(), static_cast<size_t>(count), value);
  }
  return true;
}

int boundary_word(Driver& driver, word_reader& words) {
  if (words.next() == TOKEN_EMPTY) return BC_FLUX;
  long v = 0;
  size_t used = 0;
  if (scan_int(words.word, v, &used) && used == words.word.size()) {
    if (v >= 1 && v <= 3) return static_cast<int>(v);
    driver.input_error("Expected boundary condition to be 'constant' (1), 'closed' (2) , or 'flux' (3).");
    return BC_FLUX;
  }
  std::string lower = words.word;
  for (char& c : lower) c = to_lower(c);
  if (lower.rfind("co", 0) == 0) return BC_CONSTANT;
  if (lower.rfind("cl", 0) == 0) return BC_CLOSED;
  if (lower.rfind("f", 0) == 0) return BC_FLUX;
  driver.input_error("Expected boundary condition to be 'constant', 'closed', or 'flux'.");
  return BC_FLUX;
}

// Values read for the cells, repeated up to n; `none` when nothing was read.
void fill_cells(Driver& driver, transport_settings& t, const std::vector<double>& read, bool lengths) {
  const int n = t.cells;
  if (read.empty()) {
    if (n > t.previous_cells) {
      driver.report_warning(lengths ? "No cell-lengths were read; length = 1 m assumed."
                                    : "No dispersivities were read; disp = 0 assumed.");
      for (int i = 1; i <= n; ++i) (lengths ? t.at(i).length : t.at(i).disp) = lengths ? 1.0 : 0.0;
    }
    return;
  }
  if (static_cast<int>(read.size()) < n)
    driver.report_warning(c_format(lengths ? "Cell-lengths were read for %d cells. Last value is used till cell %d."
                                           : "Dispersivities were read for %d cells. Last value is used till cell %d.",
                                   static_cast<int>(read.size()), n));
  for (int i = 1; i <= n; ++i) {
    double v = read[std::min(static_cast<size_t>(i - 1), read.size() - 1)];
    (lengths ? t.at(i).length : t.at(i).disp) = v;
  }
}

// The checks and derived values at the end of the block.
void finish_transport_block(Driver& driver, column_settings& column, const std::vector<double>& lengths,
                            const std::vector<double>& disps, const std::vector<integer_range>& print_list, bool print_listed,
                            const std::vector<integer_range>& punch_list, bool punch_listed, bool heat_diffc_read) {
  transport_settings& t = column.transport;
  const int count_l = static_cast<int>(lengths.size()), count_d = static_cast<int>(disps.size());
  if (count_l > t.cells || count_d > t.cells) {
    if (count_l >= count_d) {
      t.cells = count_l;
      driver.report_warning(c_format("Number of cells is increased to number of 'lengths' %d.", count_l));
    } else {
      t.cells = count_d;
      driver.report_warning(c_format("Number of cells is increased to number of dispersivities %d.", count_d));
    }
  }
  const int n = t.cells;
  const size_t records = static_cast<size_t>(n) * static_cast<size_t>(t.stagnant + 1) + 1;
  t.cell.resize(records);
  fill_cells(driver, t, lengths, true);
  fill_cells(driver, t, disps, false);
  if (n >= 1) {
    t.at(1).mid_cell_x = t.at(1).length / 2;
    for (int i = 2; i <= n; ++i) t.at(i).mid_cell_x = t.at(i - 1).mid_cell_x + (t.at(i - 1).length + t.at(i).length) / 2;
    t.at(n + 1).mid_cell_x = t.at(n).mid_cell_x + t.at(n).length;
    for (int k = 1; k <= t.stagnant; ++k)
      for (int i = 1; i <= n; ++i) t.at(k * n + 1 + i).mid_cell_x = t.at(i).mid_cell_x;
  }
  // Flags: one per record; without a list the first block turns all on and
  // later blocks keep theirs.
  std::vector<bool> flags;
  for (const transport_cell& c : t.cell) flags.push_back(c.punch);
  column_cell_flags(driver, punch_list, punch_listed, records, "punch", flags, t.blocks_read > 1);
  for (size_t i = 0; i < records; ++i) t.cell[i].punch = flags[i];
  flags.clear();
  for (const transport_cell& c : t.cell) flags.push_back(c.print);
  column_cell_flags(driver, print_list, print_listed, records, "print", flags, t.blocks_read > 1);
  for (size_t i = 0; i < records; ++i) t.cell[i].print = flags[i];

  if (t.dump) {
    if (t.dump_frequency == 0) {
      driver.report_warning("Expected dump_modulus. Value of 'shifts/2' will be used.");
      t.dump_frequency = std::max(1, t.shifts / 2);
    }
    // A dump written after the last shift restarts at shifts + 1: nothing
    // is left to shift, which is no error.
    if (t.restart_shift > t.shifts + 1)
      driver.input_error(c_format("Starting shift for transport, %d, is greater than number of shifts, %d.",
                                  t.restart_shift, t.shifts));
  }
  if (t.direction != 0) {
    for (int* bc : {&t.bc_first, &t.bc_last})
      if (*bc == BC_CLOSED) {
        driver.report_warning(
            "Boundary condition = 'closed' not possible with advective transport.\n\t Boundary condition = 'flux' "
            "assumed.");
        *bc = BC_FLUX;
      }
  }
  if (t.blocks_read > 1 && lengths.empty() && disps.empty()) driver.print_heading("Column data retained from former run");
  if (t.stagnant > 0) {
    // The stagnant exchange divides by both porosities.
    if (!(t.porosity_mobile > 0) || !std::isfinite(t.porosity_mobile))
      driver.input_error("Porosity in the mobile zone (-stagnant) must be positive and finite with stagnant layers.");
    if (!(t.porosity_immobile > 0) || !std::isfinite(t.porosity_immobile))
      driver.input_error("Porosity in the immobile zone (-stagnant) must be positive and finite with stagnant layers.");
  }
  if (heat_diffc_read && t.heat_diffc >= 0) {
    if (t.stagnant == 1 && t.exchange_factor > 0) {
      if (t.diffc <= 0 && t.heat_diffc > 0)
        driver.input_error("Must enter diffusion coefficient (-diffc) when modeling thermal diffusion.");
      else if (t.heat_diffc > t.diffc)
        driver.report_warning(c_format("Thermal diffusion is calculated assuming exchange factor was for\n\t "
                                       "effective (non-thermal) diffusion coefficient = %e.",
                                       t.diffc));
    } else if (t.stagnant == 1 && t.exchange_factor <= 0 && t.heat_diffc > t.diffc) {
      driver.input_error("Must enter value for mobile/stagnant exchange factor when modeling thermal diffusion.");
    } else if (t.stagnant > 1 && t.heat_diffc > t.diffc) {
      driver.input_error("Only one stagant layer permitted (-stag) when modeling thermal diffusion.");
    }
  }
  if (t.heat_diffc < 0) t.heat_diffc = t.diffc;
  if (t.dump) {
    column.dump_stream.close();
    column.dump_stream = driver.settings().files_in_memory ? Stream::to_memory() : Stream::open(t.dump_file_name, "w");
    if (!column.dump_stream.is_open()) driver.input_error(c_format("Can't open file, %s.", t.dump_file_name.c_str()));
  }
}

}  // namespace

int read_transport_block(reading_context& ctx) {
  const auto& options = TRANSPORT_OPTIONS;
  Driver& driver = ctx.driver;
  transport_settings& t = ctx.column.transport;
  ++t.blocks_read;
  if (t.blocks_read == 1) {
    t.correct_disp = false;
    t.previous_cells = 0;
  } else {
    t.previous_cells = t.cells;
  }
  t.restart_shift = 1;
  ctx.use.transport_run = true;
  read_number_and_description(driver, ctx.reader.line_work);
  t.defined_line = input_line(ctx.reader);

  std::vector<double> lengths, disps;
  std::vector<integer_range> print_list, punch_list;
  bool print_listed = false, punch_listed = false, heat_diffc_read = false;
  enum class continuing { NONE, PRINT, PUNCH, LENGTHS, DISPS } continued = continuing::NONE;

  auto rest = [&](size_t next) { return std::string_view(ctx.reader.line_work).substr(std::min(next, ctx.reader.line_work.size())); };
  auto read_list = [&](size_t next, std::vector<integer_range>& list) {
    size_t cursor = next;
    read_integer_list(driver, ctx.reader.line_as_read, ctx.reader.line_work, cursor, true, list);
  };
  auto read_values = [&](size_t next, bool is_length) {
    if (!read_value_list(rest(next), is_length ? lengths : disps, is_length))
      line_error(ctx, is_length ? "Reading lengths in TRANPORT keyword.\n" : "Reading dispersivities in TRANPORT keyword.\n");
  };
  auto real_option = [&](size_t next, double lowest, double& target, const char* what) {
    if (!column_real(ctx.reader, next, lowest, target)) line_error(ctx, c_format("Expected %s in TRANSPORT keyword.", what));
  };
  auto retardation = [&](word_reader& words) {
    if (words.next() == TOKEN_EMPTY) return;
    double r = 0;
    if (!number_word(words.word, r) || !std::isfinite(r)) {
      line_error(ctx, "Expected a finite temperature retardation factor in TRANSPORT keyword.");
      return;
    }
    if (r < 1) {
      driver.report_warning("Temperature retardation factor < 1 is not possible.\nTemperature retardation factor = 1 assumed.");
      r = 1;
    }
    t.tempr = r;
  };

  for (;;) {
    size_t next = 0;
    int opt = ctx.reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    if (opt != OPT_DATA_LINE) continued = continuing::NONE;
    switch (opt) {
      case OPT_NO_MATCH:
        line_error(ctx, "Unknown input in TRANSPORT keyword.");
        break;
      case OPT_DATA_LINE:
        switch (continued) {
          case continuing::PRINT: read_list(0, print_list); break;
          case continuing::PUNCH: read_list(0, punch_list); break;
          case continuing::LENGTHS: read_values(0, true); break;
          case continuing::DISPS: read_values(0, false); break;
          default: line_error(ctx, "Unknown input in TRANSPORT keyword.");
        }
        break;
      case 0:  // cells
        if (!column_integer(ctx.reader, next, 0, MAX_COLUMN_CELLS, t.cells))
          line_error(ctx, "Expected a non-negative number of cells in TRANSPORT keyword.");
        break;
      case 1: {  // shifts n [direction]
        word_reader words = column_words_after(ctx.reader, next);
        if (words.next() == TOKEN_EMPTY) {
          driver.report_warning("Expected the number of shifts. One shift is assumed.");
          t.shifts = 1;
          break;
        }
        long v = 0;
        size_t used = 0;
        if (!scan_int(words.word, v, &used) || used != words.word.size()) {
          driver.report_warning("Expected the number of shifts. One shift is assumed.");
          t.shifts = 1;
        } else if (v < 0 || v > 1000000000L) {
          line_error(ctx, "Expected a non-negative number of shifts in TRANSPORT keyword.");
        } else {
          t.shifts = static_cast<int>(v);
        }
        if (words.next() != TOKEN_EMPTY) {
          if (!scan_int(words.word, v, &used) || used != words.word.size() || v < -1 || v > 1) {
            driver.input_error("Expected shift direction, -1, 0, 1. Use -direction instead.");
            t.direction = 1;
          } else {
            t.direction = static_cast<int>(v);
          }
        }
        break;
      }
      case 2:   // print
      case 20:  // print_cells
        print_listed = true;
        read_list(next, print_list);
        continued = continuing::PRINT;
        break;
      case 3:   // selected_output
      case 10:  // punch
      case 21:  // selected_cells
      case 30:  // punch_cells
        punch_listed = true;
        read_list(next, punch_list);
        continued = continuing::PUNCH;
        break;
      case 4:  // bcond
      case 12:  // bc
      case 13: {  // boundary_conditions
        word_reader words = column_words_after(ctx.reader, next);
        t.bc_first = boundary_word(driver, words);
        t.bc_last = boundary_word(driver, words);
        break;
      }
      case 5:   // timest
      case 14:  // time_step
        real_option(next, 0, t.timest, "a non-negative, finite time step");
        break;
      case 6:   // diffc
      case 16:  // diffusion_coefficient
        real_option(next, 0, t.diffc, "a non-negative, finite diffusion coefficient");
        break;
      case 7:   // tempr
      case 15:  // temp_retardation_factor
      case 19:  // temperature_retardation_factor
      case 39: {  // thermal_diffusion R [Dh]
        word_reader words = column_words_after(ctx.reader, next);
        retardation(words);
        if (opt == 39 && words.next() != TOKEN_EMPTY) {
          double dh = 0;
          if (!number_word(words.word, dh) || !std::isfinite(dh) || dh < 0)
            line_error(ctx, "Expected a non-negative, finite heat diffusion coefficient in TRANSPORT keyword.");
          else {
            t.heat_diffc = dh;
            heat_diffc_read = true;
          }
        }
        break;
      }
      case 8:   // length
      case 24:  // lengths
        read_values(next, true);
        continued = continuing::LENGTHS;
        break;
      case 9:   // disp
      case 17:  // dispersivity
      case 25:  // dispersivities
        read_values(next, false);
        continued = continuing::DISPS;
        break;
      case 11: {  // stagnant S [alpha theta_m theta_im]
        word_reader words = column_words_after(ctx.reader, next);
        long s = 0;
        size_t used = 0;
        if (words.next() == TOKEN_EMPTY || !scan_int(words.word, s, &used) || used != words.word.size()) {
          driver.input_error("Expecting number of stagnant layers.");
          break;
        }
        if (s < 0 || s > MAX_STAGNANT_LAYERS) {
          line_error(ctx, c_format("Number of stagnant layers must be between 0 and %d.", MAX_STAGNANT_LAYERS));
          break;
        }
        t.stagnant = static_cast<int>(s);
        struct { double* target; const char* message; } values[] = {
            {&t.exchange_factor, "Expecting exchange factor for stagnant layers."},
            {&t.porosity_mobile, "Expecting porosity in the mobile zone."},
            {&t.porosity_immobile, "Expecting porosity in the immobile zone."}};
        for (auto& v : values) {
          if (words.next() == TOKEN_EMPTY) {
            if (t.stagnant == 1) driver.input_error(v.message);
            break;
          }
          double x = 0;
          if (!number_word(words.word, x) || !std::isfinite(x) || x < 0) {
            line_error(ctx, v.message);
            break;
          }
          *v.target = x;
        }
        break;
      }
      case 18:  // direction
      case 22:  // flow_direction
      case 23: {  // flow
        word_reader words = column_words_after(ctx.reader, next);
        char c = words.next() == TOKEN_EMPTY ? ' ' : to_lower(words.word[0]);
        if (c == 'f') t.direction = 1;
        else if (c == 'b') t.direction = -1;
        else if (c == 'd' || c == 'n') t.direction = 0;
        else driver.input_error("Expected flow direction to be 'forward', 'back', or 'no_flow'.");
        break;
      }
      case 26: {  // dump [file [frequency [restart]]]
        t.dump = true;
        word_reader words = column_words_after(ctx.reader, next);
        t.dump_file_name = words.next() == TOKEN_EMPTY ? "velquar.dmp" : words.word;
        long v = 0;
        size_t used = 0;
        if (words.next() != TOKEN_EMPTY && scan_int(words.word, v, &used) && v >= 0 && v <= 1000000000L) {
          t.dump_frequency = static_cast<int>(v);
          if (words.next() != TOKEN_EMPTY && scan_int(words.word, v, &used) && v >= 1 && v <= 1000000000L)
            t.restart_shift = static_cast<int>(v);
        }
        break;
      }
      case 27:  // output
      case 28:  // output_frequency
      case 34:  // print_frequency
        if (!column_integer(ctx.reader, next, 1, 1000000000L, t.print_frequency))
          line_error(ctx, "Expected a positive print frequency in TRANSPORT keyword.");
        break;
      case 29:  // selected_output_frequency
      case 33:  // punch_frequency
        if (!column_integer(ctx.reader, next, 1, 1000000000L, t.punch_frequency))
          line_error(ctx, "Expected a positive punch frequency in TRANSPORT keyword.");
        break;
      case 31:  // dump_frequency
        t.dump = true;
        if (!column_integer(ctx.reader, next, 0, 1000000000L, t.dump_frequency)) {
          driver.report_warning("Expected integer value for dump_frequency.");
          t.dump_frequency = 0;
        }
        break;
      case 32:  // dump_restart
        t.dump = true;
        if (!column_integer(ctx.reader, next, 1, 1000000000L, t.restart_shift)) {
          driver.report_warning("Expected shift number to start calculations, 1 will be used.");
          t.restart_shift = 1;
        }
        break;
      case 35:  // correct_disp
        t.correct_disp = read_switch(rest(next), true);
        break;
      case 36:  // initial_time
        real_option(next, -1e300, ctx.column.initial_time, "a finite initial time");
        break;
      default:  // warning, warnings
        ctx.settings.transport_warnings = read_switch(rest(next), true);
        break;
    }
  }
  finish_transport_block(driver, ctx.column, lengths, disps, print_list, print_listed, punch_list, punch_listed,
                         heat_diffc_read);
  return OK;
}

}  // namespace velquar
