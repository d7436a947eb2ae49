#include "input/solid_solutions_block.h"

#include <algorithm>
#include <array>

#include "input/block_words.h"

namespace velquar {

namespace {

std::string_view after_option(const LineReader& reader, size_t next) {
  std::string_view line(reader.line_work);
  return line.substr(std::min(next, line.size()));
}

// Up to `count` numbers from the words after the option, into p[0..]; the
// ones not read keep their values. Returns how many were read; a word that
// is not a number is an error of the line (-1), so that parameters the user
// meant are never silently left out.
int read_parameters(const LineReader& reader, Driver& driver, size_t next, double* p, int count) {
  word_reader words(after_option(reader, next));
  int read = 0;
  while (read < count && words.next() != TOKEN_EMPTY) {
    double v = 0;
    if (!number_word(words.word, v)) {
      line_error(reader, driver, c_format("Expected a number for the parameters of the solid solution, found %s.",
                               words.word.c_str()));
      return -1;
    }
    p[read++] = v;
  }
  return read;
}

// component -> phase-name [ moles ]
bool read_component(const LineReader& reader, Driver& driver, size_t next, s_s_component& c) {
  word_reader words(after_option(reader, next));
  if (words.next() == TOKEN_EMPTY) return false;
  c.name = words.word;
  c.line = input_line(reader);
  c.moles = NOT_GIVEN;
  if (words.next() != TOKEN_EMPTY) {
    double moles = 0;
    if (!number_word(words.word, moles)) {
      line_error(reader, driver, "Expected moles of solid solution.");
      return true;
    }
    c.moles = moles;
  }
  return true;
}

}  // namespace

// solid_solutions -> SOLID_SOLUTIONS [n[-m]] [description]
//                    { name-line { -comp phase [moles] | -comp1 | -comp2 | parameter-option | -temp... } }
int read_solid_solutions_block(reading_context& ctx) {
  const auto& options = SOLID_SOLUTIONS_OPTIONS;
  LineReader& reader = ctx.reader;
  s_s_assemblage& a = define_entity(ctx, ctx.entities.s_s_assemblages, ctx.use.s_s_assemblage);
  a.newly_defined = true;
  a.s_s.clear();
  Driver& driver = ctx.driver;
  // Parameter options that must read a fixed count: form, count, message.
  struct form_option {
    int option, form, count;
    const char* message;
  };
  static constexpr std::array<form_option, 8> checked = {{
      {5, 1, 4, "Expected 4 parameters to calculate a0 and a1 from two activity coefficients, assemblage %d, "
                "solid solution %s"},
      {6, 2, 4, "Expected 4 parameters to calculate a0 and a1 from two distribution coefficients, assemblage %d, "
                "solid solution %s"},
      {7, 3, 2, "Expected 2 miscibility gap fractions of component 2 to calculate a0 and a1, assemblage %d, "
                "solid solution %s"},
      {8, 4, 2, "Expected 2 spinodal gap fractions of component 2 to calculate a0 and a1, assemblage %d, "
                "solid solution %s"},
      {9, 5, 2, "Expected fraction of component 2 and critical temperature to calculate a0 and a1, assemblage %d, "
                "solid solution %s"},
      {10, 6, 2, "Expected fraction of component 2 and sigma pi at alyotropic point to calculate a0 and a1, "
                 "assemblage %d, solid solution %s"},
      {14, 8, 2, "Expected Wg2 and Wg1 Thompson-Waldbaum parameters to calculate a0 and a1, assemblage %d, "
                 "solid solution %s"},
      {15, 9, 2, "Expected alpha2 and alpha3 Margules parameters to calculate a0 and a1, assemblage %d, "
                 "solid solution %s"},
  }};
  for (;;) {
    size_t next = 0;
    int opt = reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    if (opt == OPT_NO_MATCH) {
      line_error(ctx, "Unknown input in SOLID_SOLUTIONS keyword.");
      continue;
    }
    if (opt == OPT_DATA_LINE) {
      word_reader words(reader.line_work);
      if (words.next() == TOKEN_EMPTY) continue;
      s_s s;
      s.name = words.word;
      a.s_s.push_back(std::move(s));
      continue;
    }
    if (a.s_s.empty()) {
      // An option before any solid solution has nothing to apply to.
      line_error(ctx, "Unknown input in SOLID_SOLUTIONS keyword.");
      continue;
    }
    s_s& s = a.s_s.back();
    const char* name = s.name.c_str();
    switch (opt) {
      case 0:  // component, comp
      case 1: {
        s_s_component c;
        if (read_component(reader, driver, next, c)) s.components.push_back(std::move(c));
        break;
      }
      case 16:  // comp1, comp2: the two slots of a binary solid solution
      case 17: {
        if (s.components.size() != 2) s.components.resize(2);
        s_s_component c;
        if (read_component(reader, driver, next, c)) s.components[opt == 16 ? 0 : 1] = std::move(c);
        break;
      }
      case 2:  // parms, gugg_nondimensional
      case 3:
        read_parameters(reader, driver, next, s.p, 2);
        s.input_case = 0;
        break;
      case 4:  // gugg_kj
        read_parameters(reader, driver, next, s.p, 2);
        s.input_case = 7;
        break;
      case 11:  // temp, tempc [degC]
      case 13: {
        double t = 0;
        const int n = read_parameters(reader, driver, next, &t, 1);
        if (n == 1) {
          s.tk = t + 273.15;
        } else if (n == 0) {
          driver.report_warning(c_format(
              "Expected temperature (Celcius) for parameters, assemblage %d, solid solution %s, using 25 C",
              a.user_number, name));
          s.tk = 298.15;
        }
        break;
      }
      case 12: {  // tempk [K]
        double t = 0;
        const int n = read_parameters(reader, driver, next, &t, 1);
        if (n == 1) {
          s.tk = t;
        } else if (n == 0) {
          driver.report_warning(c_format(
              "Expected temperature (Kelvin) for parameters, assemblage %d, solid solution %s, using 298.15 K",
              a.user_number, name));
          s.tk = 298.15;
        }
        break;
      }
      default: {
        auto f = std::find_if(checked.begin(), checked.end(), [&](const form_option& o) { return o.option == opt; });
        if (f == checked.end()) break;
        const int n = read_parameters(reader, driver, next, s.p, f->count);
        if (n >= 0 && n != f->count)
          driver.input_error(c_format(f->message, a.user_number, name));
        s.input_case = f->form;
        break;
      }
    }
  }
  for (const s_s& s : a.s_s) {
    if ((s.p[0] != 0 || s.p[1] != 0) && s.components.size() != 2)
      driver.input_error(c_format(
          "Solid solution, %s, is nonideal. Must define exactly two components (-comp1 and -comp2).", s.name.c_str()));
  }
  std::stable_sort(a.s_s.begin(), a.s_s.end(), [](const s_s& x, const s_s& y) { return x.name < y.name; });
  ctx.entities.s_s_assemblages.sort();
  return OK;
}

}  // namespace velquar
