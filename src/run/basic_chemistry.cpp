// The chemistry and run-state functions of the BASIC, evaluated from the
// model of the calculation in progress and the entities in use.

#include <cmath>
#include <span>
#include <string>

#include "run/embedding.h"
#include "basic/tokens.h"
#include "chem/utilities.h"
#include "base/cformat.h"
#include "run/run.h"

namespace velquar {

namespace {

using namespace basic;

// 10 to the power x, as exp(x ln 10).
double ten_to(double x) { return std::exp(x * M_LN10); }

// Values of a species, phase or master that is absent or not applicable.
constexpr double ABSENT_LOG = -99.99;
constexpr double ABSENT_AMOUNT = 1e-99;

// TK adds 273.16, not 273.15: rate expressions written for it rely on it.
constexpr double TK_OFFSET = 273.16;

// The species of that exact name when it is part of the current model.
// Water and the electron always are: every model has an activity of water
// and a pe, even when no equation is written for the electron.
const species* model_species(const Run& run, const std::string& name) {
  const species* s = run.db.find_species(name);
  if (s != nullptr && (s == run.db.species_water || s == run.db.species_electron)) return s;
  return s != nullptr && run.solver.model.in(*s) ? s : nullptr;
}

double act(const Run& run, const std::string& name) {
  const Model& model = run.solver.model;
  const species* s = model_species(run, name);
  if (s == nullptr) return ABSENT_AMOUNT;
  if (s == run.db.species_water || s == run.db.species_electron) return ten_to(model.log_activity(*s));
  return ten_to(model.log_molality(*s) + model.log_gamma(*s));
}

double la(const Run& run, const std::string& name) {
  const Model& model = run.solver.model;
  const species* s = model_species(run, name);
  if (s == nullptr) return ABSENT_LOG;
  // Neither water nor the electron has a molality of its own.
  if (s == run.db.species_water || s == run.db.species_electron) return model.log_activity(*s);
  return model.log_molality(*s) + model.log_gamma(*s);
}

double lm(const Run& run, const std::string& name) {
  const species* s = model_species(run, name);
  if (s == nullptr || s == run.db.species_electron) return ABSENT_LOG;
  return run.solver.model.log_molality(*s);
}

double mol(const Run& run, const std::string& name) {
  const species* s = model_species(run, name);
  if (s == nullptr || s == run.db.species_electron) return ABSENT_AMOUNT;
  return ten_to(run.solver.model.log_molality(*s));
}

// SR and SI: the phase found, in the model, with its model reaction; a
// name that is no phase is warned about.
const phase* model_phase(Run& run, const std::string& name, bool& known) {
  const Model& model = run.solver.model;
  const phase* p = run.db.find_phase(name);
  known = p != nullptr;
  if (!known) {
    run.driver.report_warning(c_format("Mineral %s, not found.", name.c_str()));
    return nullptr;
  }
  return model.in(*p) && model.model_reaction(*p) ? p : nullptr;
}

// log IAP - log K(T) over the phase's model reaction.
double saturation_index(const Model& model, const phase& p) {
  double iap = 0;
  const auto& terms = model.model_reaction(p)->terms;
  for (std::size_t i = 1; i < terms.size(); ++i) iap += terms[i].coef * model.log_activity(*terms[i].species);
  return iap - model.log_k_t(p);
}

double sr(Run& run, const std::string& name) {
  bool known = false;
  const phase* p = model_phase(run, name, known);
  if (!known) return ABSENT_AMOUNT;
  return p ? ten_to(saturation_index(run.solver.model, *p)) : 0;
}

double si(Run& run, const std::string& name) {
  bool known = false;
  const phase* p = model_phase(run, name, known);
  if (!known) return -99;
  return p ? saturation_index(run.solver.model, *p) : ABSENT_LOG;
}

// Total of an element or valence state [mol/kgw]; "water" is the mass of
// water [kg]. A primary master with valence states sums their totals.
double tot(Run& run, const std::string& name) {
  const Model& model = run.solver.model;
  const ChemDatabase& db = run.db;
  if (name == "water") return model.mass_water_aq;
  const master* m = db.find_master(name);
  if (m == nullptr) {
    run.driver.report_warning(c_format("Can not find definition for master species, %s.", name.c_str()));
    return 0;
  }
  double total = reported_total(model, *m);
  if (m->is_primary) {
    bool has_valence_states = false;
    double sum = 0;
    for (const master* v : db.masters())
      if (!v->is_primary && v->element && v->element->primary == m) {
        has_valence_states = true;
        sum += model.total(*v);
      }
    if (has_valence_states) total = sum;
  }
  return total / model.mass_water_aq;
}

// Moles of a phase of the equilibrium-phase assemblage: from its unknown
// while it is in the model, else as stored in the assemblage in use.
double equi(Run& run, const std::string& name) {
  for (const auto& u : run.solver.model.unknowns)
    if (u->kind == UNKNOWN_PURE_PHASE && u->phase != nullptr && compare_no_case(u->phase->name, name) == 0) {
      if (u->moles < 0) u->moles = 0;
      return u->moles;
    }
  if (const pp_assemblage* pp = run.use.pp_assemblage.entity)
    for (const pure_phase& p : pp->pure_phases)
      if (compare_no_case(p.name, name) == 0) return p.moles;
  return 0;
}

// Current moles of a kinetic reactant of the kinetics in use.
double kin(Run& run, const std::string& name) {
  const kinetics* k = run.use.kinetics.entity;
  if (k == nullptr) return 0;
  for (const kinetic_reactant& r : k->components)
    if (compare_no_case(r.rate_name, name) == 0) return r.m;
  run.driver.report_warning(c_format("No data for rate %s in KINETICS keyword.", name.c_str()));
  return 0;
}

// Moles of a gas of the gas phase in use: as the calculation has it while
// its phase is in the model, else as stored in the gas phase.
double gas(Run& run, const std::string& name) {
  const Model& model = run.solver.model;
  const gas_phase* g = model.gas_phase != nullptr ? model.gas_phase : run.use.gas_phase.entity;
  if (g == nullptr) return 0;
  for (const gas_component& c : g->components) {
    if (c.phase == nullptr || compare_no_case(c.phase->name, name) != 0) continue;
    if (model.in(*c.phase) && model.model_reaction(*c.phase) != nullptr) return model.gas_moles(*c.phase);
    return c.moles;
  }
  return 0;
}

// The name of a surface of the model: its master's name up to the first
// "_". A surface with an electrostatic double layer is known by its
// charge-balance unknown, one without by its site unknowns.
std::string surface_name(const unknown& u) {
  const std::string& name = u.masters[0]->element->name;
  return name.substr(0, name.find('_'));
}

// The unknown of the named surface (the first surface without a name), or
// null.
const unknown* surface_unknown(const Model& model, const std::string* wanted) {
  const bool electrostatic = model.surface != nullptr && model.surface->electrostatic;
  for (const auto& u : model.unknowns) {
    if (u->masters.empty() || u->masters[0]->element == nullptr) continue;
    if (u->kind != (electrostatic ? UNKNOWN_SURFACE_CHARGE : UNKNOWN_SURFACE)) continue;
    if (wanted == nullptr || surface_name(*u) == *wanted) return u.get();
  }
  return nullptr;
}

// Whether a surface species sits on a site of the named surface.
bool on_surface(const species& s, const std::string& surface) {
  if (!s.formula_elements) return false;
  for (const elt_entry& e : *s.formula_elements) {
    const master* m = e.element ? e.element->master : nullptr;
    if (m == nullptr || m->kind != SP_SURFACE) continue;
    const std::string& name = e.element->name;
    if (name.substr(0, name.find('_')) == surface) return true;
  }
  return false;
}

// Moles of an element held by the species of a surface [mol].
double surf(Run& run, const std::span<const std::string> names) {
  const Model& model = run.solver.model;
  if (names.empty()) return 0;
  const unknown* u = surface_unknown(model, names.size() > 1 ? &names[1] : nullptr);
  if (u == nullptr) return 0;
  const std::string surface = surface_name(*u);
  double sum = 0;
  for (const species* s : model.species_in_model) {
    if (s->kind != SP_SURFACE || !on_surface(*s, surface)) continue;
    for (const elt_entry& e : *s->formula_elements)
      if (e.element != nullptr && e.element->name == names[0]) sum += model.moles(*s) * e.coef;
  }
  return sum;
}

// The log activity of a potential master species is F psi / (2 RT ln 10):
// psi = ln 10 x log activity x T x 2R/F, with 2R/F in [V/K].
constexpr double VOLTS_PER_KELVIN = 0.00017233699679253004;
constexpr double FARADAY = 96493.5;  // [C/mol]

// Quantities of a surface's electrical double layer: "psi" [V], "charge"
// [eq], "sigma" [C/m2]. The diffuse-layer quantities ("water", elements)
// are 0 without an explicit diffuse layer.
double edl(Run& run, const std::span<const std::string> names) {
  const Model& model = run.solver.model;
  if (names.empty() || model.surface == nullptr) return 0;
  const unknown* u = surface_unknown(model, names.size() > 1 ? &names[1] : nullptr);
  if (u == nullptr) return 0;
  const std::string surface = surface_name(*u);
  const bool electrostatic = model.surface->electrostatic;
  const std::string quantity = lowered(names[0]);
  auto species_charge = [&] {
    double charge = 0;
    for (const species* s : model.species_in_model)
      if (s->kind == SP_SURFACE && on_surface(*s, surface)) charge += s->z * model.moles(*s);
    return charge;
  };
  auto charge = [&] { return !electrostatic || model.diffuse_layer_on ? species_charge() : u->f; };
  if (quantity == "psi") {
    if (!electrostatic || u->masters[0]->species == nullptr) return 0;
    return M_LN10 * model.log_activity(*u->masters[0]->species) * model.temp_k * VOLTS_PER_KELVIN;
  }
  if (quantity == "charge") return charge();
  if (quantity == "sigma") {
    if (!electrostatic || u->surface_charge == nullptr) return 0;
    const double area = u->surface_charge->specific_area * u->surface_charge->grams;
    return area > 0 ? charge() * FARADAY / area : 0;
  }
  // The diffuse layer of the surface: its water [kg] and its ions [mol].
  if (model.dl_charges <= 0 || u->surface_charge == nullptr) return 0;
  if (quantity == "water") return u->surface_charge->mass_water;
  const elt_list ions = sum_diffuse_layer(run.solver, *u->surface_charge, false);
  for (const elt_entry& e : ions)
    if (e.element != nullptr && e.element->name == names[0]) return e.coef;
  return 0;
}

bool in_column_state(int state) { return state == STATE_TRANSPORT || state == STATE_ADVECTION; }

}  // namespace

double run_host::call_function(const basic_call& call) {
  Run& run = run_;
  const Model& model = run.solver.model;
  const int state = run.driver.calc_state;
  const rate_inputs& rate = run.basic.rate;
  static const std::string no_name;
  const std::string& name = call.names.empty() ? no_name : call.names[0];
  switch (call.token) {
    case TOKEN_ACT: return act(run, name);
    case TOKEN_LA: return la(run, name);
    case TOKEN_LM: return lm(run, name);
    case TOKEN_MOL: return mol(run, name);
    case TOKEN_SR: return sr(run, name);
    case TOKEN_SI: return si(run, name);
    case TOKEN_TOT: return tot(run, name);
    case TOKEN_EQUI: return equi(run, name);
    case TOKEN_KIN: return kin(run, name);
    case TOKEN_GAS: return gas(run, name);
    case TOKEN_SURF: return surf(run, call.names);
    case TOKEN_EDL: return edl(run, call.names);
    case TOKEN_S_S:
    case TOKEN_MISC1:
    case TOKEN_MISC2: {
      // The solid solutions of the calculation: component moles, and the
      // gap edges (mole fractions of component 2; 1 without a gap).
      const s_s_assemblage* a = run.use.s_s_assemblage.in_use ? model.s_s_assemblage : nullptr;
      if (a == nullptr) return 0;
      if (call.token == TOKEN_S_S) {
        for (const auto& u : model.unknowns)
          if (u->kind == UNKNOWN_SS_MOLES && compare_no_case(u->description, name) == 0) return u->moles;
        return 0;
      }
      for (const s_s& s : a->s_s) {
        if (compare_no_case(s.name, name) == 0) {
          if (!s.miscibility) return 1;
          return call.token == TOKEN_MISC1 ? s.xb1 : s.xb2;
        }
      }
      return 0;
    }
    case TOKEN_MU: return model.mu_x;
    // 0 with the ion-association model, which calculates none.
    case TOKEN_OSMOTIC: return model.osmotic;
    case TOKEN_ALK: return model.total_alkalinity / model.mass_water_aq;
    case TOKEN_CHARGE_BALANCE: return model.cb;
    case TOKEN_PERCENT_ERROR: return model.total_ions > 0 ? 100 * model.cb / model.total_ions : 0.0;
    case TOKEN_TC: return model.temp_c;
    case TOKEN_TK: return model.temp_c + TK_OFFSET;
    case TOKEN_RXN: return state == STATE_REACTION ? run.step_amount : 0;
    // In transport the distance of the cell centre [m]; in advection the
    // cell number.
    case TOKEN_DIST: {
      const transport_settings& t = run.column.transport;
      if (state == STATE_TRANSPORT)
        return t.has_record(run.cell_number) ? t.cell[static_cast<size_t>(run.cell_number - 1)].mid_cell_x : 0;
      return state == STATE_ADVECTION ? run.cell_number : 0;
    }
    case TOKEN_CELL_NO: return in_column_state(state) ? run.cell_number : 0;
    case TOKEN_STEP_NO:
      if (state == STATE_TRANSPORT) return run.column.transport.shift;
      if (state == STATE_ADVECTION) return run.column.advection.shift;
      return state == STATE_REACTION ? run.reaction_step_number : 0;
    case TOKEN_SIM_NO: return run.driver.simulation_number;
    case TOKEN_TIME: return rate.time_step;
    case TOKEN_SIM_TIME:
    case TOKEN_TOTAL_TIME: {
      const double initial = call.token == TOKEN_TOTAL_TIME && in_column_state(state) ? run.column.initial_time : 0;
      if (run.use.kinetics.in_use) return initial + rate.sim_time;
      if (state == STATE_TRANSPORT) return initial + run.column.transport.shift * run.column.transport.timest;
      if (state == STATE_ADVECTION) {
        const advection_settings& a = run.column.advection;
        if (call.token == TOKEN_SIM_TIME && !a.time_step_defined) return a.shift;
        return initial + a.shift * a.time_step;
      }
      return 0;
    }
    case TOKEN_M: return rate.m;
    case TOKEN_M0: return rate.m0;
    case TOKEN_PARM: {
      int i = call.integers.empty() ? 0 : call.integers[0];
      if (i < 1 || static_cast<std::size_t>(i) > rate.parameters.size())
        report_basic_error(*this, "Parameter subscript out of range.");
      return rate.parameters[static_cast<std::size_t>(i - 1)];
    }
    case TOKEN_GET: {
      const double* v = run.basic.saved.find(call.integers);
      return v ? *v : 0;
    }
    case TOKEN_EXISTS: return run.basic.saved.find(call.integers) ? 1 : 0;
    default:
      return basic_host::call_function(call);
  }
}

}  // namespace velquar
