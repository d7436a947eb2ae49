#include "output/print_results.h"

#include <algorithm>
#include <cmath>

#include "base/cformat.h"
#include "base/driver.h"
#include "base/settings.h"
#include "chem/entities.h"
#include "chem/log_k.h"
#include "chem/use.h"
#include "chem/utilities.h"
#include "chem/work_reaction.h"
#include "solver/solver.h"
#include "output/print_exchange.h"
#include "output/print_surface.h"
#include "output/print_gas_phase.h"
#include "output/print_position.h"
#include "output/print_solid_solutions.h"

namespace velquar {

namespace {

constexpr double LN10 = M_LN10;
// Eh = pe ln10 RT/F [V]: R [kJ/(mol K)] and 1/F [mol/kJ per V].
constexpr double R_KJ = 0.0083147;
constexpr double INVERSE_FARADAY_KJ = 0.010363392352852782;

// log IAP of a phase from its model reaction.
double log_iap(const Model& model, const phase& p) {
  double iap = 0;
  const auto& terms = model.model_reaction(p)->terms;
  // Term 0 is the phase itself, so the sum starts at 1 and takes coefficient times log activity of
  // the remaining species. The reaction is dereferenced untested; callers check model_reaction
  // first.
  for (size_t i = 1; i < terms.size(); ++i) iap += terms[i].coef * model.log_activity(*terms[i].species);
  return iap;
}

}  // namespace

int print_totals(Driver& driver, const Model& model) {
  Stream& out = driver.output_stream;
  driver.write_centered_title("Solution composition");
  out.print("\t%-15s%12s%12s\n\n", "Elements", "Molality", "Moles");
  bool written = false;
  for (const auto& up : model.unknowns) {
    const unknown& u = *up;
    if (&u == model.unknown_alkalinity) {
      // The alkalinity of the solution [eq/kgw, eq], the quantity entered.
      out.print("\t%-15s%12.3e%12.3e\n", u.description.c_str(), model.total_alkalinity / model.mass_water_aq,
                model.total_alkalinity);
      written = true;
      continue;
    }
    if (&u == model.unknown_ph || &u == model.unknown_pe) continue;
    if (u.kind == UNKNOWN_CHARGE_BALANCE) {
      out.print("\t%-15s%12.3e%12.3e", u.description.c_str(), u.sum / model.mass_water_aq, u.sum);
      out.print("  Charge balance\n");
      written = true;
    } else if (u.kind == UNKNOWN_PHASE_BOUNDARY) {
      out.print("\t%-15s%12.3e%12.3e", u.description.c_str(), u.sum / model.mass_water_aq, u.sum);
      out.print("  Equilibrium with %s\n", u.phase->name.c_str());
      written = true;
    } else if (u.kind == UNKNOWN_MASS_BALANCE) {
      out.print("\t%-15s%12.3e%12.3e\n", u.description.c_str(), u.sum / model.mass_water_aq, u.sum);
      written = true;
    }
  }
  if (!written) out.print("\t%-15s", "Pure water\n");
  out.print("\n");
  return OK;
}

int print_description(Driver& driver, const ChemDatabase& db, const Model& model) {
  Stream& out = driver.output_stream;
  driver.write_centered_title("Description of solution");
  out.print("%45s%7.3f    ", "pH  = ", -model.log_activity(*db.species_h_plus));
  const unknown* ph = model.unknown_ph;
  if (ph == nullptr) out.print("\n");
  else if (ph->kind == UNKNOWN_CHARGE_BALANCE) out.print("  Charge balance\n");
  else if (ph->kind == UNKNOWN_PHASE_BOUNDARY) out.print("  Equilibrium with %s\n", ph->phase->name.c_str());
  else if (ph->kind == UNKNOWN_ALKALINITY) out.print("  Adjust alkalinity\n");
  else out.print("\n");
  out.print("%45s%7.3f    ", "pe  = ", -model.log_activity(*db.species_electron));
  const unknown* pe = model.unknown_pe;
  if (pe == nullptr) out.print("\n");
  else if (pe->kind == UNKNOWN_CHARGE_BALANCE) out.print("  Charge balance\n");
  else if (pe->kind == UNKNOWN_PHASE_BOUNDARY) out.print("  Equilibrium with %s\n", pe->phase->name.c_str());
  else out.print("  Adjusted to redox equilibrium\n");
  out.print("%45s%7.3f\n", "Activity of water  = ", std::exp(model.log_activity(*db.species_water) * LN10));
  if (db.pitzer.defined()) out.print("%45s%7.3f\n", "Osmotic coefficient  = ", model.osmotic);
  out.print("%45s%11.3e\n", "Ionic strength  = ", model.mu_x);
  out.print("%45s%11.3e\n", "Mass of water (kg)  = ", model.mass_water_aq);
  if (model.unknown_alkalinity == nullptr)
    out.print("%45s%11.3e\n", "Total alkalinity (eq/kg)  = ", model.total_alkalinity / model.mass_water_aq);
  if (model.unknown_carbon == nullptr)
    out.print("%45s%11.3e\n", "Total carbon (mol/kg)  = ", model.total_carbon / model.mass_water_aq);
  out.print("%45s%11.3e\n", "Total CO2 (mol/kg)  = ", model.total_co2 / model.mass_water_aq);
  out.print("%45s%7.3f\n", "Temperature (deg C)  = ", model.temp_c);
  out.print("%45s%11.3e\n", "Electrical balance (eq)  = ", model.cb);
  out.print("%45s%6.2f\n", "Percent error, 100*(Cat-|An|)/(Cat+|An|)  = ",
            model.total_ions > 0 ? 100 * model.cb / model.total_ions : 0.0);
  out.print("%45s%3d\n", "Iterations  = ", model.iterations);
  out.print("%45s%e\n", "Total H  = ", model.total_h);
  out.print("%45s%e\n", "Total O  = ", model.total_o);
  out.print("\n");
  return OK;
}

int print_eh(Driver& driver, Solver& solver) {
  const ChemDatabase& db = solver.db;
  const Model& model = solver.model;
  Stream& out = driver.output_stream;
  const double tk = model.temp_c + 273.15;
  const auto masters = db.masters();
  bool first = true;
  for (size_t i = 0; i < masters.size(); ++i) {
    const master& a = *masters[i];
    if (a.is_primary || model.in(a) != TRUE) continue;
    const master* primary = a.element ? a.element->primary : nullptr;
    for (size_t j = i + 1; j < masters.size(); ++j) {
      const master& b = *masters[j];
      if (model.in(b) != TRUE) continue;
      if (b.element == nullptr || b.element->primary != primary) break;
      if (rewrite_master_to_master(solver, b, a) != OK) continue;
      if (work_make_defined(solver.parse, driver, "e-") != OK) continue;
      double log_k = log_k_at(solver.parse.work_reaction.log_k_data, tk);
      double pe = -log_k;
      const auto& terms = solver.parse.work_reaction.terms;
      for (size_t t = 1; t < terms.size(); ++t) pe -= terms[t].coef * model.log_activity(*terms[t].species);
      double eh = pe * LN10 * tk * R_KJ * INVERSE_FARADAY_KJ;
      if (first) {
        driver.write_centered_title("Redox couples");
        out.print("\t%-15s%12s%12s\n\n", "Redox couple", "pe", "Eh (volts)");
        first = false;
      }
      std::string name = a.element->name + "/" + b.element->name;
      out.print("\t%-15s%12.4f%12.4f\n", name.c_str(), pe, eh);
    }
  }
  if (!first) out.print("\n");
  return OK;
}

int print_species(Driver& driver, const ChemDatabase& db, Model& model) {
  Stream& out = driver.output_stream;
  driver.write_centered_title("Distribution of species");
  out.print("\t%-15s%12s%12s%10s%10s%10s\n", " ", " ", " ", "Log   ", "Log   ", "Log ");
  out.print("\t%-15s%12s%12s%10s%10s%10s\n\n", "Species", "Molality", "Activity", "Molality", "Activity", "Gamma");
  model.log_molality(*db.species_water) = model.log_activity(*db.species_water);
  const master* h_master = db.species_h_plus->secondary ? db.species_h_plus->secondary : db.species_h_plus->primary;
  std::string group = h_master ? h_master->element->name : "";
  for (const model_species_entry& e : model.model_species_list) {
    const species& s = *e.species;
    if (s.kind == SP_EXCHANGE || s.kind == SP_SURFACE) continue;
    const species* ms = e.master->species;
    const master* m = ms && ms->secondary ? ms->secondary : (ms && ms->primary ? ms->primary : e.master);
    if (m->element->name != group) {
      group = m->element->name;
      out.print("%-14s%12.3e\n", group.c_str(), model.total(*m) / model.mass_water_aq);
    }
    const double log_molality = model.log_molality(s), log_gamma = model.log_gamma(s);
    double molality = s.kind == SP_WATER ? std::exp(log_molality * LN10) : model.moles(s) / model.mass_water_aq;
    out.print("\t%-15s%12.3e%12.3e%10.3f%10.3f%10.3f\n", s.name.c_str(), molality,
              exp10_limited(log_molality + log_gamma), log_molality, log_molality + log_gamma, log_gamma);
  }
  out.print("\n");
  return OK;
}

int print_saturation_indices(Driver& driver, const ChemDatabase& db, const Model& model) {
  Stream& out = driver.output_stream;
  driver.write_centered_title("Saturation indices");
  out.print("\t%-15s%7s%8s%8s\n\n", "Phase", "SI", "log IAP", "log KT");
  for (const phase* pp : db.phases()) {
    const phase& p = *pp;
    if (!model.in(p) || p.kind != SP_SOLID || !model.model_reaction(p)) continue;
    double iap = log_iap(model, p);
    const double log_k_t = model.log_k_t(p);
    out.print("\t%-15s%7.2f%8.2f%8.2f  %s\n", p.name.c_str(), iap - log_k_t, iap, log_k_t, p.formula.c_str());
  }
  out.print("\n");
  return OK;
}

int print_using(Stream& out, const entity_store& entities, const use_record& use) {
  // The numbers are the user's; the entities may be the working copies.
  if (use.mix.entity) {
    out.print("Using mix %d.\t%s\n", use.mix.number, use.mix.entity->description.c_str());
  } else {
    const solution* s = use.solution.in_use ? entities.solutions.find(use.solution.number) : nullptr;
    if (s) out.print("Using solution %d.\t%s\n", use.solution.number, s->description.c_str());
  }
  auto line = [&](const char* what, const auto& slot) {
    if (slot.entity) out.print("Using %s %d.\t%s\n", what, slot.number, slot.entity->description.c_str());
  };
  line("exchange", use.exchange);
  line("surface", use.surface);
  line("pure phase assemblage", use.pp_assemblage);
  line("solid solution assemblage", use.s_s_assemblage);
  line("gas phase", use.gas_phase);
  line("temperature", use.temperature);
  line("reaction", use.irrev);
  line("kinetics", use.kinetics);
  out.print("\n");
  return OK;
}

int print_mix(Driver& driver, const entity_store& entities, const use_record& use) {
  const mix* m = use.mix.entity;
  if (m == nullptr) return OK;
  Stream& out = driver.output_stream;
  out.print("Mixture %d.\t%s\n\n", m->user_number, m->description.c_str());
  for (const mix_component& c : m->components) {
    const solution* s = entities.solutions.find(c.solution_number);
    if (s == nullptr) {
      driver.input_error(c_format("Solution %d not found.", c.solution_number));
      break;
    }
    out.print("\t%11.3e Solution %d\t%-55s\n", c.fraction, c.solution_number, s->description.c_str());
  }
  out.print("\n");
  return OK;
}

int print_reaction(Stream& out, const use_record& use, const print_position& at) {
  const irreversible_reaction* r = use.irrev.entity;
  if (r == nullptr) return OK;
  out.print("Reaction %d.\t%s\n\n", r->user_number, r->description.c_str());
  out.print("\t%11.3e moles of the following reaction have been added:\n\n", at.step_amount);
  out.print("\t%-15s%10s\n", " ", "Relative");
  out.print("\t%-15s%10s\n\n", "Reactant", "moles");
  for (const name_coef& nc : r->list) out.print("\t%-15s%10.2f\n", nc.name.c_str(), nc.coef);
  out.print("\n");
  out.print("\t%-15s%10s\n", " ", "Relative");
  out.print("\t%-15s%10s\n", "Element", "moles");
  for (const elt_entry& e : r->elements) out.print("\t%-15s%10.2f\n", e.element->name.c_str(), e.coef);
  out.print("\n");
  return OK;
}

namespace {

// The time elapsed up to the end of batch step k with incremental
// reactions [s].
double incremented_time(const kinetics& k, int step) {
  // An empty list must return here, because size() - 1 below would wrap around.
  if (k.steps.empty()) return 0;
  // A negative step_count splits steps[0] into that many equal parts. With -4 and 100 s, step 3
  // has reached 75 s, and steps past the fourth stay at 100 s.
  if (k.step_count < 0) {
    const int m = -k.step_count;
    return m < step ? k.steps[0] : step * k.steps[0] / m;
  }
  double sum = 0;
  // The last entry repeats once the list runs out: for steps of 10 and 20 s, step 3 gives 10 + 20
  // + 20 = 50 s.
  for (int i = 0; i < step; ++i) sum += k.steps[std::min<size_t>(static_cast<size_t>(i), k.steps.size() - 1)];
  return sum;
}

}  // namespace

int print_kinetics(Driver& driver, const entity_store& entities, const use_record& use, const print_position& at) {
  if (use.kinetics.entity == nullptr) return OK;
  // A column cell's kinetics are its own; a batch reaction's the working copy -2.
  const int state = driver.calc_state;
  const kinetics* k = state == STATE_TRANSPORT || state == STATE_ADVECTION ? use.kinetics.entity
                                                                           : entities.kinetics_list.find(-2);
  if (k == nullptr) return OK;
  Stream& out = driver.output_stream;
  out.print("Kinetics %d.\t%s\n\n", use.kinetics.number, k->description.c_str());
  if (at.incremental)
    out.print("\tTime step: %g seconds  (Incremented time: %g seconds)\n\n", at.time_step,
              incremented_time(*k, at.reaction_step));
  else
    out.print("\tTime step: %g seconds\n\n", at.time_step);
  out.print("\t%-15s%12s%12s   %-15s%12s\n\n", "Rate name", "Delta Moles", "Total Moles", "Reactant", "Coefficient");
  for (const kinetic_reactant& r : k->components) {
    // Delta moles: the change of the reactant, negative as it dissolves.
    out.print("\t%-15s%12.3e%12.3e", r.rate_name.c_str(), -r.moles, r.m);
    for (size_t j = 0; j < r.list.size(); ++j) {
      if (j == 0) out.print("   %-15s%12g\n", r.list[j].name.c_str(), r.list[j].coef);
      else out.print("\t%39s   %-15s%12g\n", " ", r.list[j].name.c_str(), r.list[j].coef);
    }
    if (r.list.empty()) out.print("\n");
  }
  out.print("\n");
  return OK;
}

int print_pp_assemblage(Driver& driver, Model& model, const use_record& use) {
  const pp_assemblage* a = use.pp_assemblage.entity;
  if (a == nullptr) return OK;
  Stream& out = driver.output_stream;
  driver.write_centered_title("Phase assemblage");
  out.print("%72s\n", "Moles in assemblage");
  out.print("\t%-15s%7s%8s%8s", "Phase", "SI", "log IAP", "log KT");
  out.print("%11s%11s%11s", "Initial", "Final", "Delta");
  out.print("\n\n");
  for (const auto& up : model.unknowns) {
    unknown& u = *up;
    if (u.kind != UNKNOWN_PURE_PHASE) continue;
    const phase* p = u.phase;
    if (p && model.in(*p) && model.model_reaction(*p)) {
      double iap = log_iap(model, *p);
      const double log_k_t = model.log_k_t(*p);
      out.print("\t%-15s%7.2f%8.2f%8.2f", u.description.c_str(), iap - log_k_t, iap, log_k_t);
    } else {
      out.print("\t%-15s%23s", u.description.c_str(), "Element not present.");
    }
    if (u.moles < 0) u.moles = 0;
    const pure_phase* pp = u.pure_phase;
    double initial = pp ? pp->moles + pp->delta : 0;
    std::string text = c_format("%11.3e%11.3e%11.3e", initial, u.moles, u.moles - initial);
    if (!(u.moles > 0) && text.size() >= 22) text.replace(11, 11, std::string(11, ' '));
    if (pp && !pp->alternative_formula.empty())
      out.print("\n\t\t%-15s%-15s%33s\n", pp->alternative_formula.c_str(), " is reactant", text.c_str());
    else
      out.print("%33s\n", text.c_str());
  }
  out.print("\n");
  return OK;
}

int print_results(Driver& driver, Solver& solver, const entity_store& entities, const use_record& use,
                  const Settings& settings, const print_position& at, const std::function<void()>& user_print) {
  const print_flags& flags = settings.print;
  if (!flags.all) return OK;
  Model& model = solver.model;
  const ChemDatabase& db = solver.db;
  const int state = driver.calc_state;
  // Every block sees the species in the order of this calculation's
  // molalities, never in one left by the model's last calculation (another
  // cell of a column, on another thread).
  if (flags.species || flags.exchange || flags.surface) {
    model.log_molality(*db.species_water) = model.log_activity(*db.species_water);
    sort_model_species_list(model, true);
  }
  if (state > STATE_INITIAL_GAS && flags.use) {
    print_using(driver.output_stream, entities, use);
    print_mix(driver, entities, use);
    print_reaction(driver.output_stream, use, at);
  }
  if (state > STATE_INITIAL_GAS && flags.kinetics) print_kinetics(driver, entities, use, at);
  user_print();
  if (flags.gas_phase && use.gas_phase.entity) print_gas_phase(driver, model, *use.gas_phase.entity);
  if (flags.pure_phase) print_pp_assemblage(driver, model, use);
  if (flags.solid_solutions) print_solid_solutions(driver, model, use);
  if (flags.surface && use.surface.entity) print_surface(driver, solver);
  if (flags.exchange && use.exchange.entity) print_exchange(driver, model, use);
  if (flags.totals) {
    print_totals(driver, model);
    print_description(driver, db, model);
  }
  if (flags.eh) print_eh(driver, solver);
  if (flags.species) print_species(driver, db, model);
  if (flags.saturation_indices) print_saturation_indices(driver, db, model);
  return OK;
}

}  // namespace velquar
