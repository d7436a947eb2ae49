// A generator of plausible problems for the bundled database: random but
// realistic inputs of the kinds users run, in families (natural waters,
// batch reactions, titrations, evaporation, mixing and heating,
// exchangers and surfaces, columns, kinetics, gases and solid solutions,
// redox changes, brines and traces). Problem n is made from the seed and n
// alone, so its number names it whatever the count of a sweep; the test
// and the benchmark run the same problems.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <velquar/velquar.hpp>

namespace velquar::sweep {

enum class family {
  waters,
  phases,
  titration,
  evaporation,
  mixing_heating,
  exchange_surface,
  column,
  kinetics,
  gas_solid_solution,
  redox,
  brine,
  traces,
};
constexpr int family_count = 12;

inline const char* family_name(family f) {
  static const char* const names[family_count] = {
      "waters", "phases", "titration", "evaporation", "mixing_heating", "exchange_surface",
      "column", "kinetics", "gas_solid_solution", "redox", "brine", "traces"};
  return names[static_cast<int>(f)];
}

constexpr std::uint32_t default_seed = 20270103;

struct problem {
  int number = 0;
  family kind = family::waters;
  std::string text;  // a whole input
};

namespace detail {

// A small, fully specified generator (the standard distributions may
// differ between libraries; the problems must not).
class random {
 public:
  explicit random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {
    for (int i = 0; i < 4; ++i) next();
  }
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform(double a, double b) { return a + (b - a) * static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform in log10 between a and b (both above 0).
  double log_uniform(double a, double b) { return std::pow(10.0, uniform(std::log10(a), std::log10(b))); }
  int integer(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
  bool chance(double p) { return uniform(0, 1) < p; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[next() % N];
  }

 private:
  std::uint64_t state_;
};

inline std::string num(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", x);
  return buf;
}

// The salinity of a water, from rain to brine.
enum class salinity { rain, fresh, ground, sea, brine };

struct water_options {
  salinity kind = salinity::fresh;
  bool trace_metals = false;
  bool iron = false;
  bool iron_valences = false;  // Fe(2) and Fe(3) given apart (for a -redox Fe(2)/Fe(3))
  bool nitrate = false;
  bool sulfide = false;
  bool phase_constraint = true;  // may fix a total by a phase
  double temperature = 25;
};

// A SOLUTION block: major ions in mmol/kgw at a scale of the salinity,
// charge balanced on the dominant ion of the side in deficit (or on pH).
inline std::string water(random& r, const std::string& number, const water_options& o) {
  double scale = 1;
  switch (o.kind) {
    case salinity::rain: scale = r.log_uniform(0.005, 0.05); break;
    case salinity::fresh: scale = r.log_uniform(0.2, 2); break;
    case salinity::ground: scale = r.log_uniform(1, 10); break;
    case salinity::sea: scale = r.log_uniform(50, 600); break;
    case salinity::brine: scale = r.log_uniform(800, 6000); break;
  }
  const bool marine = o.kind == salinity::sea || o.kind == salinity::brine;
  double na = scale * (marine ? r.uniform(0.75, 0.9) : r.uniform(0.1, 0.5));
  double cl = scale * (marine ? r.uniform(0.85, 1.0) : r.uniform(0.1, 0.5));
  double ca = scale * (marine ? r.uniform(0.01, 0.06) : r.uniform(0.1, 0.6));
  double mg = scale * (marine ? r.uniform(0.02, 0.1) : r.uniform(0.02, 0.3));
  double k = scale * r.uniform(0.005, 0.03);
  double so4 = scale * (marine ? r.uniform(0.01, 0.06) : r.uniform(0.02, 0.4));
  double alk = marine ? r.uniform(0.5, 3) : scale * r.uniform(0.2, 1.5);
  if (o.kind == salinity::rain) alk = r.log_uniform(0.001, 0.05);
  const double ph = o.kind == salinity::rain ? r.uniform(4.3, 6.0) : r.uniform(6.3, 8.6);
  const double pe = o.sulfide ? r.uniform(-4, -1) : r.uniform(2, 13);

  std::string s = "SOLUTION " + number + "\n";
  s += "    units  mmol/kgw\n";
  if (o.temperature != 25) s += "    temp   " + num(o.temperature) + "\n";
  // The pH sets the carbonate with alkalinity; a rain water takes it from
  // the air instead.
  const int balance = r.integer(0, 2);  // 0: on the anion or cation, 1: pH, 2: none
  s += "    pH     " + num(ph) + (balance == 1 ? " charge" : "") + "\n";
  s += "    pe     " + num(pe) + "\n";
  const double cations = na + k + 2 * (ca + mg);
  const double anions = cl + 2 * so4 + alk;
  s += "    Ca     " + num(ca);
  if (o.phase_constraint && !marine && r.chance(0.2)) s += "  Calcite " + num(r.uniform(-0.5, 0.3));
  s += "\n    Mg     " + num(mg) + "\n";
  s += "    Na     " + num(na) + (balance == 0 && cations < anions ? " charge" : "") + "\n";
  s += "    K      " + num(k) + "\n";
  s += "    Cl     " + num(cl) + (balance == 0 && cations >= anions ? " charge" : "") + "\n";
  s += "    S(6)   " + num(so4) + "\n";
  if (o.kind == salinity::rain)  // an acid rain has no alkalinity to speak of
    s += "    C(4)   " + num(alk) + (o.phase_constraint ? "  CO2(g) -3.4\n" : "\n");
  else if (balance == 1)  // alkalinity would fix the pH already
    s += "    C(4)   " + num(alk * 1.1) + "\n";
  else
    s += "    Alkalinity " + num(alk) + "\n";
  if (o.kind != salinity::rain) s += "    Si     " + num(r.uniform(0.05, 0.5)) + "\n";
  if (r.chance(0.3)) s += "    F      " + num(r.log_uniform(0.005, 0.1)) + "\n";
  if (r.chance(0.3)) s += "    Sr     " + num(ca * r.uniform(0.005, 0.03)) + "\n";
  if (o.iron && o.iron_valences) {
    s += "    Fe(2)  " + num(r.log_uniform(0.001, 0.5)) + "\n";
    s += "    Fe(3)  " + num(r.log_uniform(1e-5, 0.01)) + "\n";
  } else if (o.iron) {
    s += "    Fe     " + num(r.log_uniform(0.001, 0.5)) + (r.chance(0.3) ? "  Fe(OH)3(a) 0" : "") + "\n";
  }
  if (o.iron) {
    s += "    Mn     " + num(r.log_uniform(0.001, 0.05)) + "\n";
  }
  if (o.nitrate) s += "    N(5)   " + num(r.log_uniform(0.05, 2)) + "\n";
  if (o.sulfide) s += "    S(-2)  " + num(r.log_uniform(0.001, 0.5)) + "\n";
  if (o.trace_metals) {
    static const char* const metals[] = {"Zn", "Pb", "Cd", "Cu", "Ba", "Li"};
    const int first = r.integer(0, 5), count = r.integer(1, 3);
    for (int i = 0; i < count; ++i)
      s += "    " + std::string(metals[(first + i) % 6]) + "     " + num(r.log_uniform(1e-5, 1e-2)) + "\n";
  }
  return s;
}

inline salinity natural(random& r) {
  static const salinity kinds[] = {salinity::rain, salinity::fresh, salinity::fresh, salinity::ground,
                                   salinity::ground, salinity::sea};
  return r.pick(kinds);
}

inline std::string selected(const std::string& totals, const std::string& si) {
  return "SELECTED_OUTPUT\n    -file  sweep.sel\n    -reaction true\n    -totals " + totals +
         "\n    -si " + si + "\n";
}

inline std::string waters(random& r) {
  water_options o;
  o.kind = natural(r);
  o.temperature = r.chance(0.3) ? r.uniform(2, 60) : 25;
  o.iron = r.chance(0.3);
  o.trace_metals = r.chance(0.2);
  std::string s = selected("Ca Mg Na Cl C(4) S(6)", "Calcite Dolomite Gypsum CO2(g) Quartz");
  for (int i = 1, n = r.integer(1, 3); i <= n; ++i) s += water(r, std::to_string(i), o);
  return s + "END\n";
}

inline std::string phase_lines(random& r, bool exhaust) {
  struct candidate {
    const char* name;
    double si_lo, si_hi;
  };
  static const candidate all[] = {{"Calcite", -0.2, 0.5}, {"Dolomite", -0.5, 0.5}, {"Gypsum", -1, 0},
                                  {"CO2(g)", -3.5, -1},   {"Quartz", 0, 0},      {"Fluorite", -0.5, 0},
                                  {"Goethite", 0, 0},    {"Siderite", -1, 0},   {"Barite", 0, 0},
                                  {"Chalcedony", 0, 0},  {"O2(g)", -0.7, -0.7}, {"Rhodochrosite", 0, 0}};
  std::string s;
  std::vector<int> used;
  for (int i = r.integer(1, 4); i > 0; --i) {
    int j = r.integer(0, static_cast<int>(std::size(all)) - 1);
    bool seen = false;
    for (int u : used) seen = seen || u == j;
    if (seen) continue;
    used.push_back(j);
    const candidate& c = all[j];
    const double amount = exhaust && r.chance(0.5) ? r.log_uniform(1e-6, 1e-4) : r.log_uniform(1e-3, 10);
    s += "    " + std::string(c.name) + "  " + num(r.uniform(c.si_lo, c.si_hi)) + "  " + num(amount);
    if (r.chance(0.1) && std::string(c.name) == "Gypsum") s += "  dissolve_only";
    s += "\n";
  }
  return s;
}

inline std::string phases(random& r) {
  water_options o;
  o.kind = natural(r);
  o.iron = r.chance(0.3);
  std::string s = selected("Ca Mg C(4) S(6) Fe", "Calcite Dolomite Gypsum");
  s += water(r, "1", o);
  s += "EQUILIBRIUM_PHASES 1\n" + phase_lines(r, true);
  if (r.chance(0.4)) {
    // An irreversible reaction on top of the phases, as a user dissolves a salt.
    static const char* const reactants[] = {"CaCl2", "NaCl", "CaSO4", "MgSO4", "NaHCO3", "CO2"};
    s += "REACTION 1\n    " + std::string(r.pick(reactants)) + "  1\n    " + num(r.log_uniform(0.01, 20)) +
         " mmol in " + std::to_string(r.integer(1, 5)) + " steps\n";
  }
  return s + "END\n";
}

inline std::string titration(random& r) {
  water_options o;
  o.kind = natural(r);
  std::string s = selected("Ca C(4) Cl Na", "Calcite CO2(g)");
  s += water(r, "1", o);
  if (r.chance(0.5)) s += "EQUILIBRIUM_PHASES 1\n    Calcite 0 " + num(r.log_uniform(1e-4, 1)) + "\n";
  const bool acid = r.chance(0.5);
  s += std::string("REACTION 1\n    ") + (acid ? "HCl" : "NaOH") + "  1\n    " + num(r.log_uniform(0.1, 50)) +
       " mmol in " + std::to_string(r.integer(3, 20)) + " steps\n";
  return s + "END\n";
}

inline std::string evaporation(random& r) {
  water_options o;
  o.kind = r.chance(0.6) ? salinity::fresh : salinity::sea;
  std::string s = selected("Ca Na Cl S(6)", "Calcite Gypsum Halite");
  s += water(r, "1", o);
  s += "EQUILIBRIUM_PHASES 1\n    Calcite 0 0\n    Gypsum 0 0\n";
  if (r.chance(0.5)) s += "    Halite 0 0\n";
  if (r.chance(0.5)) s += "    CO2(g) -3.5 10\n";
  // Up to nine tenths of the water taken away (55.5 mol in 1 kg).
  s += "REACTION 1\n    H2O  -1\n    " + num(r.uniform(5, 50)) + " moles in " + std::to_string(r.integer(3, 10)) +
       " steps\n";
  s += "INCREMENTAL_REACTIONS true\n";
  return s + "END\n";
}

inline std::string mixing_heating(random& r) {
  water_options a, b;
  a.kind = natural(r);
  b.kind = natural(r);
  std::string s = selected("Ca Na Cl C(4)", "Calcite Gypsum Dolomite");
  s += water(r, "1", a) + water(r, "2", b);
  s += "END\n";
  const double f = r.uniform(0.05, 0.95);
  s += "MIX 1\n    1  " + num(f) + "\n    2  " + num(1 - f) + "\n";
  if (r.chance(0.5)) s += "EQUILIBRIUM_PHASES 1\n    Calcite 0 " + num(r.log_uniform(1e-3, 1)) + "\n";
  if (r.chance(0.7)) {
    const double t0 = r.uniform(1, 30), t1 = r.uniform(30, 95);
    s += "REACTION_TEMPERATURE 1\n    " + num(t0) + "  " + num(t1) + "  in " + std::to_string(r.integer(2, 8)) +
         " steps\n";
  }
  return s + "END\n";
}

inline std::string exchange_surface(random& r) {
  water_options o;
  o.kind = natural(r);
  o.trace_metals = r.chance(0.7);
  o.iron = r.chance(0.2);
  std::string s = selected("Ca Na Zn Pb Cd", "Calcite");
  s += "    -molalities CaX2 NaX Hfo_wOH\n";
  s += water(r, "1", o);
  const bool exchanger = r.chance(0.6);
  const bool surface = !exchanger || r.chance(0.6);
  if (exchanger) s += "EXCHANGE 1\n    -equilibrate 1\n    X  " + num(r.log_uniform(1e-4, 0.5)) + "\n";
  if (surface) {
    s += "SURFACE 1\n    -equilibrate 1\n";
    const int model = r.integer(0, 2);  // 0: diffuse double layer, 1: explicit diffuse layer, 2: no EDL
    if (model == 1) s += "    -diffuse_layer " + num(r.log_uniform(1e-9, 1e-7)) + "\n";
    if (model == 1 && r.chance(0.3)) s += "    -only_counter_ions\n";
    if (model == 2) s += "    -no_edl\n";
    const double weak = r.log_uniform(1e-5, 1e-2);
    s += "    Hfo_sOH  " + num(weak / 40) + "  600  " + num(weak / 2e-3) + "\n";
    s += "    Hfo_wOH  " + num(weak) + "\n";
  }
  s += "END\n";
  if (r.chance(0.6)) {
    // A pH sweep of the equilibrated water with its sorbents.
    s += "USE solution 1\n";
    if (exchanger) s += "USE exchange 1\n";
    if (surface) s += "USE surface 1\n";
    s += std::string("REACTION 1\n    ") + (r.chance(0.5) ? "NaOH" : "HCl") + " 1\n    " +
         num(r.log_uniform(0.01, 2)) + " mmol in " + std::to_string(r.integer(2, 8)) + " steps\n";
    s += "END\n";
  }
  return s;
}

inline std::string column(random& r) {
  const int cells = r.integer(2, 6);
  const int shifts = r.integer(2, 8);
  const int kind = r.integer(0, 2);  // 0: flushing an exchanger, 1: a tracer by diffusion, 2: phases
  std::string s = selected("Ca Na Cl Mg", "Calcite Gypsum");
  s += "    -molalities CaX2 NaX\n";
  std::string c = "1-" + std::to_string(cells);
  if (kind == 0) {
    // A Ca water flushing a Na exchanger (or the reverse: sea water into fresh).
    const bool ca_in = r.chance(0.6);
    s += "SOLUTION 0\n    units mmol/kgw\n    pH 7\n";
    s += ca_in ? "    Ca " + num(r.log_uniform(0.5, 5)) + "\n    Cl 2 charge\n"
               : "    Na " + num(r.log_uniform(10, 500)) + "\n    Cl 10 charge\n";
    s += "SOLUTION " + c + "\n    units mmol/kgw\n    pH 7.5\n";
    s += ca_in ? "    Na " + num(r.log_uniform(1, 50)) + "\n    Cl 1 charge\n"
               : "    Ca " + num(r.log_uniform(0.5, 3)) + "\n    Alkalinity 2\n    Cl 1 charge\n";
    s += "EXCHANGE " + c + "\n    -equilibrate 1\n    X " + num(r.log_uniform(1e-3, 0.2)) + "\n";
  } else {
    water_options in, pore;
    in.kind = natural(r);
    pore.kind = natural(r);
    in.phase_constraint = pore.phase_constraint = false;
    s += water(r, "0", in);
    s += water(r, c, pore);
    if (kind == 2) s += "EQUILIBRIUM_PHASES " + c + "\n    Calcite 0 " + num(r.log_uniform(1e-5, 0.1)) + "\n";
    if (kind == 2 && r.chance(0.5)) s += "    Gypsum 0 0\n";
  }
  s += "END\n";
  const bool advection = kind != 1 && r.chance(0.3);
  if (advection) {
    s += "ADVECTION\n    -cells " + std::to_string(cells) + "\n    -shifts " + std::to_string(shifts) + "\n";
  } else {
    s += "TRANSPORT\n    -cells " + std::to_string(cells) + "\n    -shifts " + std::to_string(shifts) + "\n";
    s += "    -lengths " + num(r.log_uniform(0.01, 1)) + "\n    -time_step " + num(r.log_uniform(10, 1e5)) + "\n";
    if (kind == 1) {
      s += "    -flow_direction diffusion_only\n    -boundary_conditions " +
           std::string(r.chance(0.5) ? "constant closed" : "closed closed") + "\n";
      s += "    -diffusion_coefficient " + num(r.log_uniform(1e-10, 1e-8)) + "\n";
    } else {
      s += "    -dispersivities " + num(r.log_uniform(1e-3, 0.1)) + "\n";
    }
    if (r.chance(0.2)) s += "    -stagnant 1 " + num(r.log_uniform(1e-7, 1e-4)) + " 0.3 0.1\n";
    s += "    -punch_cells " + std::to_string(cells) + "\n";
  }
  s += "PRINT\n    -reset false\n";
  return s + "END\n";
}

inline std::string kinetics(random& r) {
  water_options o;
  o.kind = natural(r);
  o.phase_constraint = false;
  std::string s = selected("Ca C(4) Na Cl", "Calcite");
  s += "    -kinetics Calcite Decay\n";
  s += "RATES\nCalcite\n-start\n10 si_cc = SI(\"Calcite\")\n20 IF (M <= 0 AND si_cc < 0) THEN GOTO 60\n"
       "30 area = PARM(1) * (M / M0)^0.67\n40 rate = area * (PARM(2) * ACT(\"H+\") + PARM(3)) * (1 - 10^(0.67 * si_cc))\n"
       "50 moles = rate * TIME\n60 SAVE moles\n-end\nDecay\n-start\n10 SAVE PARM(1) * M * TIME\n-end\n";
  s += water(r, "1", o);
  s += "KINETICS 1\n";
  if (r.chance(0.8)) {
    s += "Calcite\n    -m0 " + num(r.log_uniform(1e-5, 0.1)) + "\n    -parms " + num(r.log_uniform(0.01, 10)) +
         " 0.5 3e-6\n    -tol 1e-8\n";
  }
  if (r.chance(0.5)) {
    static const char* const salts[] = {"NaCl", "KCl", "CaCl2", "MgSO4"};
    s += "Decay\n    -formula " + std::string(r.pick(salts)) + " 1\n    -m0 " + num(r.log_uniform(1e-4, 0.1)) +
         "\n    -parms " + num(r.log_uniform(1e-6, 1e-2)) + "\n";
  }
  if (s.substr(s.size() - 11) == "KINETICS 1\n") s += "Decay\n    -formula NaCl 1\n    -m0 0.01\n    -parms 1e-4\n";
  s += "    -steps " + num(r.log_uniform(60, 1e6)) + " in " + std::to_string(r.integer(1, 10)) + "\n";
  if (r.chance(0.3)) s += "EQUILIBRIUM_PHASES 1\n    CO2(g) -2 10\n";
  s += "INCREMENTAL_REACTIONS true\n";
  return s + "END\n";
}

inline std::string gas_solid_solution(random& r) {
  water_options o;
  o.kind = natural(r);
  std::string s = selected("Ca Sr Mn C(4)", "Calcite Strontianite CO2(g)");
  s += "    -gases CO2(g) CH4(g) N2(g) H2O(g)\n";
  s += water(r, "1", o);
  if (r.chance(0.6)) {
    const bool fixed_pressure = r.chance(0.6);
    s += "GAS_PHASE 1\n";
    s += fixed_pressure ? "    -fixed_pressure\n    -pressure " + num(r.uniform(0.5, 5)) + "\n"
                        : "    -fixed_volume\n";
    s += "    -volume " + num(r.log_uniform(0.01, 10)) + "\n";
    s += "    -temperature " + num(r.uniform(5, 60)) + "\n";
    s += "    CO2(g) " + num(r.chance(0.5) ? 0 : r.log_uniform(1e-3, 1)) + "\n";
    if (r.chance(0.5)) s += "    CH4(g) " + num(r.chance(0.5) ? 0 : r.log_uniform(1e-3, 1)) + "\n";
    if (r.chance(0.5)) s += "    N2(g) " + num(r.log_uniform(1e-3, 1)) + "\n";
    s += "    H2O(g) 0\n";
    s += "REACTION 1\n    CO2 1\n    " + num(r.log_uniform(1, 100)) + " mmol in " + std::to_string(r.integer(1, 6)) +
         " steps\n";
  } else {
    s += "SOLID_SOLUTIONS 1\n";
    if (r.chance(0.5)) {
      s += "    Ca(x)Sr(1-x)CO3\n        -comp Calcite " + num(r.chance(0.5) ? 0 : r.log_uniform(1e-4, 0.1)) +
           "\n        -comp Strontianite " + num(r.chance(0.5) ? 0 : r.log_uniform(1e-5, 0.01)) + "\n";
    } else {
      s += "    Ca(x)Mn(1-x)CO3\n        -comp1 Calcite " + num(r.log_uniform(1e-4, 0.1)) +
           "\n        -comp2 Rhodochrosite " + num(r.log_uniform(1e-5, 0.01)) + "\n        -gugg_kj " +
           num(r.uniform(0, 6)) + " " + num(r.uniform(-1, 1)) + "\n";
    }
    s += "REACTION 1\n    SrCl2 " + num(r.uniform(0.1, 1)) + "\n    MnCl2 " + num(r.uniform(0, 0.5)) +
         "\n    CaCl2 1\n    " + num(r.log_uniform(0.01, 5)) + " mmol in " + std::to_string(r.integer(1, 5)) +
         " steps\n";
  }
  return s + "END\n";
}

inline std::string redox(random& r) {
  water_options o;
  o.kind = r.chance(0.5) ? salinity::fresh : salinity::ground;
  const int kind = r.integer(0, 3);  // nitrate reduction, sulfide oxidation, O2 consumption, iron
  o.nitrate = kind == 0 || r.chance(0.3);
  o.sulfide = kind == 1;
  o.iron = kind == 3 || r.chance(0.3);
  const bool iron_couple = kind == 3 && r.chance(0.5);
  o.iron_valences = iron_couple;
  o.phase_constraint = false;
  std::string s = selected("N(5) N(0) N(-3) S(6) S(-2) Fe(2) Fe(3) C(4)", "Goethite Pyrite FeS(ppt) O2(g)");
  s += water(r, "1", o);
  if (kind == 1 || kind == 2) s += "    O(0)  " + num(r.uniform(0.01, 0.3)) + "\n";
  if (iron_couple) s += "    -redox Fe(2)/Fe(3)\n";
  if (kind == 3) s += "EQUILIBRIUM_PHASES 1\n    Goethite 0 " + num(r.log_uniform(1e-4, 0.1)) + "\n";
  if (kind == 1 && r.chance(0.5)) s += "EQUILIBRIUM_PHASES 1\n    FeS(ppt) 0 0\n";
  // Organic matter oxidised (CH2O), or oxygen added to a reduced water.
  if (kind == 1 && r.chance(0.5))
    s += "REACTION 1\n    O2 1\n    " + num(r.log_uniform(0.01, 1)) + " mmol in " + std::to_string(r.integer(2, 8)) +
         " steps\n";
  else
    s += "REACTION 1\n    CH2O 1\n    " + num(r.log_uniform(0.01, 5)) + " mmol in " +
         std::to_string(r.integer(2, 10)) + " steps\n";
  return s + "END\n";
}

inline std::string brine(random& r) {
  water_options o;
  o.kind = salinity::brine;
  std::string s = selected("Na Cl Ca", "Halite Gypsum Sylvite");
  s += water(r, "1", o);
  if (r.chance(0.5)) s += "EQUILIBRIUM_PHASES 1\n    Halite 0 " + num(r.log_uniform(0.1, 5)) + "\n    Gypsum 0 0\n";
  if (r.chance(0.4))
    s += "REACTION 1\n    NaCl 1\n    " + num(r.uniform(0.5, 5)) + " moles in " + std::to_string(r.integer(1, 4)) +
         " steps\n";
  return s + "END\n";
}

inline std::string traces(random& r) {
  water_options o;
  o.kind = natural(r);
  o.phase_constraint = false;
  std::string s = selected("Zn Pb Cd Ba Cu", "Calcite Barite");
  s += water(r, "1", o);
  // Totals at the edge of what counts: ~1e-28 mol, some below 1e-30.
  static const char* const elements[] = {"Zn", "Pb", "Cd", "Cu", "Ba", "Br", "B", "Li", "P"};
  const int first = r.integer(0, 8), count = r.integer(1, 4);
  for (int i = 0; i < count; ++i)
    s += "    " + std::string(elements[(first + i) % 9]) + "  " + num(r.log_uniform(1e-28, 1e-22)) + "\n";
  if (r.chance(0.5)) s += "EQUILIBRIUM_PHASES 1\n    Calcite 0 0.01\n";
  if (r.chance(0.5))
    s += "SURFACE 1\n    -equilibrate 1\n    Hfo_wOH " + num(r.log_uniform(1e-5, 1e-3)) + " 600 1\n";
  if (r.chance(0.5)) s += "REACTION 1\n    ZnCl2 1\n    1e-25 mmol in 2 steps\n";
  return s + "END\n";
}

}  // namespace detail

// Problem `number` of the sweep made from `seed`.
inline problem make_problem(int number, std::uint32_t seed = default_seed) {
  detail::random r((static_cast<std::uint64_t>(seed) << 32) ^ static_cast<std::uint32_t>(number));
  problem p;
  p.number = number;
  p.kind = static_cast<family>(number % family_count);
  using namespace detail;
  switch (p.kind) {
    case family::waters: p.text = waters(r); break;
    case family::phases: p.text = phases(r); break;
    case family::titration: p.text = titration(r); break;
    case family::evaporation: p.text = evaporation(r); break;
    case family::mixing_heating: p.text = mixing_heating(r); break;
    case family::exchange_surface: p.text = exchange_surface(r); break;
    case family::column: p.text = column(r); break;
    case family::kinetics: p.text = kinetics(r); break;
    case family::gas_solid_solution: p.text = gas_solid_solution(r); break;
    case family::redox: p.text = redox(r); break;
    case family::brine: p.text = brine(r); break;
    case family::traces: p.text = traces(r); break;
  }
  p.text = "TITLE Sweep problem " + std::to_string(number) + ", " + family_name(p.kind) + "\n" + p.text;
  return p;
}

// How a problem ended.
struct outcome {
  bool converged = false;  // ran to its end
  bool plain_nonconvergence = false;  // stopped only saying that it did not converge
  bool input_error = false;  // stopped at its input (a fault of the generator or of the reader)
  std::string message;  // the reason it stopped, after the last error before it
  size_t rows = 0;  // of the selected output
};

// A stop that gives no reason beyond the numerical failure itself.
inline bool is_plain_nonconvergence(const std::string& message) {
  for (const char* words : {"has not converged", "failed to converge", "Numerical method failed", "Did not converge"})
    if (message.find(words) != std::string::npos) return true;
  return false;
}

// Runs a problem in process, writing no file.
inline outcome solve(const problem& p, const Database& db) {
  Options options;
  options.output = false;
  options.raise = false;
  options.input_name = "sweep_" + std::to_string(p.number) + ".inp";
  outcome o;
  const Results r = run(p.text, db, options);
  o.converged = !r.stopped;
  if (const Table* t = r.table("sweep.sel")) o.rows = t->rows();
  if (o.converged) return o;
  o.input_error = r.stop_kind == Error::Kind::input;
  std::string last;
  for (const Message& m : r.messages)
    if (m.severity == Message::Severity::error && m.text != r.stop_reason) last = m.text;
  while (!last.empty() && (last.back() == '\n' || last.back() == ' ')) last.pop_back();
  o.message = last.empty() ? r.stop_reason : last + " / " + r.stop_reason;
  // The stop is plain when neither it nor the error before it says more
  // than that the iterations failed.
  o.plain_nonconvergence = is_plain_nonconvergence(r.stop_reason) && (last.empty() || is_plain_nonconvergence(last));
  return o;
}

}  // namespace velquar::sweep
