#include "output/print_surface.h"

#include <cmath>
#include <string>

#include "base/cformat.h"
#include "base/driver.h"
#include "solver/solver.h"

namespace velquar {

namespace {

constexpr double FARADAY = 96493.5;  // [C/mol]
// psi = la * ln 10 * T * 2R/F [V/K]: the log activity of the potential master
// is F psi / (2 RT ln 10).
constexpr double PSI_PER_LA_LN10_T = 0.00017233699679253004;

// Moles, mole fraction and molality of every species of one site type.
void print_site_species(Stream& out, const Model& model, const unknown& site) {
  out.print("\t%-15s%12s%12s%12s%12s\n", " ", " ", "Mole", " ", "Log");
  out.print("\t%-15s%12s%12s%12s%12s\n\n", "Species", "Moles", "Fraction", "Molality", "Molality");
  const master* m = site.masters.empty() ? nullptr : site.masters[0];
  for (const model_species_entry& e : model.model_species_list) {
    if (e.master != m || e.species == nullptr || e.species->kind != SP_SURFACE) continue;
    const species& s = *e.species;
    const double moles = model.moles(s);
    double fraction = site.moles < 1e-23 ? 0 : moles * s.equiv / site.moles;
    double molality = moles / model.mass_water_aq;
    double log_molality = molality > 0 ? std::log10(molality) : -999.999;
    out.print("\t%-15s%12.3e%12.3f%12.3e%12.3f\n", s.name.c_str(), moles, fraction, molality, log_molality);
  }
  out.print("\n");
}

// The charge of the species of one site type [eq].
double site_charge(const Model& model, const unknown& site) {
  const master* m = site.masters.empty() ? nullptr : site.masters[0];
  // Sums moles times z over the species of this site: 0.001 mol at +1 and 0.002 mol at -1 give
  // -0.001 eq.
  double charge = 0;
  for (const model_species_entry& e : model.model_species_list)
    if (e.master == m && e.species && e.species->kind == SP_SURFACE) charge += model.moles(*e.species) * e.species->z;
  return charge;
}

void print_tie(Stream& out, const surface_component* c) {
  // The caller has left its line open after the moles, so each branch, including the one for a
  // null component, must end it.
  if (c && !c->tied_phase.empty()) out.print("\t[%g mol/(mol %s)]\n", c->tie_proportion, c->tied_phase.c_str());
  else if (c && !c->tied_rate.empty())
    out.print("\t[%g mol/(mol kinetic reactant %s)]\n", c->tie_proportion, c->tied_rate.c_str());
  else out.print("\n");
}

}  // namespace

void print_diffuse_layer(Driver& driver, Solver& solver, const surface_charge& charge) {
  Stream& out = driver.output_stream;
  const Model& model = solver.model;
  bool found = false;
  for (const auto& u : model.unknowns)
    if (u->kind == UNKNOWN_SURFACE_CHARGE && u->surface_charge && u->surface_charge->name == charge.name) found = true;
  if (!found)
    driver.report_error(c_format("In print_diffuse_layer: component not found, %s.", charge.name.c_str()), FATAL);
  out.print("\tKg water in diffuse layer: %e\n", charge.mass_water);
  const elt_list ions = sum_diffuse_layer(solver, charge, false);
  out.print("\n\tTotal moles in diffuse layer (excluding water)\n\n");
  out.print("\tElement       \t     Moles\n");
  for (const elt_entry& e : ions)
    if (e.element) out.print("\t%-14s\t%12.4e\n", e.element->name.c_str(), e.coef);
}

int print_surface(Driver& driver, Solver& solver) {
  const Model& model = solver.model;
  if (model.surface == nullptr) return OK;
  Stream& out = driver.output_stream;
  if (driver.calc_state > STATE_INITIAL_GAS) driver.write_centered_title("Surface composition");
  const bool electrostatic = model.surface->electrostatic;
  for (const auto& up : model.unknowns) {
    const unknown& u = *up;
    if (u.masters.empty()) continue;
    const std::string& master_name = u.masters[0]->element->name;
    if (!electrostatic) {
      if (u.kind != UNKNOWN_SURFACE) continue;
      out.print("%-14s\n", master_name.substr(0, master_name.find('_')).c_str());
      out.print("\t%11.3e  Surface charge, eq\n", site_charge(model, u));
      out.print("\t%11.3e  moles\n", u.moles);
      print_site_species(out, model, u);
      continue;
    }
    if (u.kind != UNKNOWN_SURFACE_CHARGE || u.surface_charge == nullptr) continue;
    const surface_charge& c = *u.surface_charge;
    std::string name = master_name;
    if (size_t at = name.find("_psi"); at != std::string::npos) name.erase(at, 4);
    out.print("%-14s\n", name.c_str());
    // The charge-potential unknown sums the charge of the surface's species,
    // and with a diffuse layer that of the layer's ions too.
    double charge = u.f;
    if (model.dl_charges > 0) {
      out.print("\t%11.3e  Surface + diffuse layer charge, eq\n", u.f);
      charge = 0;
      for (const auto& sp : model.unknowns)
        if (sp->kind == UNKNOWN_SURFACE && sp->charge_unknown == &u) charge += site_charge(model, *sp);
    }
    out.print("\t%11.3e  Surface charge, eq\n", charge);
    const double area = c.specific_area * c.grams;
    if (area > 0) out.print("\t%11.3e  sigma, C/m**2\n", charge * FARADAY / area);
    else out.print("\tundefined  sigma, C/m**2\n");
    const double la = u.masters[0]->species ? model.log_activity(*u.masters[0]->species) : 0;
    out.print("\t%11.3e  psi, V\n", la * M_LN10 * model.temp_k * PSI_PER_LA_LN10_T);
    out.print("\t%11.3e  -F*psi/RT\n", -2 * la * M_LN10);
    out.print("\t%11.3e  exp(-F*psi/RT)\n", std::exp(-2 * la * M_LN10));
    const surface_component* sc = u.surface_component;
    if (sc && !sc->tied_phase.empty()) {
      out.print("\t%11.3e  specific area, m**2/mol %s\n", c.specific_area, sc->tied_phase.c_str());
      out.print("\t%11.3e  m**2 for %11.3e moles of %s\n\n", area, c.grams, sc->tied_phase.c_str());
    } else if (sc && !sc->tied_rate.empty()) {
      out.print("\t%11.3e  specific area, m**2/mol %s\n", c.specific_area, sc->tied_rate.c_str());
      out.print("\t%11.3e  m**2 for %11.3e moles of %s\n\n", area, c.grams, sc->tied_rate.c_str());
    } else {
      out.print("\t%11.3e  specific area, m**2/g\n", c.specific_area);
      out.print("\t%11.3e  m**2 for %11.3e g\n\n", area, c.grams);
    }
    if (model.dl_charges > 0) print_diffuse_layer(driver, solver, c);
    out.print("\n");
    for (const auto& sp : model.unknowns) {
      const unknown& site = *sp;
      if (site.kind != UNKNOWN_SURFACE || site.charge_unknown != &u || site.masters.empty()) continue;
      out.print("%-14s\n", site.masters[0]->element->name.c_str());
      out.print("\t%11.3e  moles", site.moles);
      print_tie(out, site.surface_component);
      print_site_species(out, model, site);
    }
  }
  return OK;
}

}  // namespace velquar
