#include "model/build.h"

#include <cmath>
#include <numbers>
#include <string_view>

#include "chem/utilities.h"
#include "base/cformat.h"

namespace velquar {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string first_word(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && is_white(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !is_white(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

// The entry's gram formula weight [g/mol, g/eq for alkalinity], found once
// and kept in the entry; false after an input error.
bool find_gfw(const ChemDatabase& db, parse_context& parse, Reporter& report, concentration& c) {
  if (c.gfw > 0) return true;
  if (!c.as.empty()) {
    double weight = 0;
    if (formula_weight(db, parse, report, c.as, weight) != OK) {
      report.input_error(c_format("Could not compute gfw, %s.", c.as.c_str()));
      return false;
    }
    c.gfw = weight;
    // CaCO3 carries two equivalents of alkalinity per mole.
    if (c.description == "Alkalinity" && c.as == "CaCO3") {
      c.gfw /= 2;
      report.report_warning(
          c_format("Equivalent wt for alkalinity should be Ca.5(CO3).5. Using %g g/eq.", c.gfw));
    }
    return true;
  }
  const master* m = db.find_master(first_word(c.description));
  if (m == nullptr) {
    report.input_error(c_format("Could not find gfw, %s.", c.description.c_str()));
    return false;
  }
  c.gfw = m->gfw;
  return true;
}

}  // namespace

int convert_solution_units(const ChemDatabase& db, parse_context& parse, Reporter& report, solution& s,
                           double& mass_water_aq) {
  int status = OK;
  const bool per_litre = contains(s.units, "/l");
  // Solutes per kilogram of solution [g], starting with H+ at the given pH.
  double solutes = std::exp(-s.ph * std::numbers::ln10);
  if (per_litre && !(s.density > 0)) {
    report.input_error(
        c_format("Density of solution %d must be greater than zero.", s.user_number));
    for (concentration& c : s.totals) c.moles = 0;
    mass_water_aq = s.mass_water;
    return ERROR;
  }

  for (concentration& c : s.totals) {
    c.moles = 0;
    if (c.description == "H(1)" || c.description == "E") continue;
    // Alkalinity may be negative (acid waters); other totals count when positive.
    const bool negative_alkalinity =
        c.input_value < 0 && compare_lowered(std::string_view(c.description).substr(0, 3), "alk") == 0;
    if (!(c.input_value > 0) && !negative_alkalinity) continue;
    if (!find_gfw(db, parse, report, c)) {
      status = ERROR;
      continue;
    }
    const std::string& units = c.units;
    double moles = c.input_value;
    if (per_litre) moles /= s.density;  // per litre -> per kg of solution
    if (!units.empty() && units[0] == 'm')
      moles *= 1e-3;
    else if (!units.empty() && units[0] == 'u')
      moles *= 1e-6;

    if (negative_alkalinity) {
      // An excess of acid weighs nothing worth counting in the mass of solutes.
    } else if (contains(units, "g/kgs") || contains(units, "g/l")) {
      solutes += moles;  // grams
    } else if (contains(units, "Mol/kgs") || contains(units, "Mol/l") || contains(units, "eq/l") ||
               contains(units, "eq/kgs")) {
      solutes += moles * c.gfw;
    }
    if (contains(units, "g/") && c.gfw != 0) moles /= c.gfw;
    c.moles = moles;
  }

  if (contains(s.units, "kgs") || per_litre) {
    // Amounts per kg of solution -> per kg of water.
    double water_fraction = 1 - solutes * 0.001;
    if (water_fraction > 0) {
      for (concentration& c : s.totals) c.moles /= water_fraction;
    } else {
      report.input_error(
          c_format("Solutes of solution %d weigh %g g per kg of solution, which leaves no water.",
                   s.user_number, solutes));
      for (concentration& c : s.totals) c.moles = 0;
      status = ERROR;
    }
  }

  mass_water_aq = s.mass_water;
  for (concentration& c : s.totals) c.moles *= mass_water_aq;
  return status;
}

}  // namespace velquar
