// Readers of the database blocks: master species, species (aqueous,
// exchange, surface) and phases. They may stand in the database or in any
// simulation of the input, where they add to or redefine the database.
#pragma once

#include <string_view>

#include "chem/database.h"

namespace velquar {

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

}  // namespace velquar
