#include "output/print_solid_solutions.h"

#include "base/driver.h"
#include "chem/use.h"
#include "solver/solver.h"

namespace velquar {

int print_solid_solutions(Driver& driver, Model& model, const use_record& use) {
  const s_s_assemblage* a = model.s_s_assemblage;
  if (a == nullptr || use.s_s_assemblage.entity == nullptr) return OK;
  s_s_moles_from_unknowns(model);
  Stream& out = driver.output_stream;
  driver.write_centered_title("Solid solutions");
  out.print("\n");
  out.print("\t%-15s  %15s  %11s  %11s  %11s\n", "Solid solution", "Component", "Moles", "Delta moles",
            "Mole fract");
  const bool transport = driver.calc_state == STATE_TRANSPORT;
  for (const s_s& s : a->s_s) {
    double total = 0;
    for (const s_s_component& c : s.components) total += c.moles;
    out.print("\t%-15s  %15s  %11.2e\n", s.name.c_str(), "  ", total);
    for (const s_s_component& c : s.components) {
      // The change over this calculation: from the amount before anything
      // was dissolved in advance.
      const double delta = transport ? c.moles - c.initial_moles : c.moles - (c.init_moles + c.delta);
      out.print("\t%15s  %15s  %11.2e  %11.2e  %11.2e\n", " ", c.name.c_str(), c.moles, delta,
                total > 0 ? c.moles / total : 0.0);
    }
    if (s.miscibility && s.components.size() == 2) {
      const double x1 = s.xb1, x2 = s.xb2;
      const double p = s.components[0].moles, q = s.components[1].moles;
      const double xb = q / (p + q);
      if (x1 < xb && xb < x2) {
        // The lever rule: the amounts of the two end members of the gap.
        const double f = (x1 - 1) / x1;
        const double g = (p + q * f) / (x2 * f + 1 - x2);
        out.print("\n\t%15s  Solid solution is in miscibility gap\n", " ");
        out.print("\t%15s  End members in pct of %s\n\n", " ", s.components[1].name.c_str());
        out.print("\t%15s  %11g pct  %11.2e\n", " ", x1, (q - x2 * g) / x1);
        out.print("\t%15s  %11g pct  %11.2e\n", " ", x2, g);
      }
    }
  }
  out.print("\n");
  return OK;
}

}  // namespace velquar
