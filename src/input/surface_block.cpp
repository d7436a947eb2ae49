#include "input/surface_block.h"

#include <array>
#include <cmath>

#include "chem/notation.h"
#include "base/cformat.h"
#include "input/block_words.h"

namespace velquar {

namespace {

// The surface name of a site formula: its element part up to the first "_",
// so that Hfo_wOH and Hfo_sOH share the charge record Hfo.
std::string surface_name(Driver& driver, const std::string& formula) {
  std::string element;
  size_t cursor = 0;
  get_elt(driver, formula, cursor, element);
  return element.substr(0, element.find('_'));
}

// The index of the charge record of a surface name, made when it is new.
int charge_index(surface& s, const std::string& name, bool tied) {
  for (size_t i = 0; i < s.charge.size(); ++i)
    if (s.charge[i].name == name) return static_cast<int>(i);
  surface_charge c;
  c.name = name;
  // Sites tied to a phase or reactant have their area per mole of it.
  c.specific_area = tied ? 0 : 600;
  c.grams = tied ? 1 : 0;
  s.charge.push_back(std::move(c));
  return static_cast<int>(s.charge.size()) - 1;
}

// One site line: formula, then moles of sites or the name of a phase or
// kinetic reactant with the proportion, then optional specific area and
// grams. False when the line is dropped.
bool read_site(reading_context& ctx, surface& s, std::string_view line) {
  word_reader words(line);
  words.next();
  if (words.word.empty() || !is_upper(words.word[0])) {
    line_error(ctx, "Expected surface name to begin with a capital letter.");
    return false;
  }
  surface_component c;
  c.formula = words.word;
  if (words.next() == TOKEN_EMPTY) {
    line_error(ctx, "Expected concentration of surface, mineral name, or kinetic reaction name.");
    return false;
  }
  bool tied_phase = false, tied_rate = false;
  double moles = 0;
  if (number_word(words.word, moles)) {
    c.moles = moles;
  } else if (words.word[0] == '-' || words.word[0] == '.' || is_digit(words.word[0])) {
    line_error(ctx, "Expected number of surface sites in moles.");
    return false;
  } else {
    site_tie tie;
    if (!read_site_tie(ctx.reader, ctx.driver, words, "surface", "surface", tie)) return false;
    tied_phase = !tie.kinetic;
    tied_rate = tie.kinetic;
    c.tie_proportion = tie.proportion;
    if (tied_phase) c.tied_phase = tie.name;
    else c.tied_rate = tie.name;
    c.moles = 1;  // scaled by the amount of the phase or reactant in preparation
  }
  // Optional specific area and grams of the charge record.
  double area = 0, grams = 0;
  bool has_area = false, has_grams = false;
  if (words.next() != TOKEN_EMPTY) {
    if (!number_word(words.word, area)) {
      line_error(ctx, "Expected specific area and mass of sorbent (numbers) after the sites of a surface.");
      return false;
    }
    has_area = true;
    if (words.next() != TOKEN_EMPTY) {
      if (!number_word(words.word, grams)) {
        line_error(ctx, "Expected specific area and mass of sorbent (numbers) after the sites of a surface.");
        return false;
      }
      has_grams = true;
    }
  }
  if (tied_phase) s.tied_to_phases = true;
  if (tied_rate) s.tied_to_kinetics = true;
  c.totals = formula_elements(ctx, c.formula, c.moles);
  c.charge = charge_index(s, surface_name(ctx.driver, c.formula), tied_phase || tied_rate);
  surface_charge& charge = s.charge[static_cast<size_t>(c.charge)];
  if (has_area) charge.specific_area = area;
  if (has_grams) charge.grams = grams;
  s.components.push_back(std::move(c));
  return true;
}

}  // namespace

int read_surface(reading_context& ctx) {
  const auto& options = SURFACE_OPTIONS;
  surface& s = define_entity(ctx, ctx.entities.surfaces, ctx.use.surface);
  s.newly_defined = true;
  for (;;) {
    size_t next = 0;
    int opt = ctx.reader.get_option(options, next);
    if (opt == OPT_END_OF_FILE || opt == OPT_KEYWORD_LINE) break;
    if (opt == OPT_NO_MATCH) {
      line_error(ctx, "Unknown input in SURFACE keyword.");
      continue;
    }
    if (opt == OPT_DATA_LINE) {
      read_site(ctx, s, ctx.reader.line_work);
      continue;
    }
    word_reader words(std::string_view(ctx.reader.line_work).substr(next));
    switch (opt) {
      case 0:
      case 1: {  // equilibrate: the first number of the line is the solution
        bool found = false;
        while (words.next() != TOKEN_EMPTY) {
          long n;
          if (scan_int(words.word, n)) {
            s.equilibrate = true;
            s.solution_number = static_cast<int>(n);
            s.newly_defined = true;
            found = true;
            break;
          }
        }
        if (!found) line_error(ctx, "Expected a solution number with which to equilibrate surface.");
        break;
      }
      case 2:
      case 3: {  // diffuse_layer [thickness, m]
        s.diffuse_layer = true;
        s.thickness = 1e-8;
        double thickness;
        if (words.next() != TOKEN_EMPTY && number_word(words.word, thickness)) {
          // A layer without water, or one thicker than a metre, is no input to calculate with.
          if (std::isfinite(thickness) && thickness > 0 && thickness <= 1) s.thickness = thickness;
          else line_error(ctx, "Expected a diffuse-layer thickness in meters, greater than 0 and at most 1.");
        }
        break;
      }
      case 4:
      case 5:
        s.electrostatic = false;
        break;
      case 6:
        s.only_counter_ions = true;
        break;
      default:
        break;
    }
  }
  if (s.electrostatic) {
    for (const surface_charge& c : s.charge)
      if (!(c.specific_area * c.grams > 0))
        ctx.driver.input_error(c_format("Surface area not defined for %s.\n", c.name.c_str()));
  } else if (s.diffuse_layer) {
    ctx.driver.input_error("Diffuse_layer and no_edl are mutually exclusive options.\n");
  }
  ctx.entities.surfaces.sort();
  return OK;
}

}  // namespace velquar
