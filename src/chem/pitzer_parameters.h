// The parameters of the specific-interaction (Pitzer) activity model as a
// database gives them: one record per line of the PITZER block, each value a
// function of temperature. The records keep the species names as written;
// solver/pitzer.h resolves them to the species of one calculation.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquar {

// The kinds of parameter, one per option of the PITZER block:
//   b0, b1, b2  beta0, beta1, beta2 of a cation-anion pair [kg/mol]
//   c0          C^phi of a cation-anion pair, the osmotic form [kg2/mol2]
//   theta       two like-charged ions [kg/mol]
//   lambda      a neutral species and an ion or a neutral species [kg/mol]
//   zeta        a neutral species, a cation and an anion [kg2/mol2]
//   psi         two like-charged ions and an ion of the opposite sign [kg2/mol2]
//   alphas      alpha1 and alpha2 of a cation-anion pair [kg^1/2 mol^-1/2]
enum class pitzer_term { b0, b1, b2, c0, theta, lambda, zeta, psi, alphas };

// Reference temperature of the standard form [K].
constexpr double PITZER_TR = 298.15;

// A function of temperature T [K]:
//   standard  P = a0 + a1 (1/T - 1/Tr) + a2 ln(T/Tr) + a3 (T - Tr) + a4 (T^2 - Tr^2),
//             Tr = 298.15 K; a[0] = a0 is the value at 25 C, a[5..7] unused.
//   gm89      P = a1 + a2 T + a3/T + a4 ln T + a5/(T - 263) + a6 T^2
//                 + a7/(680 - T) + a8/(T - 227),  a[0..7] = a1..a8.
// A constant is the standard form with a[1..] = 0. The value is bounded to
// [at_least, at_most] (by default unbounded): a parameter that a source sets
// to 0 where its function changes sign is the function "at_most 0".
struct pitzer_function {
  enum class kind { standard, gm89 };
  static constexpr kind standard = kind::standard;
  static constexpr kind gm89 = kind::gm89;

  kind form = kind::standard;
  std::array<double, 8> a{};
  double at_least = -HUGE_VAL, at_most = HUGE_VAL;

  static pitzer_function constant(double value) {
    pitzer_function f;
    f.a[0] = value;
    return f;
  }
  // The value at t_kelvin (> 0; the gm89 form has poles at 227, 263 and
  // 680 K, where the value is not finite).
  double at(double t_kelvin) const;
  // True when the value does not depend on temperature.
  bool is_constant() const;
};

using pitzer_form = pitzer_function::kind;

struct pitzer_parameter {
  pitzer_term term = pitzer_term::b0;
  // As written on the line: cation anion (b0..c0, alphas); the two
  // like-charged ions (theta); the two like-charged ions then the ion of
  // opposite sign (psi); the neutral species then the ion or neutral species
  // (lambda); the neutral species, the cation, the anion (zeta). Unused
  // names are empty.
  std::array<std::string, 3> species;
  pitzer_function value;   // alphas: alpha1
  pitzer_function second;  // alphas: alpha2; unused otherwise
  int defined_line = 0;    // line of the database where it was given
};

struct pitzer_table {
  std::vector<pitzer_parameter> parameters;
  // The osmotic Debye-Hueckel slope A^phi [kg^1/2 mol^-1/2] as a function of
  // temperature; without it the model takes A^phi from the Debye-Hueckel A of
  // the calculation.
  std::optional<pitzer_function> aphi;
  // Set by the reader when the database has a PITZER block (even an empty one).
  bool block_read = false;

  // True when the database asks for the Pitzer model.
  bool defined() const { return block_read || !parameters.empty() || aphi.has_value(); }
};

// The number of species a parameter of this kind names (2 or 3).
int pitzer_species_count(pitzer_term term);

// alpha1, alpha2 [kg^1/2 mol^-1/2] of a cation-anion pair that the table
// gives no ALPHAS for, by the charge type (Pitzer 1991, ch. 3):
//   a univalent ion (1-1, 1-2, 2-1, 1-3 ...)  2 and 12: beta2 is normally 0,
//       and alpha2 = 12 serves a pair that is given one (Ca+2-OH- of the
//       25 C brine model);
//   2-2                                       1.4 and 12;
//   higher (3-2, 2-3, 4-2, 3-3 ...)           2 and 50.
std::pair<double, double> pitzer_default_alphas(double z_cation, double z_anion);

}  // namespace velquar
