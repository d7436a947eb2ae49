// The printed inverse models and their selected-output rows.
#include <cmath>

#include "base/cformat.h"
#include "inverse/inverse_system.h"
#include "output/clean_table.h"
#include "run/run.h"

namespace velquar {

namespace {

// Reports one solved inverse model as printed tables and as a tab-separated selected-output row.
// print_inverse_model also works out the sum of adjustments over their uncertainties and the
// largest fractional error, storing both in the result even with printing off, so it has to run
// before punch_inverse_model writes them. Adjustment columns of x hold the change of a datum times
// the solution fraction or phase transfer, and are divided by that factor here. Magnitudes up to
// 1e-14 are written as zero.
double shown(double v) { return std::fabs(v) <= 1e-14 ? 0.0 : v; }

bool selected_output_on(const Run& run) {
  const punch_settings& p = run.settings.punch;
  return p.active && run.settings.print.selected_output && p.inverse;
}

}  // namespace

void print_inverse_model(Run& run, inverse_system& sys, inverse_result& result, int models_found) {
  Driver& driver = run.driver;
  const inverse& inv = *sys.inv;
  const ChemDatabase& db = run.db;
  const bool print = run.settings.print.inverse && run.settings.print.all;
  Stream& out = driver.output_stream;
  if (run.settings.print.status) driver.show_status(models_found, nullptr);
  const std::vector<double>& x = result.x;
  result.sum_delta_over_u = 0;
  result.max_fraction_error = 0;
  for (int s = 0; s < sys.S; ++s) {
    const double f = x[static_cast<size_t>(s)];
    if (std::fabs(f) <= inv.tolerance) continue;
    const solution& sol = *sys.solutions[static_cast<size_t>(s)];
    if (print) {
      out.print("\nSolution %d: %s\n", sol.user_number, sol.description.c_str());
      out.print("\n%15.15s   %12.12s   %12.12s   %12.12s\n", " ", "Input", "Delta", "Input+Delta");
    }
    if (inv.carbon_in) {
      double input = sys.ph[static_cast<size_t>(s)];
      double delta = x[static_cast<size_t>(sys.col_ph + s)] / f;
      if (print)
        out.print("%15.15s   %12.3e  +%12.3e  =%12.3e\n", "pH", shown(input), shown(delta), shown(input + delta));
      double u = inv.ph_uncertainties[static_cast<size_t>(s)];
      if (u > 0) result.sum_delta_over_u += std::fabs(delta) / u;
      else if (delta != 0) driver.report_error("Computing delta pH/uncertainty", NONFATAL);
    }
    for (int e = 0; e < sys.E; ++e) {
      const inv_elts& el = inv.elements[static_cast<size_t>(e)];
      if (el.master->species == db.species_electron) continue;
      double input = sys.totals[static_cast<size_t>(s)][static_cast<size_t>(e)];
      double delta = x[static_cast<size_t>(sys.epsilon_col(e, s))] / f;
      if (print)
        out.print("%15.15s   %12.3e  +%12.3e  =%12.3e\n", el.name.c_str(), shown(input), shown(delta),
                  shown(input + delta));
      if (input != 0) result.max_fraction_error = std::max(result.max_fraction_error, std::fabs(delta / input));
      double u = el.uncertainties[static_cast<size_t>(s)];
      double uncertainty = u > 0 ? std::fabs(u * input) : -u;
      if (uncertainty > 0) result.sum_delta_over_u += std::fabs(delta) / uncertainty;
      else if (delta != 0) driver.report_error("Computing delta element/uncertainty", NONFATAL);
    }
    for (int i = 0; i < sys.Iu; ++i) {
      const isotope_unknown& u = sys.isotope_unknowns[static_cast<size_t>(i)];
      for (const solution_isotope& d : sys.solution_isotopes[static_cast<size_t>(s)]) {
        if (d.master != u.master || d.isotope_number != u.isotope_number) continue;
        double delta = x[static_cast<size_t>(sys.isotope_col(i, s))] / f;
        if (print)
          out.print("%15.15s   %12g  +%12g  =%12g\n",
                    c_format("%d%s", static_cast<int>(u.isotope_number), u.elt_name.c_str()).c_str(), shown(d.ratio),
                    shown(delta), shown(d.ratio + delta));
        if (d.ratio_uncertainty > 0) result.sum_delta_over_u += std::fabs(delta) / d.ratio_uncertainty;
        else if (delta != 0) driver.report_error("Computing delta solution isotope/uncertainty", NONFATAL);
      }
    }
  }
  if (sys.I > 0) {
    if (print) out.print("\nIsotopic composition of phases:\n");
    bool exceeded = false;
    for (int p = 0; p < sys.P; ++p) {
      const inv_phase& ph = inv.phases[static_cast<size_t>(p)];
      const size_t c = static_cast<size_t>(sys.col_phases + p);
      if (ph.isotopes.empty()) continue;
      if (x[c] == 0 && result.min[c] == 0 && result.max[c] == 0) continue;
      for (const inv_phase_isotope& d : ph.isotopes) {
        int i = -1;
        for (size_t k = 0; k < inv.isotopes.size(); ++k)
          if (inv.isotopes[k].elt_name == d.elt_name && inv.isotopes[k].isotope_number == d.isotope_number)
            i = static_cast<int>(k);
        if (i < 0 || std::fabs(x[c]) <= inv.tolerance) continue;
        double delta = x[static_cast<size_t>(sys.phase_isotope_col(p, i))] / x[c];
        bool over = std::fabs(delta) > d.ratio_uncertainty + inv.tolerance;
        exceeded = exceeded || over;
        if (print) {
          out.print("%15.15s   %12g  +%12g  =%12g",
                    c_format("%d%s %s", static_cast<int>(d.isotope_number), d.elt_name.c_str(), ph.name.c_str()).c_str(),
                    shown(d.ratio), shown(delta), shown(d.ratio + delta));
          if (over) out.print(" **");
          out.print("\n");
        }
        if (d.ratio_uncertainty > 0) result.sum_delta_over_u += std::fabs(delta) / d.ratio_uncertainty;
        else if (delta != 0) driver.report_error("Computing delta phase isotope/uncertainty", NONFATAL);
      }
    }
    if (exceeded && print)
      out.print("\n**\tWARNING: The adjustment to at least one isotopic\n\tcomposition of a phase exceeded the specified "
                "uncertainty\n\tfor the phase.  If the phase is not constrained to dissolve\n\tor precipitate, then the "
                "isotopic composition of the phase\n\tis also unconstrained.\n");
  }
  if (!print) return;
  out.print("\n%-20.20s   %7s   %12.12s   %12.12s\n", "Solution fractions:", " ", "Minimum", "Maximum");
  for (int s = 0; s < sys.S; ++s)
    out.print("%11s%4d   %12.3e   %12.3e   %12.3e\n", "Solution", inv.solutions[static_cast<size_t>(s)],
              shown(x[static_cast<size_t>(s)]), shown(result.min[static_cast<size_t>(s)]),
              shown(result.max[static_cast<size_t>(s)]));
  out.print("\n%-25.25s   %2s   %12.12s   %12.12s\n", "Phase mole transfers:", " ", "Minimum", "Maximum");
  for (int p = 0; p < sys.P; ++p) {
    const size_t c = static_cast<size_t>(sys.col_phases + p);
    if (std::fabs(x[c]) <= inv.tolerance && std::fabs(result.min[c]) <= inv.tolerance &&
        std::fabs(result.max[c]) <= inv.tolerance)
      continue;
    const inv_phase& ph = inv.phases[static_cast<size_t>(p)];
    out.print("%15.15s   %12.3e   %12.3e   %12.3e   %s\n", ph.name.c_str(), shown(x[c]), shown(result.min[c]),
              shown(result.max[c]), ph.phase ? ph.phase->formula.c_str() : "");
  }
  out.print("\n%-25.25s\n", "Redox mole transfers:");
  for (int i = 0; i < sys.R; ++i) {
    const size_t c = static_cast<size_t>(sys.col_redox + i);
    if (std::fabs(x[c]) <= inv.tolerance) continue;
    out.print("%15.15s   %12.3e\n", sys.col_name[c].c_str(), shown(x[c]));
  }
  out.print("\nSum of residuals (epsilons in documentation):      %12.3e\n", shown(result.error * 1024));
  out.print("Sum of delta/uncertainty limit:                    %12.3e\n", shown(result.sum_delta_over_u));
  out.print("Maximum fractional error in element concentration: %12.3e\n", shown(result.max_fraction_error));
  out.flush();
}

// The clean table of the models has names of its own for the ranges
// (NAME_min, NAME_max), and empty range cells without -range.
void punch_inverse_headings(Run& run, const inverse_system& sys) {
  if (!selected_output_on(run)) return;
  punch_settings& p = run.settings.punch;
  Stream& f = p.file;
  const char* three = p.high_precision ? "%20s\t%20s\t%20s\t" : "%12s\t%12s\t%12s\t";
  std::vector<std::string> columns = {"Sum_resid", "Sum_Delta/U", "MaxFracErr"};
  auto ranged = [&](const std::string& name) {
    columns.insert(columns.end(), {name, name + "_min", name + "_max"});
  };
  f.print(three, "Sum_resid", "Sum_Delta/U", "MaxFracErr");
  for (int n : sys.inv->solutions) {
    f.print(three, c_format("Soln %d", n).c_str(), "min", "max");
    ranged(c_format("Soln %d", n));
  }
  for (const inv_phase& ph : sys.inv->phases) {
    f.print(three, ph.name.c_str(), "     min", "     max");
    ranged(ph.name);
  }
  f.print("\n");
  p.clean.inverse_table = begin_clean_table(p, std::move(columns), run.driver);
}

void punch_inverse_model(Run& run, const inverse_system& sys, const inverse_result& result) {
  if (!selected_output_on(run)) return;
  punch_settings& p = run.settings.punch;
  Stream& f = p.file;
  clean_output& clean = p.clean;
  start_clean_row(clean, clean.inverse_table, run.driver);
  const char* value = p.high_precision ? "%20.12e\t" : "%12.4e\t";
  auto cell = [&](double v, bool applies) {
    f.print(value, shown(v));
    if (applies) clean_number(clean, shown(v));
    else clean_empty(clean);
  };
  cell(result.error * 1024, true);
  cell(result.sum_delta_over_u, true);
  cell(result.max_fraction_error, true);
  auto triple = [&](int c) {
    cell(result.x[static_cast<size_t>(c)], true);
    cell(result.min[static_cast<size_t>(c)], sys.inv->range);
    cell(result.max[static_cast<size_t>(c)], sys.inv->range);
  };
  for (int s = 0; s < sys.S; ++s) triple(s);
  for (int ph = 0; ph < sys.P; ++ph) triple(sys.col_phases + ph);
  f.print("\n");
  f.flush();
  finish_clean_row(clean);
}

}  // namespace velquar
