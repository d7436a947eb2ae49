// The model of one calculation: its unknowns, the equation lists that the
// solver replays, and every working value of the calculation (activities,
// molalities, moles, log K at temperature, the model reactions of the
// current basis, master totals, gas values). The database records hold
// none of these: a Model refers to records only through their numbers, so
// that several models can be calculated at once over one database, and a
// copy of a model is an independent calculation that continues from the
// copied state.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chem/balance_terms.h"
#include "chem/database.h"
#include "chem/entities.h"

namespace velquar {

// The least total [mol] of an element that takes part in a calculation. The
// iteration counts a smaller total as none, and a mass balance of none,
// tested relative to its total, could never be met: an element below it is
// left out of the model, and its amount (in the water, on the exchangers and
// surfaces, in the gas phase of the calculation) is dropped, at most this
// much per element and calculation.
constexpr double MIN_TOTAL = 1e-30;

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
// is its row and column in the Jacobian. Pointers to other unknowns and to
// the entities of the calculation point into the model that owns it (a
// copy of the model points into the copy).
struct unknown {
  int kind = UNKNOWN_MASS_BALANCE;
  double moles = 0;  // the amount the equation must meet, or of a phase
  double ln_moles = 0;
  double f = 0;      // value computed from the species by the sum lists
  double sum = 0;    // printed total
  double delta = 0;  // change of element totals by phase transfers
  int number = 0;
  std::string description;
  std::vector<const struct master*> masters;  // first carries the activity
  const struct phase* phase = nullptr;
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

// Entries of the equation lists. A source is an index into the model's
// working values (Model::values); a target is the number of an unknown
// (mass-balance sums), an index into the Jacobian (Jacobian sums) or the
// number of an unknown whose element change is summed (delta sums).
struct unit_term {
  int source;
  int target;
};
struct weighted_term {
  int source;
  int target;
  double coef;
};
struct constant_term {
  int target;
  double coef;
};
// A mass-balance term of a species while the lists are built: the unknown,
// the indices of the species' moles and dg_term, and the coefficient.
struct balance_entry {
  struct unknown* u;
  int source;
  int gamma_source;
  double coef;
};
struct model_species_entry {
  const struct master* master;
  const struct species* species;
  double coef;
};

// The working values of one species, one phase and one master species, by
// position in the array of working values.
enum species_value : int {
  SV_LOG_GAMMA = 0,
  SV_LOG_MOLALITY,
  SV_LOG_ACTIVITY,
  SV_DG_TERM,  // derivative of the moles by ln(gamma) terms
  SV_MOLES,
  SV_LOG_K_T,  // log K at the model's temperature
  SV_SITE_TOTAL,
  SPECIES_VALUES,
};
// Diffuse-layer values of a species: its moles including all layers, their
// ln(gamma) term, and the derivative of the layers' moles by ln(mass of
// aqueous water).
enum dl_species_value : int {
  DL_TOT_G_MOLES = 0,
  DL_DG_TOTAL_G,
  DL_TOT_DH2O_MOLES,
  DL_SPECIES_VALUES,
};
// Diffuse-layer values of a species in the layer of one surface charge:
// its moles there, their ln(gamma) term, their derivative by the potential
// unknown (ln y), by ln(mass of aqueous water) and by the sorbent amount.
enum dl_charge_value : int {
  DL_G_MOLES = 0,
  DL_DG_G_MOLES,
  DL_DX_MOLES,
  DL_DH2O_MOLES,
  DL_DRELATED_MOLES,
  DL_CHARGE_VALUES,
};
enum phase_value : int {
  PV_LOG_K_T = 0,
  PV_PARTIAL_PRESSURE,  // [atm]
  PV_GAS_MOLES,         // moles of the component in the gas phase
  PV_GAS_FRACTION,      // mole fraction in a fixed-pressure gas phase
  PHASE_VALUES,
};
// The working values of one solid-solution component unknown (a phase may
// be a component of more than one solid solution, so they are kept by
// unknown, after the SI values).
enum s_s_value : int {
  SSV_LOG_X = 0,    // log10 mole fraction
  SSV_LOG_LAMBDA,   // log10 activity coefficient
  SSV_DN,           // -d ln(activity) / d(moles of another component), ideal
  SSV_DN_FIRST,     // -d ln(activity) / d(own moles), or by the first component's moles (binary)
  SSV_DN_SECOND,    // -d ln(activity) / d(second component's moles), binary
  S_S_VALUES,
};

// What the model holds of a species or phase beyond numbers: whether it is
// in the model, and its reaction rewritten in the model's master species.
struct record_state {
  int in = FALSE;
  std::optional<reaction> model_reaction;
};

// What the model holds of a master species.
struct master_state {
  int in = FALSE;  // FALSE, TRUE or IN_REWRITTEN
  int in_last_model = FALSE;
  double total = 0;  // moles of the element in the calculation
  struct unknown* unknown = nullptr;
  std::optional<reaction> model_reaction;
  int redox_couple = -1;  // index of its redox couple in Model::couples
};

// The unknowns, owned one by one so that pointers to them stay valid while
// the list grows; a copy copies the records.
class unknown_list : public std::vector<std::unique_ptr<unknown>> {
 public:
  unknown_list() = default;
  unknown_list(const unknown_list& other) : std::vector<std::unique_ptr<unknown>>() { copy_from(other); }
  unknown_list& operator=(const unknown_list& other) {
    if (this != &other) copy_from(other);
    return *this;
  }
  unknown_list(unknown_list&&) = default;
  unknown_list& operator=(unknown_list&&) = default;

