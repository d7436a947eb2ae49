#include "base/keywords.h"

#include <cctype>
#include <unordered_map>
#include <vector>

#include "base/nearest_name.h"

namespace velquar {

namespace {

constexpr const char* keyword_table[KEYWORD_COUNT] = {
    "eof", "end", "solution_species", "solution_master_species", "solution", "phases",
    "pure_phases", "reaction", "mix", "use", "save", "exchange_species",
    "exchange_master_species", "exchange", "surface_species", "surface_master_species",
    "surface", "reaction_temperature", "inverse_modeling", "gas_phase", "transport", "debug",
    "selected_output", "select_output", "knobs", "print", "equilibrium_phases", "equilibria",
    "equilibrium", "pure", "title", "comment", "advection", "kinetics",
    "incremental_reactions", "incremental", "rates", "solution_s", "user_print", "user_punch",
    "solid_solutions", "solid_solution", "solution_spread", "spread_solution", "selected_out",
    "select_out", "user_graph", "llnl_aqueous_model_parameters", "llnl_aqueous_model",
    "database", "pitzer"};

const std::unordered_map<std::string, int>& keyword_index() {
  static const std::unordered_map<std::string, int> index = [] {
    std::unordered_map<std::string, int> m;
    for (int i = 0; i < KEYWORD_COUNT; ++i) m.emplace(keyword_table[i], i);
    return m;
  }();
  return index;
}

std::string lower_case(std::string_view word) {
  std::string s(word);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

const char* keyword_name(int number) {
  if (number < 0 || number >= KEYWORD_COUNT) return "";
  return keyword_table[number];
}

std::string nearest_keyword(std::string_view word) {
  std::vector<std::string_view> names;
  for (int i = KEY_END + 1; i < KEYWORD_COUNT; ++i) names.emplace_back(keyword_table[i]);
  std::string name = nearest_name(word, names);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

int find_keyword(std::string_view word) {
  auto it = keyword_index().find(lower_case(word));
  return it == keyword_index().end() ? -1 : it->second;
}

}  // namespace velquar
