#include "output/input_writer.h"

#include <cmath>

#include "base/cformat.h"
#include "base/reporter.h"
#include "base/stream.h"
#include "chem/entities.h"
#include "chem/use.h"
#include "chem/utilities.h"
#include "model/model.h"

namespace velquar {

void write_reaction_block(const entity_store& entities, Stream& out, int n, int as) {
  const irreversible_reaction* r = entities.irrevs.find(n);
  if (r == nullptr) return;
  out.print("REACTION %d\n", as == -999 ? n : as);
  for (const name_coef& nc : r->list) out.print("\t%-15s%15.6e\n", nc.name.c_str(), nc.coef);
  // Amounts in moles (the default unit), so that mmol or umol steps read
  // back as the same amounts.
  double to_moles = 1;
  const char unit = r->units.empty() ? '\0' : r->units[0];
  if (unit == 'm') to_moles = 1e-3;
  else if (unit == 'u') to_moles = 1e-6;
  else if (unit == 'n') to_moles = 1e-9;
  if (r->step_count <= 0 && !r->steps.empty()) {
    out.print("\t%15.6e in %d step", r->steps[0] * to_moles, -r->step_count);
  } else {
    for (double amount : r->steps) out.print("%15.6e", amount * to_moles);
  }
  out.print("\n");
}

void write_kinetics_block(const entity_store& entities, Stream& out, int n, int as) {
  const kinetics* k = entities.kinetics_list.find(n);
  if (k == nullptr) return;
  out.print("KINETICS  %d\n", as == -999 ? n : as);
  for (const kinetic_reactant& r : k->components) {
    out.print("%-15s\n", r.rate_name.c_str());
    out.print("\t-formula ");
    for (const kinetic_name_coef& nc : r.list) out.print("   %s  %12.3e", nc.name.c_str(), nc.coef);
    out.print("\n");
    out.print("\t-tol %15.2e\n", r.tol);
    out.print("\t-m0  %15.6e\n", r.m0);
    out.print("\t-m   %15.6e\n", r.m);
    if (!r.parameters.empty()) {
      out.print("\t-parm");
      for (double p : r.parameters) out.print("%15.6e", p);
      out.print("\n");
    }
  }
  out.print("\t-step_divide   %15.6e\n", k->step_divide);
}

void write_solution_block(const entity_store& entities, Stream& out, int n, int as) {
  const solution* s = entities.solutions.find(n);
  if (s == nullptr) return;
  out.print("SOLUTION %d\n", as == -999 ? n : as);
  out.print("\tunits  mol/kgw\n");
  out.print("\ttemp  %.12g\n", s->temp_c);
  // Digits enough for a restart to speciate the same solution again.
  out.print("\tpH    %.15f\n", s->ph);
  out.print("\tpe    %.15f\n", s->pe_value);
  out.print("\twater %.15f\n", s->mass_water);
  for (const concentration& c : s->totals) {
    out.print("\t%-6s", c.description.c_str());
    out.print(" %22.15e\n", s->mass_water > 0 ? c.moles / s->mass_water : c.moles);
  }
}

void write_equilibrium_phases_block(const entity_store& entities, Stream& out, int n, int as) {
  const pp_assemblage* a = entities.pp_assemblages.find(n);
  if (a == nullptr) return;
  out.print("EQUILIBRIUM_PHASES %d\n", as == -999 ? n : as);
  for (const pure_phase& p : a->pure_phases) {
    out.print("\t%-15s%15.6e", p.name.c_str(), p.si);
    if (!p.alternative_formula.empty()) out.print("\t%-15s%15.6e", p.alternative_formula.c_str(), p.moles);
    else out.print("%15.6e", p.moles);
    if (p.dissolve_only) out.print("  dissolve_only");
    out.print("\n");
  }
}

void write_exchange_block(const entity_store& entities, Stream& out, int n, int as) {
  const exchange* x = entities.exchangers.find(n);
  if (x == nullptr) return;
  out.print("EXCHANGE %d\n", as == -999 ? n : as);
  for (const exchange_component& c : x->components) {
    if (!c.tied_phase.empty()) {
      out.print("\t%-15s", c.formula.c_str());
      out.print("\t%-15s%15.6e\n", c.tied_phase.c_str(), c.tie_proportion);
      continue;
    }
    // The sites, as moles of the exchange element: "-equil" gives them the
    // composition in equilibrium with the solution of the same number (a
    // line per element of the composition would not read back as sites).
    const element* site = c.master ? c.master->element : nullptr;
    double moles = 0;
    for (const elt_entry& e : c.totals)
      if (e.element == site) moles += e.coef;
    out.print("\t%-15s", site ? site->name.c_str() : c.formula.c_str());
    out.print("%22.15e", moles);
    if (!c.tied_rate.empty()) out.print("\t%-15s%15.6e", c.tied_rate.c_str(), c.tie_proportion);
    out.print("\n");
  }
  out.print("\t-equil  %d\n", as == -999 ? n : as);
}

void write_surface_block(const entity_store& entities, Stream& out, int n, int as) {
  const surface* s = entities.surfaces.find(n);
  if (s == nullptr) return;
  out.print("SURFACE %d\n", as == -999 ? n : as);
  for (const surface_component& c : s->components) {
    for (const elt_entry& e : c.totals) {
      if (e.element == nullptr || e.element->master == nullptr || e.element->master->kind != SP_SURFACE) continue;
      out.print("\t%-13s", e.element->name.c_str());
      if (!c.tied_phase.empty()) out.print("\t%-13s  equi  %13.5e", c.tied_phase.c_str(), c.tie_proportion);
      else if (!c.tied_rate.empty()) out.print("\t%-13s  kine  %13.5e", c.tied_rate.c_str(), c.tie_proportion);
      else out.print("\t%13.5e", e.coef);
      if (s->electrostatic && c.charge >= 0 && static_cast<size_t>(c.charge) < s->charge.size()) {
        const surface_charge& q = s->charge[static_cast<size_t>(c.charge)];
        out.print(" %13.5e", q.specific_area);
        if (c.tied_phase.empty() && c.tied_rate.empty()) out.print(" %13.5e\n", q.grams);
        else out.print("\n");
      } else {
        out.print("\n");
      }
    }
  }
  if (s->diffuse_layer) {
    out.print("\t-diffuse\t%13.5e\n", s->thickness);
    // The layer reads back with the ions it may hold.
    if (s->only_counter_ions) out.print("\t-only_counter_ions\n");
  } else if (!s->electrostatic) out.print("\t-no_edl\n");
  out.print("\t-equil  %d\n", as == -999 ? n : as);
}

void write_gas_phase_block(const entity_store& entities, const Model& model, Stream& out, int n, int as) {
  const gas_phase* g = entities.gas_phases.find(n);
  if (g == nullptr) return;
  out.print("GAS_PHASE  %d\n", as == -999 ? n : as);
  out.print("\t%s\n", g->kind == PRESSURE ? "-fixed_pressure" : "-fixed_volume");
  out.print("\t-pressure%15.6e\n", g->total_pressure);
  out.print("\t-volume%15.6e\n", g->volume);
  // The block reads degrees Celsius.
  out.print("\t-temperature%15.6e\n", g->temperature_k - 273.15);
  // The partial pressures from the moles of the gases, when the gas phase
  // holds any (the model in progress belongs to one cell only): moles
  // fraction times the pressure, or n R T / V at fixed volume.
  double total_moles = 0;
  for (const gas_component& c : g->components) total_moles += c.moles > 0 ? c.moles : 0;
  constexpr double GAS_CONSTANT = 0.0820597;  // [L atm / (mol K)]
  for (const gas_component& c : g->components) {
    double lp = -999.9;
    if (total_moles > 0) {
      const double p = g->kind == PRESSURE ? g->total_pressure * c.moles / total_moles
                                           : c.moles * GAS_CONSTANT * g->temperature_k / g->volume;
      if (p > 0) lp = std::log10(p);
    } else if (c.phase && model.in(*c.phase) && model.model_reaction(*c.phase)) {
      lp = -model.log_k_t(*c.phase);
      const auto& terms = model.model_reaction(*c.phase)->terms;
      for (size_t i = 1; i < terms.size(); ++i) lp += terms[i].coef * model.log_activity(*terms[i].species);
    }
    out.print("\t%-15s%15.6e\n", c.name.c_str(), lp);
  }
}

void write_solid_solutions_block(const entity_store& entities, Stream& out, int n, int as) {
  const s_s_assemblage* a = entities.s_s_assemblages.find(n);
  if (a == nullptr) return;
  out.print("SOLID_SOLUTIONS  %d\n", as == -999 ? n : as);
  for (const s_s& s : a->s_s) {
    out.print("\t%-15s\n", s.name.c_str());
    for (const s_s_component& c : s.components) out.print("\t\t-comp\t%-15s%22.15e\n", c.name.c_str(), c.moles);
    // A non-ideal solid solution reads back with its Guggenheim parameters
    // in kJ/mol, which give a0 and a1 at every temperature as the form
    // the user wrote them in did.
    if (s.components.size() == 2 && (s.ag0 != 0 || s.ag1 != 0))
      out.print("\t\t-gugg_kj\t%22.15e %22.15e\n", s.ag0, s.ag1);
  }
}

void write_mix_block(const entity_store& entities, Stream& out, int n, int as) {
  const mix* m = entities.mixes.find(n);
  if (m == nullptr) return;
  for (const mix_component& c : m->components) write_solution_block(entities, out, c.solution_number);
  out.print("MIX %d\n", as == -999 ? n : as);
  for (const mix_component& c : m->components) out.print("\t%d\t%13.5e\n", c.solution_number, c.fraction);
}

void write_error_input(const std::string& file_name, Reporter& report, const entity_store& entities,
                       const Model& model, const use_record& use) {
  if (file_name.empty()) return;
  Stream out = Stream::open(file_name, "w");
  if (!out.is_open()) {
    report.input_error(c_format("Can't open file, %s.", file_name.c_str()));
    return;
  }
  // The working copies of a batch reaction are numbered -2: they are written
  // as number 1, so that the file reads back as input.
  auto as = [](int n) { return n < 0 ? 1 : n; };
  if (use.irrev.entity) write_reaction_block(entities, out, use.irrev.number, as(use.irrev.number));
  if (use.kinetics.entity) write_kinetics_block(entities, out, use.kinetics.number, as(use.kinetics.number));
  out.print("END\n");
  if (use.solution.entity && use.mix.entity == nullptr)
    write_solution_block(entities, out, use.solution.number, as(use.solution.number));
  else if (use.mix.entity)
    write_mix_block(entities, out, use.mix.number, as(use.mix.number));
  if (use.pp_assemblage.entity)
    write_equilibrium_phases_block(entities, out, use.pp_assemblage.number, as(use.pp_assemblage.number));
  if (use.exchange.entity) write_exchange_block(entities, out, use.exchange.number, as(use.exchange.number));
  if (use.surface.entity) write_surface_block(entities, out, use.surface.number, as(use.surface.number));
  if (use.gas_phase.entity)
    write_gas_phase_block(entities, model, out, use.gas_phase.number, as(use.gas_phase.number));
  if (use.s_s_assemblage.entity)
    write_solid_solutions_block(entities, out, use.s_s_assemblage.number, as(use.s_s_assemblage.number));
  out.print("END\n");
}

}  // namespace velquar