 private:
  void copy_from(const unknown_list& other) {
    clear();
    reserve(other.size());
    for (const auto& u : other) push_back(std::make_unique<unknown>(*u));
  }
};

// Everything a model holds; Model adds the copy that relinks the unknowns.
struct model_data {
  // Sizes the per-record arrays for the database (values already held for
  // a record are kept under its number).
  void size_for(const ChemDatabase& db);
  // The same for counts of records numbered 0 .. count - 1.
  void size_records(size_t n_species, size_t n_phases, size_t n_masters);
  // Room for the SI and solid-solution values of every unknown and the
  // diffuse-layer values, and for the list builder's scratch, once the
  // unknowns are built: a rebuild after a change of basis then allocates
  // nothing.
  void size_unknown_values();
  // Takes the storage of `old`'s arrays, each left empty (as in a new
  // model), and the records of species, phases and masters, out of the
  // model, with their reaction slots (set by a build before they are read):
  // what a model made anew keeps of the one it replaces.
  void take_storage_of(model_data& old);

  // ---- working values
  std::vector<double> values;  // species values, phase values, unknown SI values
  std::vector<record_state> species_states;
  std::vector<record_state> phase_states;
  std::vector<master_state> master_states;
  size_t species_count = 0, phase_count = 0;

  int species_value_index(int field, const species& s) const {
    return static_cast<int>(static_cast<size_t>(field) * species_count + static_cast<size_t>(s.number));
  }
  int phase_value_index(int field, const phase& p) const {
    return static_cast<int>(species_count * SPECIES_VALUES + static_cast<size_t>(field) * phase_count +
                            static_cast<size_t>(p.number));
  }
  // The SI of a saturation equation, as the sums read it.
  int si_value_index(const unknown& u) const {
    return static_cast<int>(species_count * SPECIES_VALUES + phase_count * PHASE_VALUES +
                            static_cast<size_t>(u.number));
  }
  int s_s_value_index(int field, const unknown& u) const {
    return si_value_index(u) + static_cast<int>(unknowns.size()) * (field + 1);
  }

  // A value of the species numbered `number`, for loops that hold the
  // number (the master index) and need not visit the species record.
  double& species_value(int field, size_t number) {
    return values[static_cast<size_t>(field) * species_count + number];
  }
  double& log_gamma(const species& s) { return values[species_value_index(SV_LOG_GAMMA, s)]; }
  double& log_molality(const species& s) { return values[species_value_index(SV_LOG_MOLALITY, s)]; }
  double& log_activity(const species& s) { return values[species_value_index(SV_LOG_ACTIVITY, s)]; }
  double& dg_term(const species& s) { return values[species_value_index(SV_DG_TERM, s)]; }
  double& moles(const species& s) { return values[species_value_index(SV_MOLES, s)]; }
  double& log_k_t(const species& s) { return values[species_value_index(SV_LOG_K_T, s)]; }
  double& site_total(const species& s) { return values[species_value_index(SV_SITE_TOTAL, s)]; }
  double log_gamma(const species& s) const { return values[species_value_index(SV_LOG_GAMMA, s)]; }
  double log_molality(const species& s) const { return values[species_value_index(SV_LOG_MOLALITY, s)]; }
  double log_activity(const species& s) const { return values[species_value_index(SV_LOG_ACTIVITY, s)]; }
  double dg_term(const species& s) const { return values[species_value_index(SV_DG_TERM, s)]; }
  double moles(const species& s) const { return values[species_value_index(SV_MOLES, s)]; }
  double log_k_t(const species& s) const { return values[species_value_index(SV_LOG_K_T, s)]; }
  double site_total(const species& s) const { return values[species_value_index(SV_SITE_TOTAL, s)]; }

