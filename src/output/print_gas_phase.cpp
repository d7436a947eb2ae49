#include "output/print_gas_phase.h"

#include <cmath>

#include "base/driver.h"
#include "chem/entities.h"
#include "solver/solver.h"

namespace velquar {

namespace {

constexpr double GAS_CONSTANT = 0.0820597;  // R [L atm / (mol K)]

}  // namespace

int print_gas_phase(Driver& driver, const Model& model, gas_phase& g) {
  if (g.kind == PRESSURE) {
    // A fixed-pressure gas phase exists only with gas in it; its volume
    // follows from its moles at the total pressure.
    if (model.unknown_gas == nullptr || model.unknown_gas->moles < 1e-12) return OK;
    g.total_moles = model.unknown_gas->moles;
    g.volume = g.total_moles * GAS_CONSTANT * model.temp_k / g.total_pressure;
  }
  Stream& out = driver.output_stream;
  driver.write_centered_title("Gas phase");
  out.print("\n");
  out.print("Total pressure: %8.4f   atmospheres\n", g.total_pressure);
  out.print("    Gas volume: %10.2e liters\n", g.volume);
  out.print("\n%66s\n%75s\n", "Moles in gas", "----------------------------------");
  out.print("%-15s%12s%12s%12s%12s%12s\n", "Component", "log P", "P", "Initial", "Final", "Delta");
  const bool transport = driver.calc_state == STATE_TRANSPORT;
  for (const gas_component& c : g.components) {
    const phase* p = c.phase;
    if (p == nullptr) continue;
    double lp = -99.99, pressure = 0;
    if (model.in(*p) && model.model_reaction(*p)) {
      lp = gas_log_pressure(model, *p);
      pressure = std::exp(lp * M_LN10);
    }
    double initial = transport ? c.initial_moles : c.moles;
    double final_moles = model.gas_moles(*p) > 1e-25 ? model.gas_moles(*p) : 0;
    double delta = final_moles - initial;
    if (!(std::fabs(delta) > 1e-25)) delta = 0;
    out.print("%-15s%12.2f%12.3e%12.3e%12.3e%12.3e\n", p->name.c_str(), lp, pressure, initial, final_moles, delta);
  }
  out.print("\n");
  return OK;
}

}  // namespace velquar
