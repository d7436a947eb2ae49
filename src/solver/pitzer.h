// The specific-interaction (Pitzer) activity model of one calculation: the
// activity coefficients of the solutes, the osmotic coefficient and the water
// activity of a brine, with their exact derivatives with respect to the
// molalities, in the form of Harvie, Moller and Weare (1984, Appendix) and
// Pitzer (1991, ch. 3), with the unsymmetrical mixing terms E-theta of
// Pitzer (1975).
//
// The model is built once for the solutes of a calculation (water is not one
// of them) from the table of a database; set_temperature evaluates every
// parameter at the calculation's temperature; evaluate and derivatives then
// run at each iteration without allocating.
//
//   pitzer_model pz(names, charges, db.pitzer);
//   pz.set_temperature(298.15, a_dh);
//   pz.evaluate(m, ln_gamma, osmotic, ln_aw);
//   pz.derivatives(m, d_ln_gamma, d_ln_aw);
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "chem/pitzer_parameters.h"

namespace velquar {

// Molar mass of water [kg/mol]: ln a_w = -phi * M_w * sum(m).
constexpr double PITZER_WATER_KG_PER_MOL = 0.01801528;
// b of the Debye-Hueckel term [kg^1/2 mol^-1/2].
constexpr double PITZER_B = 1.2;

// J(x) of the unsymmetrical mixing terms with its first and second
// derivatives, x > 0 (Harvie's Chebyshev approximation).
struct pitzer_j_values {
  double j = 0, j1 = 0, j2 = 0;  // J, dJ/dx, d2J/dx2
};
pitzer_j_values pitzer_j(double x);

// E-theta and E-theta' (= d E-theta / dI) of two like-charged ions of
// charges zi, zj at ionic strength i [mol/kg] with the slope aphi; both 0
// when i <= 0 (and E-theta is 0 when zi == zj).
struct pitzer_e_theta_values {
  double e_theta = 0, e_theta_prime = 0;
};
pitzer_e_theta_values pitzer_e_theta(double zi, double zj, double aphi, double i);

class pitzer_model {
 public:
  pitzer_model() = default;
  // The solutes of the calculation in the caller's order: names[k] and
  // charges[k]. The table's parameters naming a species not among them are
  // left out; so are those whose species do not fit their kind (see
  // misfits()). Two parameters of the same kind for the same species: the
  // later one counts.
  pitzer_model(std::span<const std::string> names, std::span<const double> charges, const pitzer_table& table);

  std::size_t size() const { return charges_.size(); }
  // Indices into table.parameters of those that name only species of the
  // calculation but whose charges do not fit their kind (a b0 of two cations,
  // a theta of ions of opposite sign, a lambda without a neutral species...).
  const std::vector<std::size_t>& misfits() const { return misfits_; }

  // Evaluates every parameter at t_kelvin. A^phi is the table's function, or,
  // when the table has none, a_dh * ln(10) / 3 from the Debye-Hueckel A
  // (log10 scale, [kg^1/2 mol^-1/2]) of the calculation.
  void set_temperature(double t_kelvin, double a_dh);
  double temperature() const { return t_kelvin_; }
  double aphi() const { return aphi_; }

  // At molalities m [mol/kgw] (size() values, >= 0): ln gamma of every
  // solute, the osmotic coefficient and ln a_w.
  void evaluate(std::span<const double> m, std::span<double> ln_gamma, double& osmotic, double& ln_aw);
  // At molalities m: d ln gamma_i / d m_j in d_ln_gamma (size() x size(),
  // row-major, row i) and d ln a_w / d m_j in d_ln_aw.
  void derivatives(std::span<const double> m, std::span<double> d_ln_gamma, std::span<double> d_ln_aw);

  // Ionic strength [mol/kgw] of the molalities of the last call.
  double ionic_strength() const { return ionic_strength_; }

 private:
  std::vector<double> charges_;
  std::vector<std::size_t> misfits_;
  double t_kelvin_ = 0, aphi_ = 0, ionic_strength_ = 0;
};

}  // namespace velquar
