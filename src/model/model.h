// The model of the one calculation in progress: its unknowns, the equation
// lists that the solver replays, and the state the solver iterates on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chem/database.h"
#include "chem/entities.h"
#include "solver/cl1.h"

namespace velquar {

enum unknown_kind : int {
  UNKNOWN_MASS_BALANCE = 10,
  UNKNOWN_ALKALINITY = 11,
  UNKNOWN_CHARGE_BALANCE = 12,
  UNKNOWN_PHASE_BOUNDARY = 13,
  UNKNOWN_IONIC_STRENGTH = 14,
  UNKNOWN_WATER_ACTIVITY = 15,
  UNKNOWN_MASS_HYDROGEN = 16,
  UNKNOWN_MASS_OXYGEN = 17,
  UNKNOWN_PURE_PHASE = 18,
  UNKNOWN_EXCHANGE = 19,
  UNKNOWN_SURFACE = 20,
  UNKNOWN_SURFACE_CHARGE = 21,
  UNKNOWN_GAS_MOLES = 23,
  UNKNOWN_SS_MOLES = 24,
};

// One equation of the model and the variable that it solves for; `number`
// is its row and column in the Jacobian.
struct unknown {
  int kind = UNKNOWN_MASS_BALANCE;
  double moles = 0;  // the amount the equation must meet, or of a phase
  double ln_moles = 0;
  double f = 0;      // value computed from the species by the sum lists
  double sum = 0;    // printed total
  double delta = 0;  // change of element totals by phase transfers
  int number = 0;
  std::string description;
  std::vector<struct master*> masters;  // first carries the activity
  struct phase* phase = nullptr;
  double si = 0;
  struct gas_phase* gas_phase = nullptr;
  struct concentration* concentration = nullptr;
  struct exchange_component* exchange_component = nullptr;
  struct pure_phase* pure_phase = nullptr;
  struct s_s* s_s = nullptr;
  struct s_s_component* s_s_component = nullptr;
  int s_s_component_number = 0;
  struct surface_component* surface_component = nullptr;
  double related_moles = 0;
  unknown* charge_unknown = nullptr;
  unknown* related_phase_unknown = nullptr;
  struct surface_charge* surface_charge = nullptr;
  double mass_water = 0;
  bool dissolve_only = false;
  bool s_s_present = false;
};

// Entries of the equation lists: sums over addresses of doubles that stay in
// place while the model exists (species, phases, unknowns, the Jacobian).
struct unit_term {
  const double* source;
  double* target;
};
struct weighted_term {
  const double* source;
  double* target;
  double coef;
};
struct constant_term {
  double* target;
  double coef;
};
struct model_species_entry {
  struct master* master;
  struct species* species;
  double coef;
};

struct Model {
  // ---- unknowns
  std::vector<std::unique_ptr<unknown>> unknowns;  // count_unknowns = size()
  int count_unknowns() const { return static_cast<int>(unknowns.size()); }
  unknown* unknown_first = nullptr;
  unknown* unknown_mu = nullptr;
  unknown* unknown_ah2o = nullptr;
  unknown* unknown_mass_h = nullptr;
  unknown* unknown_mass_o = nullptr;
  unknown* unknown_charge_balance = nullptr;
  unknown* unknown_ph = nullptr;
  unknown* unknown_pe = nullptr;
  unknown* unknown_alkalinity = nullptr;
  unknown* unknown_carbon = nullptr;
  unknown* unknown_first_phase_boundary = nullptr;
  unknown* unknown_first_pure_phase = nullptr;
  unknown* unknown_first_surface = nullptr;
  unknown* unknown_gas = nullptr;
  unknown* unknown_first_s_s = nullptr;

  // ---- the entities of the calculation
  struct solution* solution = nullptr;
  struct pp_assemblage* pp_assemblage = nullptr;
  struct exchange* exchange = nullptr;
  struct surface* surface = nullptr;
  struct gas_phase* gas_phase = nullptr;
  struct s_s_assemblage* s_s_assemblage = nullptr;
  std::string description;  // of the solution, for printing

  // The model's copy of the solution's redox couples.
  std::vector<redox_couple> couples;
  int default_couple = 0;

  // ---- equation lists
  void clear_lists() {
    species_in_model.clear();
    mb_unit.clear();
    mb_weighted.clear();
    jacob_constant.clear();
    jacob_unit.clear();
    jacob_weighted.clear();
    delta_sums.clear();
    model_species_list.clear();
  }
  std::vector<species*> species_in_model;
  std::vector<unit_term> mb_unit;
  std::vector<weighted_term> mb_weighted;
  std::vector<constant_term> jacob_constant;
  std::vector<unit_term> jacob_unit;
  std::vector<weighted_term> jacob_weighted;
  std::vector<weighted_term> delta_sums;
  std::vector<model_species_entry> model_species_list;

  // ---- solver state
  std::vector<double> jacobian;  // count_unknowns rows of count_unknowns + 1
  std::vector<double> delta;
  std::vector<double> residual;
  double* jacobian_at(int row, int column) {
    return &jacobian[static_cast<size_t>(row) * static_cast<size_t>(count_unknowns() + 1) +
                     static_cast<size_t>(column)];
  }

  double mu_x = 1e-7;            // ionic strength [mol/kgw]
  double mass_water_aq = 1;      // [kg]
  double mass_water_surfaces = 0;
  double mass_water_bulk = 1;
  double temp_c = 25, temp_k = 298.15;
  int iterations = 0;            // -1 while guesses are made
  bool water_switch = false;
  bool remove_unstable_phases = false;
  bool stop_program = false;
  bool gas_phase_present = false;
  bool diffuse_layer_on = false;
  double current_step_size = 100, current_pe_step_size = 10;
  double a_dh = 0.5, b_dh = 0.33;  // Debye-Hueckel A and B at temp_c
  // Totals for printing, from total_species.
  double ph = 7, pe = 4, ah2o = 1, density = 1;
  double total_h = 0, total_o = 0, cb = 0, total_ions = 0, total_alkalinity = 0,
         total_carbon = 0, total_co2 = 0;
  double moles_o2 = 0, moles_h2 = 0;
  // Settings that the convergence retries alter.
  double pure_phase_column_scale = 1.0;
  double column_scale_limit = 1e-10;

  // ---- memory of the last model (the same-model test)
  bool new_model_requested = true;
  bool same_model = false;
  bool same_temperature = false;
  double last_model_temp_c = -1000;
  std::vector<const struct phase*> last_gas_phases;
  std::vector<std::string> last_s_s_names;
  std::vector<const struct phase*> last_pure_phases;
  std::vector<std::string> last_alternative_formulas;
  std::vector<double> last_si;

  // Work space of the constrained step, kept between iterations.
  cl1_workspace l1;
  std::vector<double> column_scale;
  std::vector<int> l1_row_unknown;
  struct l1_inequality {
    int column;
    double coef;
    double rhs;
  };
  struct step_scratch {
    std::vector<int> objective, equality, cleared;
    std::vector<double> objective_sign, objective_factor, variable_sign, l1_scale;
    std::vector<l1_inequality> inequalities;
  } step;
};

}  // namespace velquar
