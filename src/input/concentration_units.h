// Concentration units of solution input: the units the program knows, and
// the rules that turn what a user writes ("ppm", "mmol/kg water") into one
// of them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace velquar {

class Driver;

// Amounts in moles, grams or equivalents, with their milli and micro forms,
// per litre of solution ("/l"), per kilogram of solution ("/kgs") and per
// kilogram of water ("/kgw").
inline constexpr std::array<const char*, 27> CONCENTRATION_UNITS = {
    "Mol/l",    "mMol/l",   "uMol/l",  "g/l",    "mg/l",    "ug/l",    "Mol/kgs",
    "mMol/kgs", "uMol/kgs", "g/kgs",   "mg/kgs", "ug/kgs",  "Mol/kgw", "mMol/kgw",
    "uMol/kgw", "g/kgw",    "mg/kgw",  "ug/kgw", "eq/l",    "meq/l",   "ueq/l",
    "eq/kgs",   "meq/kgs",  "ueq/kgs", "eq/kgw", "meq/kgw", "ueq/kgw"};

// Rewrites `units` in place into the program's spelling and tells whether
// it is one of CONCENTRATION_UNITS. With `check_compatibility`, alkalinity
// in moles becomes equivalents (a warning), other entries in equivalents
// are refused, and the unit must share its denominator with
// `default_units`. With `print` false nothing is reported; a message about
// an entry names its `master` species when given.
bool normalize_units(Driver& driver, std::string& units, bool alkalinity, bool check_compatibility,
                     std::string_view default_units, bool print, std::string_view master = {});

// A unit as the messages show it: "mMol/kgw" becomes "mmol/kg water".
std::string units_for_message(std::string_view units);

}  // namespace velquar
