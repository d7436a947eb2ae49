// Readers of the PRINT, KNOBS (and DEBUG) and SELECTED_OUTPUT blocks.
#pragma once

#include <array>

namespace velquar {

struct reading_context;

// The options of each block, as the readers match them.
inline constexpr std::array<const char*, 32> PRINT_OPTIONS = {
      "reset", "gas_phase", "pure_phase", "surface", "exchange", "totals", "eh", "species",
      "saturation_indices", "si", "reaction", "mix", "use", "selected_output",
      "equilibrium_phases", "equilibria", "equilibrium", "pure", "other", "status", "inverse",
      "kinetics", "dump", "user_print", "user_pr", "solid_solution", "solid_solutions",
      "inverse_modeling", "headings", "heading", "user_graph", "echo_input"};
inline constexpr std::array<const char*, 15> KNOBS_OPTIONS = {
      "iterations", "tolerance", "step_size", "pe_step_size", "scale_pure_phases",
      "diagonal_scale", "debug_model", "debug_prep", "debug_set", "debug_inverse", "logfile",
      "log_file", "debug_diffuse_layer", "delay_mass_water", "convergence_tolerance"};
inline constexpr std::array<const char*, 49> SELECTED_OUTPUT_OPTIONS = {
      "file", "totals", "molalities", "activities", "pure_phases", "si",
      "saturation_indices", "gases", "equilibrium_phases", "equilibria", "equilibrium",
      "pure", "inverse", "kinetic_reactants", "kinetics", "solid_solutions",
      "inverse_modeling", "reset", "simulation", "sim", "state", "solution", "soln",
      "distance", "dist", "time", "step", "reaction", "rxn", "temperature", "temp", "ph",
      "pe", "alkalinity", "alk", "ionic_strength", "mu", "water", "high_precision",
      "user_punch", "mol", "kin", "charge_balance", "percent_error", "selected_out",
      "selected_output", "clean_file", "separator", "osmotic"};

int read_print(reading_context& ctx);
int read_knobs(reading_context& ctx);
int read_selected_output(reading_context& ctx);

}  // namespace velquar
