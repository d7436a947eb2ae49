#include "input/concentration_units.h"

#include <algorithm>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "base/driver.h"

namespace velquar {

namespace {

// Spellings a user may write, each replaced once (first occurrence), in
// this order: "moles" must go before "mole" and "mol", "grams" before "gram".
constexpr std::pair<const char*, const char*> SPELLINGS[] = {
    {"milli", "m"},        {"micro", "u"},       {"grams", "g"},    {"gram", "g"},
    {"moles", "Mol"},      {"mole", "Mol"},      {"mol", "Mol"},    {"liter", "l"},
    {"kgh", "kgw"},        {"ppt", "g/kgs"},     {"ppm", "mg/kgs"}, {"ppb", "ug/kgs"},
    {"equivalents", "eq"}, {"equivalent", "eq"}, {"equiv", "eq"}};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Drops what follows the first occurrence of `denominator`.
void cut_after(std::string& units, std::string_view denominator) {
  size_t pos = units.find(denominator);
  if (pos != std::string::npos) units.resize(pos + denominator.size());
}

}  // namespace

std::string units_for_message(std::string_view units) {
  std::string shown(units);
  replace_first("kgs", "kg solution", shown);
  replace_first("kgw", "kg water", shown);
  replace_first("/l", "/L", shown);
  replace_first("Mol", "mol", shown);
  return shown;
}

bool normalize_units(Driver& driver, std::string& units, bool alkalinity, bool check_compatibility,
                     std::string_view default_units, bool print, std::string_view master) {
  remove_white(units);
  lower_case(units);
  for (const auto& [written, ours] : SPELLINGS) replace_first(written, ours, units);
  cut_after(units, "/l");
  cut_after(units, "/kgs");
  cut_after(units, "/kgw");

  bool known = std::any_of(CONCENTRATION_UNITS.begin(), CONCENTRATION_UNITS.end(),
                           [&](const char* u) { return units == u; });
  if (!known) {
    if (print) driver.report_error(c_format("Unknown unit, %s.", units.c_str()), NONFATAL);
    return false;
  }
  if (!check_compatibility) return true;

  if (alkalinity) {
    if (replace_first("Mol", "eq", units) && print)
      driver.report_warning("Alkalinity given in moles, assumed to be equivalents.");
  } else if (contains(units, "eq")) {
    if (print) driver.report_error("Only alkalinity can be entered in equivalents.", NONFATAL);
    return false;
  }

  for (const char* denominator : {"/l", "/kgs", "/kgw"})
    if (contains(units, denominator) && contains(default_units, denominator)) return true;
  if (print)
    driver.report_error(
        c_format("Units for master species%s%s, %s, are not compatible with default units, %s.",
                 master.empty() ? "" : " ", std::string(master).c_str(), units_for_message(units).c_str(),
                 units_for_message(default_units).c_str()),
        NONFATAL);
  return false;
}

}  // namespace velquar