  // ---- the explicit diffuse layer: working values after the SI and the
  // solid-solution values,
  // first the totals of every species, then the values of every species
  // for each surface charge of the model (dl_charges of them, in the order
  // of their unknowns), then the layer water of each charge.
  int dl_charges = 0;
  size_t dl_base() const {
    return species_count * SPECIES_VALUES + phase_count * PHASE_VALUES + unknowns.size() * (1 + S_S_VALUES);
  }
  size_t dl_value_count() const {
    return dl_charges > 0 ? species_count * (DL_SPECIES_VALUES + static_cast<size_t>(dl_charges) * DL_CHARGE_VALUES) +
                                static_cast<size_t>(dl_charges)
                          : 0;
  }
  int dl_species_index(int field, const species& s) const {
    return static_cast<int>(dl_base() + static_cast<size_t>(field) * species_count + static_cast<size_t>(s.number));
  }
  int dl_charge_index(int field, int charge, const species& s) const {
    return static_cast<int>(dl_base() + species_count * DL_SPECIES_VALUES +
                            (static_cast<size_t>(charge) * DL_CHARGE_VALUES + static_cast<size_t>(field)) *
                                species_count +
                            static_cast<size_t>(s.number));
  }
  int dl_water_index(int charge) const {
    return static_cast<int>(dl_base() + species_count * (DL_SPECIES_VALUES + static_cast<size_t>(dl_charges) *
                                                                                 DL_CHARGE_VALUES) +
                            static_cast<size_t>(charge));
  }
  double& dl_value(int index) { return values[static_cast<size_t>(index)]; }
  double dl_value(int index) const { return values[static_cast<size_t>(index)]; }

  double& log_k_t(const phase& p) { return values[phase_value_index(PV_LOG_K_T, p)]; }
  double& partial_pressure(const phase& p) { return values[phase_value_index(PV_PARTIAL_PRESSURE, p)]; }
  double& gas_moles(const phase& p) { return values[phase_value_index(PV_GAS_MOLES, p)]; }
  double& gas_fraction(const phase& p) { return values[phase_value_index(PV_GAS_FRACTION, p)]; }
  double log_k_t(const phase& p) const { return values[phase_value_index(PV_LOG_K_T, p)]; }
  double partial_pressure(const phase& p) const { return values[phase_value_index(PV_PARTIAL_PRESSURE, p)]; }
  double gas_moles(const phase& p) const { return values[phase_value_index(PV_GAS_MOLES, p)]; }
  double gas_fraction(const phase& p) const { return values[phase_value_index(PV_GAS_FRACTION, p)]; }

  record_state& state(const species& s) { return species_states[static_cast<size_t>(s.number)]; }
  const record_state& state(const species& s) const { return species_states[static_cast<size_t>(s.number)]; }
  record_state& state(const phase& p) { return phase_states[static_cast<size_t>(p.number)]; }
  const record_state& state(const phase& p) const { return phase_states[static_cast<size_t>(p.number)]; }
  master_state& state(const master& m) { return master_states[static_cast<size_t>(m.number)]; }
  const master_state& state(const master& m) const { return master_states[static_cast<size_t>(m.number)]; }

