// Readers of the database blocks: master species, species (aqueous,
// exchange, surface) and phases. They may stand in the database or in any
// simulation of the input, where they add to or redefine the database.
#pragma once

#include <array>
#include <string_view>

#include "chem/database.h"

namespace velquar {

// The options of SOLUTION_SPECIES, in the order the reader matches them.
inline constexpr std::array<const char*, 16> SOLUTION_SPECIES_OPTIONS = {
    "no_check", "check", "gamma", "mb", "mass_balance", "log_k", "logk", "delta_h", "deltah",
    "analytical_expression", "a_e", "ae", "mole_balance", "llnl_gamma", "co2_llnl_gamma", "gm89"};

// The options of EXCHANGE_SPECIES.
inline constexpr std::array<const char*, 16> EXCHANGE_SPECIES_OPTIONS = {
    "no_check", "check", "mb", "mass_balance", "log_k", "logk", "delta_h", "deltah", "analytical_expression",
    "a_e", "ae", "mole_balance", "gamma", "davies", "offset", "llnl_gamma"};

// The options of SURFACE_SPECIES.
inline constexpr std::array<const char*, 13> SURFACE_SPECIES_OPTIONS = {
    "no_check", "check", "mb", "mass_balance", "log_k", "logk", "delta_h", "deltah", "analytical_expression",
    "a_e", "ae", "mole_balance", "offset"};

// The options of PHASES.
inline constexpr std::array<const char*, 10> PHASES_OPTIONS = {
    "no_check", "check", "log_k", "logk", "delta_h", "deltah", "analytical_expression", "a_e", "ae", "gm89"};

class Driver;
struct reading_context;

int read_solution_master_species(reading_context& ctx);
int read_exchange_master_species(reading_context& ctx);
int read_surface_master_species(reading_context& ctx);
int read_solution_species(reading_context& ctx);
int read_exchange_species(reading_context& ctx);
int read_surface_species(reading_context& ctx);
int read_phases(reading_context& ctx);

// The option readers shared by the species and phase blocks.
int read_logk_option(Driver& driver, std::string_view text, log_k_array& log_k);
int read_delta_h_option(Driver& driver, std::string_view text, double& delta_h, int& units);
int read_analytic_option(Driver& driver, std::string_view text, log_k_array& log_k);
// -gm89 G1 [G2 ... G8]: the 8-term function of ln K (missing numbers 0).
int read_gm89_option(Driver& driver, std::string_view text, log_k_array& log_k);

}  // namespace velquar
