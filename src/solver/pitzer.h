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
//   pz.evaluate_with_derivatives(m, ln_gamma, osmotic, ln_aw, d_ln_gamma, d_ln_aw);
//
// All of it follows from one excess Gibbs energy per kg of water,
//   G/RT = f(I) + sum_c sum_a m_c m_a (2 B_ca(I) + Z C_ca)
//        + sum_{i<j like-charged} m_i m_j 2 Phi_ij(I) + sum_{i<j, k} m_i m_j m_k psi_ijk
//        + sum_n sum_j m_n m_j lambda_nj (over ordered pairs) + sum m_n m_c m_a zeta_nca,
// f(I) = -(4 A^phi I / b) ln(1 + b sqrt I): ln gamma_i = dG/dm_i, and
// sum(m) (phi - 1) = sum_i m_i ln gamma_i - G. So the derivatives
// d ln gamma_i / d m_j are the (symmetric) second derivatives of G, and
// d ln a_w / d m_j = -M_w (1 + sum_i m_i d ln gamma_i / d m_j) (Gibbs-Duhem).
// A lambda line of a neutral species n and a species j thus adds 2 m_j lambda
// to ln gamma_n and 2 m_n lambda to ln gamma_j (2 m_n lambda to ln gamma_n
// when j is n itself).
#pragma once

#include <cstddef>
#include <optional>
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
// derivatives, x > 0 (Harvie's Chebyshev approximation, good to 1e-9).
struct pitzer_j_values {
  double j = 0, j1 = 0, j2 = 0;  // J, dJ/dx, d2J/dx2
};
pitzer_j_values pitzer_j(double x);

// Below this ionic strength [mol/kg] the E-theta terms are left out: their
// share of ln gamma is below 1e-8 there, while the approximation of J loses
// its accuracy (E-theta itself grows like ln I, off by 0.2 % at 1e-10).
constexpr double PITZER_E_THETA_MIN_I = 1e-10;

// E-theta and E-theta' (= d E-theta / dI) of two like-charged ions of
// charges zi, zj at ionic strength i [mol/kg] with the slope aphi, and
// d2 E-theta / dI2; all 0 when i < PITZER_E_THETA_MIN_I or zi == zj.
struct pitzer_e_theta_values {
  double e_theta = 0, e_theta_prime = 0, e_theta_second = 0;
};
pitzer_e_theta_values pitzer_e_theta(double zi, double zj, double aphi, double i);

class pitzer_model {
 public:
  pitzer_model() = default;
  // The solutes of the calculation in the caller's order: names[k] and
  // charges[k] (as many of each). The table's parameters naming a species not
  // among them are left out; so are those whose species do not fit their
  // kind (see misfits()). The species of a line may come in any order that
  // fits its kind. Two parameters of the same kind for the same species: the
  // later one counts. Until set_temperature is called the model stands at
  // 298.15 K (with A^phi 0.392 when the table has no function for it).
  pitzer_model(std::span<const std::string> names, std::span<const double> charges, const pitzer_table& table);

  std::size_t size() const { return charges_.size(); }
  // Indices into table.parameters of those that name only species of the
  // calculation but whose charges do not fit their kind (a b0 of two cations,
  // a theta of ions of opposite sign or of one species with itself, a lambda
  // without a neutral species...).
  const std::vector<std::size_t>& misfits() const { return misfits_; }

  // Evaluates every parameter at t_kelvin. A^phi is the table's function, or,
  // when the table has none, a_dh * ln(10) / 3 from the Debye-Hueckel A
  // (log10 scale, [kg^1/2 mol^-1/2]) of the calculation.
  void set_temperature(double t_kelvin, double a_dh);
  double temperature() const { return t_kelvin_; }
  double aphi() const { return aphi_; }

  // At molalities m [mol/kgw] (size() values, >= 0): ln gamma of every
  // solute, the osmotic coefficient and ln a_w. Spans of the wrong size are
  // std::invalid_argument.
  void evaluate(std::span<const double> m, std::span<double> ln_gamma, double& osmotic, double& ln_aw);
  // At molalities m: d ln gamma_i / d m_j in d_ln_gamma (size() x size(),
  // row-major, row i) and d ln a_w / d m_j in d_ln_aw.
  void derivatives(std::span<const double> m, std::span<double> d_ln_gamma, std::span<double> d_ln_aw);
  // Both at once, for the cost of one: the values of evaluate and of
  // derivatives at the same molalities.
  void evaluate_with_derivatives(std::span<const double> m, std::span<double> ln_gamma, double& osmotic,
                                 double& ln_aw, std::span<double> d_ln_gamma, std::span<double> d_ln_aw);

  // Ionic strength [mol/kgw] of the molalities of the last call.
  double ionic_strength() const { return ionic_strength_; }

 private:
  static constexpr int NONE = -1;
  // A cation-anion pair with any binary parameter; f_* index functions_.
  struct binary {
    int c = 0, a = 0;
    int f_b0 = NONE, f_b1 = NONE, f_b2 = NONE, f_c0 = NONE, f_alpha1 = NONE, f_alpha2 = NONE;
    double alpha1_default = 2, alpha2_default = 12;
    double beta0 = 0, beta1 = 0, beta2 = 0, cc = 0, alpha1 = 2, alpha2 = 12;  // at temperature; cc = C
  };
  // Two different like-charged ions: theta and, for different charges, the
  // E-theta terms of group `mixing`.
  struct like_pair {
    int i = 0, j = 0;
    int f_theta = NONE;
    int mixing = NONE;  // index into mixing_, or NONE for equal charges
    double theta = 0;
  };
  // The E-theta terms shared by every pair of like-signed ions of charges
  // +-zi, +-zj (zi < zj, both > 0).
  struct mixing_group {
    double zi = 0, zj = 0;
    double e = 0, e1 = 0, e2 = 0;  // at the ionic strength of the last call
  };
  // lambda of a neutral species n with species j (j may be n).
  struct neutral_pair {
    int n = 0, j = 0;
    int f = NONE;
    double value = 0;
  };
  // psi or zeta: a term m_i m_j m_k value of G.
  struct triple {
    int i = 0, j = 0, k = 0;
    int f = NONE;
    double value = 0;
  };

  int add_function(const pitzer_function& f);
  bool resolve(const pitzer_parameter& p, const std::vector<int>& index);
  void check_sizes(std::span<const double> m) const;
  // Sums of G and its derivatives at m; the gradient (ln gamma) in
  // ln_gamma; with `hessian`, the second derivatives in hessian.
  double accumulate(std::span<const double> m, std::span<double> ln_gamma, std::span<double> hessian);

  std::vector<double> charges_;
  std::vector<std::size_t> misfits_;
  std::vector<pitzer_function> functions_;
  std::vector<double> values_;  // functions_ at temperature
  std::vector<binary> binaries_;
  std::vector<like_pair> like_pairs_;
  std::vector<mixing_group> mixing_;
  std::vector<neutral_pair> neutral_pairs_;
  std::vector<triple> triples_;
  std::optional<pitzer_function> aphi_function_;
  // Workspace of one call: d2G/dm_k dI (explicit part) and d(sum m_c m_a C)/dm_k.
  std::vector<double> u_, w_, gradient_;
  double t_kelvin_ = 0, aphi_ = 0, ionic_strength_ = 0;
};

}  // namespace velquar
