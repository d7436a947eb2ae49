#include "output/print_exchange.h"

#include <algorithm>
#include <cmath>

#include "base/driver.h"
#include "chem/use.h"
#include "model/model.h"

namespace velquar {

int print_exchange(Driver& driver, const Model& model, const use_record& use) {
  if (model.exchange == nullptr && use.exchange.entity == nullptr) return OK;
  Stream& out = driver.output_stream;
  if (driver.calc_state > STATE_INITIAL_GAS) driver.write_centered_title("Exchange composition");
  // One section per exchange master, in the order of the species list.
  std::vector<const master*> done;
  for (const model_species_entry& entry : model.model_species_list) {
    const master* m = entry.master;
    if (m == nullptr || m->kind != SP_EXCHANGE || model.unknown_of(*m) == nullptr) continue;
    if (std::find(done.begin(), done.end(), m) != done.end()) continue;
    done.push_back(m);
    const unknown& u = *model.unknown_of(*m);
    double total = u.moles;
    out.print("%-14s%12.3e mol", m->element->name.c_str(), total);
    const exchange_component* c = u.exchange_component;
    if (c && !c->tied_phase.empty())
      out.print("\t[%g (mol %s)/(mol %s)]", c->tie_proportion, c->formula.c_str(), c->tied_phase.c_str());
    else if (c && !c->tied_rate.empty())
      out.print("\t[%g (mol %s)/(mol kinetic reactant %s)]", c->tie_proportion, c->formula.c_str(),
                c->tied_rate.c_str());
    out.print("\n\n");
    out.print("\t%-15s%12s%12s%12s%10s\n", " ", " ", "Equiv-  ", "Equivalent", "Log ");
    out.print("\t%-15s%12s%12s%12s%10s\n\n", "Species", "Moles  ", "alents  ", "Fraction", "Gamma");
    if (total > 1e-10) {
      double master_charge = m->species ? std::fabs(m->species->z) : 0;
      for (const model_species_entry& e : model.model_species_list) {
        if (e.master != m || e.species->primary != nullptr) continue;  // not the master species X-
        const species& s = *e.species;
        double b;
        if (s.equiv != 0) b = std::fabs(s.equiv) / total;
        else b = master_charge != 0 ? 1.0 : 1.0 / total;
        const double moles = model.moles(s);
        double equivalents = moles * s.equiv * (master_charge != 0 ? master_charge : 1.0);
        out.print("\t%-15s%12.3e%12.3e%12.3e%10.3f\n", s.name.c_str(), moles, equivalents, b * moles,
                  model.log_gamma(s) - std::log10(b));
      }
    }
    out.print("\n");
  }
  return OK;
}

}  // namespace velquar
