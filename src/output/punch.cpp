#include "output/punch.h"

#include <cmath>

#include "base/cformat.h"
#include "base/driver.h"
#include "base/settings.h"
#include "chem/entities.h"
#include "chem/use.h"
#include "chem/utilities.h"
#include "output/clean_table.h"
#include "output/print_position.h"
#include "solver/solver.h"

namespace velquar {

namespace {

constexpr double GAS_CONSTANT = 0.0820597;  // R [L atm / (mol K)]

// Indexed by the calculation state, so the order must follow the STATE_ values. The row prints at
// most five characters: "i_soln" appears as "i_sol".
constexpr const char* STATE_NAMES[] = {"init", "i_soln", "i_exch", "i_surf", "i_gas",
                                       "react", "inverse", "advect", "transp"};

// Writes each cell of a row in the selected output's format, and into the
// clean table's row when one is being written.
struct row_writer {
  Stream& out;
  clean_output& clean;
  bool high;
  // A numeric column: narrow or high-precision format.
  void number(const char* narrow, double v) {
    out.print(high ? "%20.12e\t" : narrow, v);
    clean_number(clean, v);
  }
  void formatted(const char* format, double v) {
    out.print(format, v);
    clean_number(clean, v);
  }
  void integer(const char* format, int v) {
    out.print(format, v);
    clean_integer(clean, v);
  }
  // A value that does not apply: the selected output's placeholder, an
  // empty clean cell.
  void missing(const char* text) {
    out.write(text);
    clean_empty(clean);
  }
  void missing(const char* format, double shown) {
    out.print(format, shown);
    clean_empty(clean);
  }
  // The value shown for a name the database does not know, or for a
  // species or phase not in the calculation (in a numeric column's format).
  void unknown(const char* narrow, double shown) { missing(high ? "%20.12e\t" : narrow, shown); }
};

}  // namespace

int write_punch_headings(Settings& settings, const ChemDatabase& db, Reporter& report,
                         std::span<const std::string> user_punch_headings) {
  punch_settings& p = settings.punch;
  if (!p.new_headings || !p.active || !settings.print.selected_output) return OK;
  Stream& out = p.file;
  const bool h = p.high_precision;
  // The clean table's names: the same, in full.
  std::vector<std::string> names;
  auto fixed = [&](bool on, const char* format, const char* quoted, const char* name) {
    if (!on) return;
    out.print(format, quoted);
    names.push_back(name);
  };
  fixed(p.sim, "%5s\t", "\"sim\"", "sim");
  fixed(p.state, "%7s\t", "\"state\"", "state");
  fixed(p.soln, "%7s\t", "\" soln\"", "soln");
  fixed(p.dist, "%12s\t", "\"dist_x\"", "dist_x");
  fixed(p.time, "%8s\t", "\"  time\"", "time");
  fixed(p.step, "%6s\t", "\"step\"", "step");
  fixed(p.ph, h ? "%20s\t" : "%9s\t", h ? "\"                pH\"" : "\"     pH\"", "pH");
  fixed(p.pe, h ? "%20s\t" : "%9s\t", h ? "\"                pe\"" : "\"     pe\"", "pe");
  fixed(p.rxn, h ? "%20s\t" : "%12s\t", h ? "\"          reaction\"" : "\"reaction\"", "reaction");
  fixed(p.temp, h ? "%20s\t" : "%7s\t", h ? "\"              temp\"" : "\"temp\"", "temp");
  fixed(p.alk, h ? "%20s\t" : "%12s\t", h ? "\"               Alk\"" : "\"       Alk\"", "Alk");
  fixed(p.mu, h ? "%20s\t" : "%12s\t", h ? "\"                mu\"" : "\"        mu\"", "mu");
  fixed(p.water, h ? "%20s\t" : "%12s\t", h ? "\"          mass_H2O\"" : "\"  mass_H2O\"", "mass_H2O");
  fixed(p.charge_balance, h ? "%20s\t" : "%12s\t", h ? "\"            charge\"" : "\"    charge\"", "charge");
  fixed(p.percent_error, h ? "%20s\t" : "%12s\t", h ? "\"           pct_err\"" : "\"   pct_err\"", "pct_err");
  fixed(p.osmotic, h ? "%20s\t" : "%12s\t", h ? "\"           osmotic\"" : "\"   osmotic\"", "osmotic");
  for (punch_item& item : p.totals) {
    out.print(h ? "\"  %16s\"\t" : "\"  %8s\"\t", item.name.c_str());
    names.push_back(item.name);
    item.master = db.find_master(item.name);
    if (item.master == nullptr) report.report_warning(c_format("Did not find master species, %s.", item.name.c_str()));
  }
  for (punch_item& item : p.molalities) {
    out.print(h ? "\" m_%-15.15s\"\t" : "\"m_%-8.8s\"\t", item.name.c_str());
    names.push_back("m_" + item.name);
    item.species = db.find_species(item.name);
    if (item.species == nullptr) report.report_warning(c_format("Did not find species, %s.", item.name.c_str()));
  }
  for (punch_item& item : p.activities) {
    out.print(h ? "\"la_%-15.15s\"\t" : "\"la_%-7.7s\"\t", item.name.c_str());
    names.push_back("la_" + item.name);
    item.species = db.find_species(item.name);
    if (item.species == nullptr) report.report_warning(c_format("Did not find species, %s.", item.name.c_str()));
  }
  for (punch_item& item : p.pure_phases) {
    out.print(h ? "\"%18.18s\"\t\"d_%-16.16s\"\t" : "\"%10.10s\"\t\"d_%-8.8s\"\t", item.name.c_str(),
              item.name.c_str());
    names.push_back(item.name);
    names.push_back("d_" + item.name);
    item.phase = db.find_phase(item.name);
    if (item.phase == nullptr) report.report_warning(c_format("Did not find phase, %s.", item.name.c_str()));
  }
  for (punch_item& item : p.si) {
    out.print(h ? "\"si_%-15.15s\"\t" : "\"si_%-7.7s\"\t", item.name.c_str());
    names.push_back("si_" + item.name);
    item.phase = db.find_phase(item.name);
    if (item.phase == nullptr) report.report_warning(c_format("Did not find phase, %s.", item.name.c_str()));
  }
  if (!p.gases.empty()) {
    out.print(h ? "\"%18s\"\t\"%18s\"\t\"%18s\"\t" : "\"%10s\"\t\"%10s\"\t\"%10s\"\t", "pressure", "total mol",
              "volume");
    names.insert(names.end(), {"pressure", "total mol", "volume"});
  }
  for (punch_item& item : p.gases) {
    out.print(h ? "\"g_%-16.16s\"\t" : "\"g_%-8.8s\"\t", item.name.c_str());
    names.push_back("g_" + item.name);
    item.phase = db.find_phase(item.name);
    if (item.phase == nullptr) report.report_warning(c_format("Did not find phase, %s.", item.name.c_str()));
  }
  for (const punch_item& item : p.kinetics) {
    out.print(h ? "\"k_%-16.16s\"\t\"dk_%-15.15s\"\t" : "\"k_%-8.8s\"\t\"dk_%-7.7s\"\t", item.name.c_str(),
              item.name.c_str());
    names.push_back("k_" + item.name);
    names.push_back("dk_" + item.name);
  }
  for (const punch_item& item : p.s_s) {
    out.print(h ? "\"s_%-16.16s\"\t" : "\"s_%-8.8s\"\t", item.name.c_str());
    names.push_back("s_" + item.name);
  }
  p.clean.user_punch_columns = 0;
  if (p.user_punch) {
    for (const std::string& heading : user_punch_headings) {
      out.print(h ? "\"%18.18s\"\t" : "\"%10.10s\"\t", heading.c_str());
      names.push_back(heading);
    }
    p.clean.user_punch_columns = user_punch_headings.size();
  }
  out.print("\n");
  p.new_headings = false;
  p.clean.rows_table = begin_clean_table(p, std::move(names), report);
  return OK;
}

int write_punch_row(Stream& out, Settings& settings, Driver& driver, const ChemDatabase& db, Model& model,
                    const entity_store& entities, const use_record& use, const print_position& at,
                    const std::function<void()>& user_punch) {
  punch_settings& p = settings.punch;
  if (!p.active || !settings.print.selected_output) return OK;
  start_clean_row(p.clean, p.clean.rows_table, driver);
  row_writer col{out, p.clean, p.high_precision};
  const int state = driver.calc_state;
  const double mw = model.mass_water_aq;

  const bool transport = state == STATE_TRANSPORT, advection = state == STATE_ADVECTION;
  if (p.sim) col.integer("%5d\t", transport ? at.transport_simulation : driver.simulation_number);
  if (p.state) {
    const char* name = STATE_NAMES[state >= 0 && state <= 8 ? state : 0];
    out.print("\"%5.5s\"\t", name);
    clean_text(p.clean, name);
  }
  if (p.soln) {
    if (transport || advection) col.integer("%7d\t", at.cell);
    else col.integer("%7d\t", model.solution ? model.solution->user_number : 0);
  }
  if (p.dist) {
    if (advection) col.integer("%12d\t", at.cell);
    else if (transport && at.has_distance) col.formatted("%12g\t", at.distance);
    else col.missing("         -99\t");
  }
  if (p.time) {
    // With incremental kinetic steps: the time elapsed since the start.
    if (state == STATE_REACTION)
      col.formatted("%8g\t", at.incremental && use.kinetics.in_use ? at.sim_time : at.time_step);
    else if (advection && !at.advection_time_step_defined) col.integer("%8d\t", at.advection_shift);
    else if (transport || advection) col.formatted("%8g\t", at.initial_time + at.sim_time);
    else col.missing("     -99\t");
  }
  if (p.step) {
    if (transport) col.integer("%6d\t", at.transport_shift);
    else if (advection) col.integer("%6d\t", at.advection_shift);
    else if (state == STATE_REACTION) col.integer("%6d\t", driver.status.reaction_step);
    else col.missing("   -99\t");
  }
  if (p.ph) col.formatted(p.high_precision ? "%20.12e\t" : "%9g\t", -model.log_activity(*db.species_h_plus));
  if (p.pe) col.formatted(p.high_precision ? "%20.12e\t" : "%9g\t", -model.log_activity(*db.species_electron));
  if (p.rxn) {
    if (state >= STATE_REACTION && use.irrev.entity != nullptr)
      col.formatted(p.high_precision ? "%20.12e\t" : "%12.4e\t", at.step_amount);
    else
      col.missing(p.high_precision ? "%20g\t" : "%12g\t", -99.0);
  }
  if (p.temp) col.formatted(p.high_precision ? "%20.12e\t" : "%7.3f\t", model.temp_c);
  if (p.alk) col.number("%12g\t", model.total_alkalinity / mw);
  if (p.mu) col.number("%12g\t", model.mu_x);
  if (p.water) col.number("%12g\t", mw);
  if (p.charge_balance) col.number("%12g\t", model.cb);
  if (p.percent_error) col.number("%12g\t", model.total_ions > 0 ? 100 * model.cb / model.total_ions : 0.0);
  if (p.osmotic) col.number("%12g\t", model.osmotic);
  // A name the database does not know: 0 in the selected output, an empty
  // clean cell.
  for (const punch_item& item : p.totals) {
    if (item.master == nullptr) {
      col.unknown("%12.4e\t", 0.0);
      continue;
    }
    const master* m = item.master;
    col.number("%12.4e\t", (m->is_primary && m->element->primary == m ? reported_total(model, *m->element->primary)
                                                                       : reported_total(model, *m)) /
                               mw);
  }
  for (const punch_item& item : p.molalities) {
    if (item.species == nullptr) col.unknown("%12.4e\t", 0.0);
    else col.number("%12.4e\t", model.in(*item.species) ? model.moles(*item.species) / mw : 0.0);
  }
  for (const punch_item& item : p.activities) {
    // Neither water nor the electron has a molality of its own: their
    // activities are the model's.
    if (item.species && (item.species == db.species_water || item.species == db.species_electron) &&
        model.in(*item.species))
      col.number("%12.4e\t", model.log_activity(*item.species));
    else if (item.species && model.in(*item.species))
      col.number("%12.4e\t", model.log_molality(*item.species) + model.log_gamma(*item.species));
    else
      col.unknown("%12.4e\t", -999.999);
  }
  for (const punch_item& item : p.pure_phases) {
    double moles = 0, change = 0;
    for (const auto& u : model.unknowns)
      if (u->kind == UNKNOWN_PURE_PHASE && u->phase == item.phase && item.phase != nullptr) {
        moles = u->moles;
        // In transport: the change over the shift.
        if (u->pure_phase)
          change = transport ? moles - u->pure_phase->initial_moles
                             : moles - u->pure_phase->moles - u->pure_phase->delta;
        break;
      }
    if (item.phase == nullptr) {
      col.unknown("%12.4e\t", moles);
      col.unknown("%12.4e\t", change);
    } else {
      col.number("%12.4e\t", moles);
      col.number("%12.4e\t", change);
    }
  }
  for (const punch_item& item : p.si) {
    if (item.phase && model.in(*item.phase) && model.model_reaction(*item.phase)) {
      double iap = 0;
      const auto& terms = model.model_reaction(*item.phase)->terms;
      for (size_t i = 1; i < terms.size(); ++i) iap += terms[i].coef * model.log_activity(*terms[i].species);
      col.number("%12.4f\t", iap - model.log_k_t(*item.phase));
    } else {
      col.unknown("%12.4f\t", -999.999);
    }
  }
  // The gas phase in use is the entity itself: a fixed-pressure one takes
  // its total moles from the model here.
  gas_phase* gas = use.gas_phase.entity;
  if (!p.gases.empty()) {
    double pressure = 0, total = 0, volume = 0;
    if (model.unknown_gas != nullptr && gas != nullptr) {
      if (gas->kind == PRESSURE) gas->total_moles = model.unknown_gas->moles;
      pressure = gas->total_pressure;
      total = gas->total_moles;
      volume = pressure != 0 ? GAS_CONSTANT * model.temp_k * total / pressure : 0;
    }
    col.number("%12.4e\t", pressure);
    col.number("%12.4e\t", total);
    col.number("%12.4e\t", volume);
  }
  for (const punch_item& item : p.gases) {
    double moles = 0;
    if (gas != nullptr && item.phase != nullptr)
      for (const gas_component& c : gas->components)
        if (c.phase == item.phase && model.gas_moles(*item.phase) > 1e-25) moles = model.gas_moles(*item.phase);
    if (item.phase == nullptr) col.unknown("%12.4e\t", moles);
    else col.number("%12.4e\t", moles);
  }
  // Each reactant's moles and its moles of reaction over the step.
  // (The working copy of an earlier batch reaction has nothing to say about
  // an initial calculation.)
  // A column cell's kinetics are its own.
  const kinetics* kin = transport   ? entities.kinetics_list.find(use.kinetics.number)
                        : advection ? use.kinetics.entity
                        : use.kinetics.in_use && state >= STATE_REACTION ? entities.kinetics_list.find(-2)
                                                                          : nullptr;
  for (const punch_item& item : p.kinetics) {
    double m = 0, consumed = 0;
    if (kin != nullptr)
      for (const kinetic_reactant& r : kin->components)
        if (compare_no_case(r.rate_name, item.name) == 0) {
          m = r.m;
          consumed = transport ? r.initial_moles - r.m : r.moles;
          break;
        }
    col.number("%12.4e\t", m);
    col.number("%12.4e\t", consumed);
  }
  // Each solid-solution component's moles in the assemblage of the calculation.
  const s_s_assemblage* ss = use.s_s_assemblage.entity ? model.s_s_assemblage : nullptr;
  if (ss != nullptr && !p.s_s.empty()) s_s_moles_from_unknowns(model);
  for (const punch_item& item : p.s_s) {
    double moles = 0;
    if (ss != nullptr)
      for (const s_s& s : ss->s_s)
        for (const s_s_component& c : s.components)
          if (compare_no_case(c.name, item.name) == 0) moles = c.moles;
    col.number("%12.4e\t", moles);
  }
  user_punch();
  out.print("\n");
  out.flush();
  finish_clean_row(p.clean);
  return OK;
}

}  // namespace velquar