  // Whether a record is in the model, and its reaction in the model (null
  // when it has none).
  int in(const species& s) const { return state(s).in; }
  int in(const phase& p) const { return state(p).in; }
  int in(const master& m) const { return state(m).in; }
  const reaction* model_reaction(const species& s) const { return reaction_of(state(s)); }
  const reaction* model_reaction(const phase& p) const { return reaction_of(state(p)); }
  const reaction* model_reaction(const master& m) const {
    const master_state& st = state(m);
    return st.model_reaction ? &*st.model_reaction : nullptr;
  }
  double total(const master& m) const { return state(m).total; }
  double& total(const master& m) { return state(m).total; }
  unknown* unknown_of(const master& m) const { return state(m).unknown; }
  // The redox reaction of a master species (null when it has none).
  const reaction* redox_reaction(const master& m) const {
    int c = state(m).redox_couple;
    return c >= 0 && c < static_cast<int>(couples.size()) ? &couples[static_cast<size_t>(c)].read_reaction : nullptr;
  }

  // ---- unknowns
  unknown_list unknowns;  // count_unknowns = size()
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
  // The calculation's own copies of the entities it works on (the caller
  // copies them in and takes the results out), so that calculations of
  // different cells touch disjoint data; the pointers below point to them,
  // or to entities a caller lends.
  struct owned_entities {
    std::optional<struct solution> solution;
    std::optional<struct pp_assemblage> pp_assemblage;
    std::optional<struct exchange> exchange;
    std::optional<struct surface> surface;
    std::optional<struct gas_phase> gas_phase;
    std::optional<struct s_s_assemblage> s_s_assemblage;
  } own;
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
    masters_in_model.clear();
    phases_in_model.clear();
    molality_rows.clear();
    molality_terms.clear();
    gamma_rows.clear();
  }
  std::vector<const species*> species_in_model;
  // What the molalities are calculated from, made with the lists: each
  // species of the model that has a molality of its own (aqueous, H+,
  // exchange and surface species), in the order of species_in_model, with
  // the terms of its model reaction after the first, by species number.
  struct molality_row {
    const species* s;
    int number;
    int begin, end;  // its terms in molality_terms
    bool site;       // an exchange or surface species: moles without water
  };
  struct molality_term {
    double coef;
    int number;
  };
  std::vector<molality_row> molality_rows;
  std::vector<molality_term> molality_terms;
  // What the activity coefficients are calculated from: each species of
  // the model, in the order of species_in_model, with its activity model
  // and, for models 0 to 3 and 5, the constants they read (the others read
  // the species record).
  struct gamma_row {
    const species* s;
    int number;
    int model;  // the species' gamma_model
    double z2;  // z squared
    double a, b;  // gamma_a, gamma_b
  };
  std::vector<gamma_row> gamma_rows;
  std::vector<const master*> masters_in_model;  // in != FALSE, in database order
  std::vector<const phase*> phases_in_model;    // in == TRUE, in database order
  // Numbers of the species and phases whose in flag the last list building
  // set TRUE (the next building clears them), and the candidates of one.
  std::vector<int> species_marked_in, phases_marked_in, candidate_scratch;
  std::vector<uint64_t> candidate_bits;  // scratch of the candidates' gathering
  long marked_generation = -1;  // of the candidate index the marks were made with
  std::vector<unit_term> mb_unit;
  std::vector<weighted_term> mb_weighted;
  std::vector<constant_term> jacob_constant;
  std::vector<unit_term> jacob_unit;
  std::vector<weighted_term> jacob_weighted;
  std::vector<weighted_term> delta_sums;
  std::vector<model_species_entry> model_species_list;
  // Scratch of the sort of model_species_list: the rank of each master
  // (by record number, -1: none), the distinct masters, the sorted copy.
  struct species_sort_scratch {
    std::vector<int> rank;
    std::vector<const master*> keys;
    std::vector<int> count;
    std::vector<model_species_entry> sorted;
  } species_sort;
  std::vector<balance_entry> balance_scratch;  // of the list builder
  // Scratch of the list builder: the unknown (number) of each term of a
  // species' model reaction after the first that has one, with the term's
  // coefficient.
  struct term_unknown {
    int unknown;
    double coef;
  };
  std::vector<term_unknown> term_unknowns;
  // Reactions the list building rewrote through the masters of a model (of
  // species and phases whose stored reaction names a master rewritten to
  // another: O2, H2 and their gases in most models), each with what the
  // rewriting read, so that a later building that would read the same
  // takes the result. Kept from model to model.
  struct rewrite_input {
    const master* m = nullptr;
    int in = FALSE;
    std::optional<reaction> model_reaction, redox;  // as they were read
  };
  struct rewritten_reaction {
    const ChemDatabase* db = nullptr;
    unsigned long definitions = 0;  // the database's definitions_revision()
    bool phase = false;
    int number = -1;  // of the species or phase
    std::vector<rewrite_input> inputs;
    std::optional<reaction> couple;  // a phase's: the default couple's reaction, when added
    reaction result;
    bool has_elements = false;  // a species': its balance elements
    elt_list elements;
  };
  std::vector<rewritten_reaction> rewritten;
  std::vector<const master*> rewrite_read;  // scratch: the masters a rewriting read
  bool keep_rewritings = true;  // false while a change of basis builds the lists
  // The species and coefficients of the work reaction while it is
  // rewritten (the names are not needed).
  std::vector<reaction_token> term_scratch;
  // The elements that the valence name of each master reads as, by master
  // number (see append_master_name_elements).
  using secondary_span = name_elements_span;
  std::vector<secondary_span> secondary_spans;
  std::vector<const element*> secondary_entries;

