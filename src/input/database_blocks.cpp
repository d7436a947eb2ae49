#include "input/database_blocks.h"

#include <array>
#include <span>

#include "chem/log_k.h"
#include "input/block_words.h"
#include "chem/utilities.h"
#include "chem/work_reaction.h"
#include "base/cformat.h"
#include "input/reading_context.h"

namespace velquar {

namespace {

std::string_view rest_after(const std::string& line, size_t next) {
  // The minimum keeps substr from throwing when next lies past the end of the line; the result is
  // then empty. The view points into line, so it is good only until that string changes, at the
  // latest when the next line is read.
  return std::string_view(line).substr(std::min(next, line.size()));
}

// "Parsing equation."-style errors of names and equations: the message, the
// line, one parse error.
void parse_error(const LineReader& reader, Driver& driver, const char* message) {
  driver.report_error(message, NONFATAL);
  driver.report_error(reader.line_as_read, NONFATAL);
  ++driver.parse_error_count;
}

// Reads up to `count` numbers from the text; returns how many were read.
int read_numbers(std::string_view text, double* values, int count) {
  int n = 0;
  size_t cursor = 0;
  std::string word;
  // Reading stops at the first word that is not a number: "1.5 2 x 3" gives 2, with 1.5 and 2
  // stored. Entries past the returned count are left as they were, so callers preset them or test
  // the count.
  while (n < count && take_token(word, text, cursor) != TOKEN_EMPTY) {
    double v;
    size_t used = 0;
    // The number must span the whole word; a word such as 1.5x ends the list and does not count as
    // 1.5.
    if (!scan_double(word, v, &used) || used != word.size()) break;
    values[n++] = v;
  }
  return n;
}

// The species named by a token, created from its name and charge when absent.
species* store_named_species(reading_context& ctx, const std::string& token) {
  std::string name;
  double z = 0;
  size_t cursor = 0;
  if (get_token(ctx.driver, token, cursor, name, z) != OK) return nullptr;
  return ctx.db.species_store(name, z, false);
}

// Element name of a master-species line: upper-case first letter, "(+" made
// "(". Empty when the word is not an element name.
std::string master_element_name(const std::string& word) {
  if (word.empty() || !is_upper(word[0])) return std::string();
  std::string name = word;
  // Fe(+3) becomes Fe(3), so both spellings name the same master.
  replace_first("(+", "(", name);
  return name;
}

// The first word of a master-species line: the element name. A master of
// that name is replaced by a new one of the given kind; null (after the
// error) when the word is not an element name.
master* begin_master_line(reading_context& ctx, word_reader& words, int kind) {
  words.next();
  std::string element_name = master_element_name(words.word);
  if (element_name.empty()) {
    parse_error(ctx.reader, ctx.driver, "Reading element for master species.");
    return nullptr;
  }
  ctx.db.remove_master(element_name);
  master* m = ctx.db.new_master();
  m->element = ctx.db.element_store(element_name);
  m->kind = kind;
  return m;
}

std::unique_ptr<reaction> reaction_from_work(reading_context& ctx) {
  std::unique_ptr<reaction> r = work_to_reaction(ctx.parse);
  r->log_k = log_k_array{};
  return r;
}

}  // namespace

int read_logk_option(Driver& driver, std::string_view text, log_k_array& log_k) {
  std::string copy(text);
  // With the sign blanked, "= -10.3" and "-10.3" read alike.
  replace_first("=", " ", copy);
  // Zeroed before the number is read, so after a failure the entry holds 0 and not the value of an
  // earlier definition. The other entries of the array are not touched.
  log_k[LOGK_25] = 0;
  double v;
  if (read_numbers(copy, &v, 1) == 1) {
    log_k[LOGK_25] = v;
    return OK;
  }
  driver.input_error("Expecting log k.");
  return ERROR;
}

int read_delta_h_option(Driver& driver, std::string_view text, double& delta_h, int& units) {
  std::string copy(text);
  replace_first("=", " ", copy);
  // A failed read leaves delta_h at 0 and units as it was, since units is written only after the
  // number has been accepted.
  delta_h = 0;
  word_reader words(copy);
  double v;
  size_t used = 0;
  if (words.next() == TOKEN_EMPTY || !scan_double(words.word, v, &used) ||
      used != words.word.size()) {
    driver.input_error("Expecting numeric value for delta H.");
    return ERROR;
  }
  // A number without a unit word is taken as kJ. The caller's units records the unit of the input,
  // while delta_h receives the converted value.
  units = DELTA_H_KJ;
  int kind = words.next();
  if (kind == TOKEN_UPPER || kind == TOKEN_LOWER) units = delta_h_units_of_word(words.word);
  delta_h = delta_h_to_kj(v, units);
  return OK;
}

int read_analytic_option(Driver& driver, std::string_view text, log_k_array& log_k) {
  // Coefficients that are not given become 0: "1.5 0.02" stores 1.5, 0.02, 0, 0, 0 from LOGK_A1
  // on, which also overwrites earlier ones. The loop needs those five indices to be consecutive.
  // Only a line without any leading number is an error.
  double values[5] = {0, 0, 0, 0, 0};
  int n = read_numbers(text, values, 5);
  for (int i = 0; i < 5; ++i) log_k[LOGK_A1 + i] = values[i];
  if (n == 0) {
    driver.input_error("Expecting numeric values for analytical expression.");
    return ERROR;
  }
  return OK;
}

int read_gm89_option(Driver& driver, std::string_view text, log_k_array& log_k) {
  double values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int n = read_numbers(text, values, 8);
  for (int i = 0; i < 8; ++i) log_k[LOGK_G1 + i] = values[i];
  if (n == 0) {
    driver.input_error("Expecting numeric values for the 8-term function of ln K.");
    return ERROR;
  }
  return OK;
}

// ------------------------------------------------------------ master species

int read_solution_master_species(reading_context& ctx) {
  LineReader& reader = ctx.reader;
  Driver& driver = ctx.driver;
  for (;;) {
    int kind = reader.read_checked_line("Master species", false, true, true, true);
    if (kind == LINE_EOF || kind == LINE_KEYWORD) return OK;
    word_reader words(reader.line_work);
    master* m = begin_master_line(ctx, words, SP_AQUEOUS);
    if (m == nullptr) continue;
    const std::string element_name = m->element->name;

    words.next();
    if (words.word.empty() || !(is_upper(words.word[0]) || words.word == "e-")) {
      parse_error(reader, driver, "Reading master species name.");
      continue;
    }
    m->species = store_named_species(ctx, words.word);
    if (m->species == nullptr) {
      parse_error(reader, driver, "Reading master species name.");
      continue;
    }

    words.next();
    double v;
    size_t used = 0;
    if (words.word.empty() || !scan_double(words.word, v, &used) || used != words.word.size()) {
      driver.input_error(c_format("Expected alkalinity for master species, %s, in master species input.",
                                  element_name.c_str()));
      continue;
    }
    m->alk = v;

    words.next();
    if (!words.word.empty() && is_upper(words.word[0])) {
      m->weight_formula = words.word;
    } else if (!words.word.empty() && scan_double(words.word, v, &used) && used == words.word.size()) {
      m->gfw = v;
    } else {
      driver.input_error(c_format(
          "Expected gram formula weight for master species, %s, in master species input.",
          element_name.c_str()));
      continue;
    }

    if (element_name.find('(') != std::string::npos) {
      m->is_primary = FALSE;
      continue;
    }
    m->is_primary = TRUE;
    if (element_name == "E") continue;
    words.next();
    if (!words.word.empty() && scan_double(words.word, v, &used) && used == words.word.size()) {
      ctx.db.edit(m->element)->gfw = v;
    } else {
      driver.input_error(
          c_format("Expected gram formula weight for element, %s.", element_name.c_str()));
    }
  }
}

int read_exchange_master_species(reading_context& ctx) {
  for (;;) {
    int kind = ctx.reader.read_checked_line("Exchange species equation", false, true, true, true);
    if (kind == LINE_EOF || kind == LINE_KEYWORD) return OK;
    word_reader words(ctx.reader.line_work);
    master* m = begin_master_line(ctx, words, SP_EXCHANGE);
    if (m == nullptr) continue;
    const std::string element_name = m->element->name;
    m->is_primary = TRUE;
    words.next();
    if (words.word.empty() || !(is_upper(words.word[0]) || words.word == "e-") ||
        (m->species = store_named_species(ctx, words.word)) == nullptr) {
      parse_error(ctx.reader, ctx.driver, "Reading master species name.");
      continue;
    }
    if (element_name != "E") ctx.db.edit(m->element)->gfw = 0;
  }
}

int read_surface_master_species(reading_context& ctx) {
  for (;;) {
    int kind = ctx.reader.read_checked_line("Surface species equation", false, true, true, true);
    if (kind == LINE_EOF || kind == LINE_KEYWORD) return OK;
    word_reader words(ctx.reader.line_work);
    master* m = begin_master_line(ctx, words, SP_SURFACE);
    if (m == nullptr) continue;
    const std::string element_name = m->element->name;
    words.next();
    if (words.word.empty() || !is_upper(words.word[0]) ||
        (m->species = store_named_species(ctx, words.word)) == nullptr) {
      parse_error(ctx.reader, ctx.driver, "Reading surface master species name.");
      continue;
    }
    m->is_primary = TRUE;

    // The potential of the surface, shared by every site type of one name
    // prefix: Hfo_w and Hfo_s share Hfo_psi.
    std::string psi_name = element_name.substr(0, element_name.find('_')) + "_psi";
    if (ctx.db.find_master_exact(psi_name) != nullptr) continue;
    master* psi = ctx.db.new_master();
    psi->kind = SP_SURFACE_POTENTIAL;
    psi->element = ctx.db.element_store(psi_name);
    psi->is_primary = TRUE;
    species* s = ctx.db.species_store(psi_name, 0, false);
    s->kind = SP_SURFACE_POTENTIAL;
    s->formula_elements = elt_list{elt_entry{psi->element, 1.0}};
    auto r = new_reaction(2);
    r->terms = {reaction_token{s, -1.0}, reaction_token{s, 1.0}};
    s->read_reaction = std::move(r);
    psi->species = s;
  }
}

// ------------------------------------------------------------ species blocks

namespace {

// One reader serves three blocks; this value selects its option list, its message for unknown
// input, and the kind and activity models of the species it stores.
enum species_block { AQUEOUS_BLOCK, EXCHANGE_BLOCK, SURFACE_BLOCK };

// The phase made of an exchange species, so that exchangers can be tied to
// it by name like a mineral.
void copy_exchange_to_phase(reading_context& ctx, const species& s) {
  phase* p = ctx.db.phase_store(s.name);
  p->formula = s.name;
  p->kind = SP_EXCHANGE;
  p->balance_check = FALSE;
  p->formula_elements = s.formula_elements;
  p->read_reaction = copy_reaction(s.read_reaction.get());
  p->log_k_data = s.log_k_data;
  p->delta_h_units = s.delta_h_units;
}

// Stores the species that the work reaction defines, with its reactants.
species* store_species_equation(reading_context& ctx, species_block block, const elt_list& elements) {
  ChemDatabase& db = ctx.db;
  work_reaction& w = ctx.parse.work_reaction;
  for (size_t i = 1; i < w.terms.size(); ++i)
    w.terms[i].species = db.species_store(w.terms[i].name, w.terms[i].z, false);
  species* s = db.species_store(w.terms[0].name, w.terms[0].z, true);
  w.terms[0].species = s;
  s->formula_elements = elements;
  for (const elt_entry& e : elements) {
    if (e.element->name == "C") s->carbon = e.coef;
    if (e.element->name == "H") s->h = e.coef;
    if (e.element->name == "O") s->o = e.coef;
  }
  s->balance_elements.reset();
  s->read_reaction = reaction_from_work(ctx);
  switch (block) {
    case AQUEOUS_BLOCK:
      if (s->name == "H+") {
        s->kind = SP_HYDROGEN_ION;
        db.species_h_plus = s;
      } else if (s->name == "e-") {
        s->kind = SP_ELECTRON;
        db.species_electron = s;
      } else if (s->name == "H2O") {
        s->kind = SP_WATER;
        db.species_water = s;
      } else if (s->name.find("(s)") != std::string::npos) {
        s->kind = SP_SOLID;
      } else {
        s->kind = SP_AQUEOUS;
      }
      if (s->name == "H2") db.species_h2 = s;
      if (s->name == "O2") db.species_o2 = s;
      if (equal_within(s->z, 0.0, 1e-9)) {
        s->gamma_model = 0;
        s->gamma_a = 0;
        s->gamma_b = 0.1;
      } else {
        s->gamma_model = 1;
        s->gamma_a = s->gamma_b = 0;
      }
      if (s->name == "e-" || s->name == "H2O") s->gamma_model = 3;
      break;
    case EXCHANGE_BLOCK:
      s->kind = SP_EXCHANGE;
      s->gamma_model = 4;
      s->gamma_a = s->gamma_b = 0;
      s->exchange_gamma_model = 3;
      s->equiv = 0;
      for (size_t i = 1; i < w.terms.size(); ++i)
        if (w.terms[i].species->kind == SP_EXCHANGE) s->equiv = w.terms[i].coef;
      break;
    case SURFACE_BLOCK:
      s->kind = SP_SURFACE;
      s->gamma_model = 6;
      s->gamma_a = s->gamma_b = 0;
      s->equiv = 0;
      for (size_t i = 1; i < w.terms.size(); ++i)
        if (w.terms[i].species->kind == SP_SURFACE) s->equiv = w.terms[i].coef;
      if (s->equiv == 0) s->equiv = 1.0;
      break;
  }
  return s;
}

int read_species_block(reading_context& ctx, species_block block) {
  const auto& aqueous_options = SOLUTION_SPECIES_OPTIONS;
  const auto& exchange_options = EXCHANGE_SPECIES_OPTIONS;
  const auto& surface_options = SURFACE_SPECIES_OPTIONS;
  LineReader& reader = ctx.reader;
  std::span<const char* const> options = block == AQUEOUS_BLOCK ? std::span<const char* const>(aqueous_options)
                                         : block == EXCHANGE_BLOCK ? std::span<const char* const>(exchange_options)
                                                                   : std::span<const char* const>(surface_options);
  const char* unknown_message = block == AQUEOUS_BLOCK    ? "Unknown input in SPECIES keyword."
                                : block == EXCHANGE_BLOCK ? "Unknown input in EXCHANGE_SPECIES keyword."
                                                          : "Unknown input in SURFACE_SPECIES keyword.";
  Driver& driver = ctx.driver;
  species* current = nullptr;
  auto finish_current = [&]() {
    if (current != nullptr && block == EXCHANGE_BLOCK) copy_exchange_to_phase(ctx, *current);
  };
  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) {
      finish_current();
      return OK;
    }
    if (opt == OPT_NO_MATCH) {
      line_error(reader, driver, unknown_message);
      continue;
    }
    if (opt == OPT_DATA_LINE) {
      finish_current();
      current = nullptr;
      elt_list elements;
      if (parse_equation(ctx.db, ctx.parse, driver, reader.line_work, elements, true) != OK) {
        parse_error(reader, driver, "Parsing equation.");
        continue;
      }
      current = store_species_equation(ctx, block, elements);
      continue;
    }
    std::string option = options[static_cast<size_t>(opt)];
    if (current == nullptr) {
      driver.input_error(c_format("No reaction defined before option, %s.", option.c_str()));
      continue;
    }
    std::string_view rest = rest_after(reader.line_work, next);
    species& s = *current;
    if (option == "no_check") {
      s.balance_check = FALSE;
    } else if (option == "check") {
      s.balance_check = TRUE;
    } else if (option == "log_k" || option == "logk") {
      read_logk_option(driver, rest, s.log_k_data);
    } else if (option == "delta_h" || option == "deltah") {
      read_delta_h_option(driver, rest, s.log_k_data[LOGK_DELTA_H], s.delta_h_units);
    } else if (option == "analytical_expression" || option == "a_e" || option == "ae") {
      read_analytic_option(driver, rest, s.log_k_data);
    } else if (option == "gm89") {
      read_gm89_option(driver, rest, s.log_k_data);
    } else if (option == "mb" || option == "mass_balance" || option == "mole_balance") {
      word_reader words(rest);
      words.next();
      s.mole_balance = words.word;
      ctx.parse.elt_work.clear();
      ctx.parse.paren_depth = 0;
      size_t cursor = 0;
      if (get_secondary_in_species(ctx.db, ctx.parse, driver, s.mole_balance, cursor, 1.0) == OK)
        s.balance_elements = save_elt_work(ctx.parse);
      else
        ++driver.parse_error_count;
    } else if (option == "gamma") {
      double ab[2] = {0, 0};
      if (read_numbers(rest, ab, 2) < 2)
        driver.report_warning("Expecting 2 activity-coefficient parameters, a and b.");
      s.gamma_a = ab[0];
      s.gamma_b = ab[1];
      if (block == AQUEOUS_BLOCK) {
        s.gamma_model = 2;
      } else {
        s.exchange_gamma_model = 2;
        if (ab[0] == 0 && ab[1] == 0) {
          s.exchange_gamma_model = 1;
          s.gamma_b = 99.9;
        }
      }
    } else if (option == "davies") {
      s.exchange_gamma_model = 1;
      s.gamma_a = 0;
      s.gamma_b = 99.9;
    } else if (option == "llnl_gamma") {
      double a = 0;
      if (read_numbers(rest, &a, 1) < 1)
        driver.report_warning("Expecting activity-coefficient parameter, a.");
      s.gamma_a = a;
      if (block == AQUEOUS_BLOCK) s.gamma_model = 7;
      else s.exchange_gamma_model = 7;
    } else if (option == "co2_llnl_gamma") {
      s.gamma_model = 8;
    } else if (option == "offset") {
      double offset;
      if (read_numbers(rest, &offset, 1) < 1) driver.report_error("No offset for log K given", FATAL);
      s.log_k_data[LOGK_25] += offset;
    }
  }
}

}  // namespace