  // ---- the state of the calculation
  // The Jacobian that the lists' targets index (the solver holds it):
  // count_unknowns rows of count_unknowns + 1 entries, the residual last.
  int jacobian_index(int row, int column) const {
    return row * (count_unknowns() + 1) + column;
  }

  // The temperature at which the log K values were last set [degC]; NaN
  // until then.
  double log_k_temp_c = std::numeric_limits<double>::quiet_NaN();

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
  // The temperature at which a_dh and b_dh were computed (NaN: never).
  double dh_temp_c = std::numeric_limits<double>::quiet_NaN(), dh_temp_k = std::numeric_limits<double>::quiet_NaN();
  // Totals for printing, from total_species.
  double ph = 7, pe = 4, ah2o = 1, density = 1;
  // The osmotic coefficient of the Pitzer model (0 with the ion-association
  // model, which calculates none).
  double osmotic = 0;
  double total_h = 0, total_o = 0, cb = 0, total_ions = 0, total_alkalinity = 0,
         total_carbon = 0, total_co2 = 0;
  double moles_o2 = 0, moles_h2 = 0;
  // Settings that the convergence retries alter.
  double pure_phase_column_scale = 1.0;
  double column_scale_limit = 1e-10;

  // ---- a batch reaction's steps
  // The step of a batch reaction whose calculation converged last in this
  // model (0: none since the model was made): the next step of a reaction
  // that is not incremental starts from its state.
  int converged_reaction_step = 0;
  std::vector<double> warm_log_activities;  // scratch of that start, one per master row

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
  // The state for which the unknowns and lists were built as they stand (-1
  // once a change of basis rewrote them), and the species list in the order
  // of that build (printing sorts the live list by molality).
  int built_for_state = -1;
  std::vector<model_species_entry> built_species_list;

 private:
  static const reaction* reaction_of(const record_state& st) {
    return st.model_reaction ? &*st.model_reaction : nullptr;
  }
};

struct Model : model_data {
  Model() = default;
  // A copy is an independent calculation: its unknowns, their links and the
  // links of its master species refer to the copy's own unknowns.
  Model(const Model& other) : model_data(other) { relink(other); }
  Model& operator=(const Model& other) {
    if (this != &other) {
      model_data::operator=(other);
      relink(other);
    }
    return *this;
  }
  Model(Model&&) = default;
  Model& operator=(Model&&) = default;
  // The next calculation starts from nothing of the last one: a model
  // built anew, with no working value, list or unknown of the last. The
  // arrays keep their storage (emptied, as a new model's are), so that a
  // model built again allocates little.
  void forget_last_calculation();

 private:
  // Points every link to an unknown (still into the copied model) at the
  // unknown of the same number in this one, and every link into the copied
  // model's own entities at the same record of this model's.
  void relink(const model_data& other);
};

// Terms a model-reaction slot has room for when it is made, so that the
// reactions rewritten on a change of basis fit without allocating.
constexpr size_t MODEL_REACTION_TERMS = 12;

// Sets a model reaction to a copy of `r` (none when r is null), reusing the
// slot's storage.
void set_model_reaction(std::optional<reaction>& slot, const reaction* r);

}  // namespace velquar