int read_solution_species(reading_context& ctx) { return read_species_block(ctx, AQUEOUS_BLOCK); }
int read_exchange_species(reading_context& ctx) { return read_species_block(ctx, EXCHANGE_BLOCK); }
int read_surface_species(reading_context& ctx) { return read_species_block(ctx, SURFACE_BLOCK); }

// ------------------------------------------------------------ phases

int read_phases(reading_context& ctx) {
  const auto& options = PHASES_OPTIONS;
  LineReader& reader = ctx.reader;
  Driver& driver = ctx.driver;
  phase* current = nullptr;
  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) return OK;
    if (opt == OPT_NO_MATCH) {
      line_error(reader, driver, "Unknown input in PHASES keyword.");
      continue;
    }
    if (opt == OPT_DATA_LINE) {
      current = nullptr;
      word_reader words(reader.line_work);
      words.next();
      std::string name = words.word;
      int kind = reader.read_checked_line("Phase equation", false, true, true, true);
      if (kind == LINE_EOF || kind == LINE_KEYWORD) return OK;
      elt_list elements;
      if (parse_equation(ctx.db, ctx.parse, driver, reader.line_work, elements, false) != OK) {
        parse_error(reader, driver, "Parsing equation.");
        continue;
      }
      work_reaction& w = ctx.parse.work_reaction;
      for (size_t i = 1; i < w.terms.size(); ++i)
        w.terms[i].species = ctx.db.species_store(w.terms[i].name, w.terms[i].z, false);
      w.terms[0].species = nullptr;
      phase* p = ctx.db.phase_store(name);
      p->formula = w.terms[0].name;
      p->formula_elements = elements;
      p->read_reaction = reaction_from_work(ctx);
      p->kind = SP_SOLID;
      current = p;
      continue;
    }
    if (current == nullptr) continue;
    std::string_view rest = rest_after(reader.line_work, next);
    switch (opt) {
      case 0: current->balance_check = FALSE; break;
      case 1: current->balance_check = TRUE; break;
      case 2: case 3: read_logk_option(driver, rest, current->log_k_data); break;
      case 4: case 5:
        read_delta_h_option(driver, rest, current->log_k_data[LOGK_DELTA_H], current->delta_h_units);
        break;
      case 9: read_gm89_option(driver, rest, current->log_k_data); break;
      default: read_analytic_option(driver, rest, current->log_k_data); break;
    }
  }
}

}  // namespace velquar
