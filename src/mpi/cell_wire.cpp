#include "mpi/cell_wire.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "mpi/wire.h"

namespace velquar {

record_positions::record_positions(const ChemDatabase& db) {
  auto fill = [](auto view, auto& list, auto& map) {
    for (const auto* r : view) {
      map.emplace(r, static_cast<int>(list.size()));
      list.push_back(r);
    }
  };
  fill(db.elements(), elements_, elements_at_);
  fill(db.masters(), masters_, masters_at_);
  fill(db.species_array(), species_, species_at_);
  fill(db.phases(), phases_, phases_at_);
}

template <class T>
const T* record_positions::at(const std::vector<const T*>& v, int i) {
  if (i == -1) return nullptr;
  if (i < 0 || static_cast<size_t>(i) >= v.size())
    throw std::runtime_error("a record of the database that another rank does not have");
  return v[static_cast<size_t>(i)];
}

namespace {

// Writes every field it is shown; the reader below reads them back with
// the same walks over the records (visit_...), so that one list of the
// fields serves both ways.
class packer {
 public:
  packer(const record_positions& db, std::string& bytes) : db_(db), bytes_(bytes) {}
  void operator()(bool& v) { w_.put_bool(v); }
  void operator()(std::string& s) { w_.put_string(s); }
  template <class T>
    requires std::is_arithmetic_v<T>
  void operator()(T& v) { w_.put(v); }
  template <class T, size_t N>
  void operator()(std::array<T, N>& a) { w_.put(a); }
  template <class R>
  void operator()(const R*& p) {
    const int i = db_.of(p);
    if (i == -2) throw std::runtime_error("a link to a record outside the database");
    w_.put_int(i);
  }
  template <class T, class F>
  void list(std::vector<T>& v, F each) {
    w_.put(static_cast<std::uint64_t>(v.size()));
    for (T& e : v) each(*this, e);
  }
  template <class T, class F>
  void maybe(std::optional<T>& o, F each) {
    w_.put_bool(o.has_value());
    if (o) each(*this, *o);
  }
  ~packer() { bytes_ += w_.take(); }

 private:
  const record_positions& db_;
  std::string& bytes_;
  wire_writer w_;
};

class unpacker {
 public:
  unpacker(const record_positions& db, wire_reader& in) : db_(db), in_(in) {}
  void operator()(bool& v) { v = in_.get_bool(); }
  void operator()(std::string& s) { s = in_.get_string(); }
  template <class T>
    requires std::is_arithmetic_v<T>
  void operator()(T& v) { v = in_.get<T>(); }
  template <class T, size_t N>
  void operator()(std::array<T, N>& a) { a = in_.get<std::array<T, N>>(); }
  void operator()(const element*& p) { p = db_.element_at(in_.get_int()); }
  void operator()(const master*& p) { p = db_.master_at(in_.get_int()); }
  void operator()(const species*& p) { p = db_.species_at(in_.get_int()); }
  void operator()(const phase*& p) { p = db_.phase_at(in_.get_int()); }
  template <class T, class F>
  void list(std::vector<T>& v, F each) {
    const auto n = in_.get<std::uint64_t>();
    // Every entry reads a field at least: a message cut short throws at the
    // first read past its end, before many entries are made.
    v.clear();
    for (std::uint64_t k = 0; k < n; ++k) {
      v.emplace_back();
      each(*this, v.back());
    }
  }
  template <class T, class F>
  void maybe(std::optional<T>& o, F each) {
    o.reset();
    if (in_.get_bool()) {
      o.emplace();
      each(*this, *o);
    }
  }

 private:
  const record_positions& db_;
  wire_reader& in_;
};

// --- the fields of each record, in one order for both ways

template <class IO>
void visit(IO& io, elt_entry& e) {
  io(e.element);
  io(e.coef);
}

template <class IO>
void visit_elts(IO& io, elt_list& l) {
  io.list(l, [](IO& io, elt_entry& e) { visit(io, e); });
}

template <class IO>
void visit(IO& io, concentration& c) {
  io(c.description), io(c.skip), io(c.moles), io(c.input_value), io(c.units), io(c.constraint_name);
  io(c.phase), io(c.target_si), io(c.couple_index), io(c.as), io(c.gfw), io(c.index_row), io(c.line);
}

template <class IO>
void visit(IO& io, solution& s) {
  io(s.newly_defined), io(s.user_number), io(s.user_number_end), io(s.defined_line), io(s.description);
  io(s.temp_c), io(s.ph), io(s.pe_value), io(s.mu), io(s.water_activity), io(s.density);
  io(s.total_hydrogen), io(s.total_oxygen), io(s.cb), io(s.mass_water), io(s.total_alkalinity), io(s.total_co2);
  io(s.units);
  io.list(s.redox_couples, [](IO& io, redox_couple& r) {
    io(r.name);
    io(r.read_reaction.log_k);
    io.list(r.read_reaction.terms, [](IO& io, reaction_token& t) {
      io(t.species);
      io(t.coef);
    });
  });
  io(s.default_couple);
  io.list(s.totals, [](IO& io, concentration& c) { visit(io, c); });
  io.list(s.initial_activities, [](IO& io, initial_activity& a) {
    io(a.description), io(a.log_activity), io(a.index_row);
  });
  io.list(s.isotopes, [](IO& io, isotope& i) {
    io(i.isotope_number), io(i.elt_name), io(i.ratio), io(i.ratio_uncertainty);
  });
}

template <class IO>
void visit(IO& io, exchange& x) {
  io(x.user_number), io(x.user_number_end), io(x.defined_line), io(x.newly_defined), io(x.description);
  io(x.equilibrate), io(x.solution_number);
  io.list(x.components, [](IO& io, exchange_component& c) {
    io(c.formula), io(c.formula_charge);
    visit_elts(io, c.formula_composition);
    io(c.moles), io(c.master);
    visit_elts(io, c.totals);
    io(c.log_activity), io(c.charge_balance), io(c.tied_phase), io(c.tie_proportion), io(c.tied_rate);
  });
  io(x.tied_to_phases), io(x.tied_to_kinetics);
}

template <class IO>
void visit(IO& io, surface& s) {
  io(s.user_number), io(s.user_number_end), io(s.defined_line), io(s.newly_defined), io(s.diffuse_layer);
  io(s.electrostatic), io(s.only_counter_ions), io(s.thickness), io(s.description), io(s.equilibrate);
  io(s.solution_number);
  io.list(s.components, [](IO& io, surface_component& c) {
    io(c.formula), io(c.formula_charge), io(c.master);
    visit_elts(io, c.totals);
    io(c.moles), io(c.charge), io(c.log_activity), io(c.charge_balance), io(c.tied_phase), io(c.tie_proportion);
    io(c.tied_rate);
  });
  io.list(s.charge, [](IO& io, surface_charge& c) {
    io(c.name), io(c.specific_area), io(c.grams), io(c.charge_balance), io(c.mass_water);
    visit_elts(io, c.layer_composition);
    io.list(c.layer_integrals, [](IO& io, layer_integral& l) { io(l.charge), io(l.g), io(l.dg), io(l.psi_to_z); });
    io(c.potential_master), io(c.psi_log_activity);
  });
  io(s.tied_to_phases), io(s.tied_to_kinetics);
}

template <class IO>
void visit(IO& io, pp_assemblage& a) {
  io(a.user_number), io(a.user_number_end), io(a.defined_line), io(a.newly_defined), io(a.description);
  visit_elts(io, a.formula_elements);
  io.list(a.pure_phases, [](IO& io, pure_phase& p) {
    io(p.phase), io(p.name), io(p.alternative_formula), io(p.si), io(p.moles), io(p.delta), io(p.initial_moles);
    io(p.dissolve_only), io(p.line);
  });
}

template <class IO>
void visit(IO& io, gas_phase& g) {
  io(g.user_number), io(g.user_number_end), io(g.defined_line), io(g.newly_defined), io(g.description);
  io(g.equilibrate), io(g.solution_number), io(g.kind), io(g.total_pressure), io(g.total_moles), io(g.volume);
  io(g.temperature_k);
  io.list(g.components, [](IO& io, gas_component& c) {
    io(c.phase), io(c.name), io(c.pressure_read), io(c.moles), io(c.initial_moles), io(c.line);
  });
}

template <class IO>
void visit(IO& io, s_s_assemblage& a) {
  io(a.user_number), io(a.user_number_end), io(a.defined_line), io(a.newly_defined), io(a.description);
  io.list(a.s_s, [](IO& io, s_s& s) {
    io(s.name);
    io.list(s.components, [](IO& io, s_s_component& c) {
      io(c.name), io(c.phase), io(c.moles), io(c.initial_moles), io(c.init_moles), io(c.delta);
      io(c.mole_fraction), io(c.log_mole_fraction), io(c.log_lambda), io(c.dn), io(c.dn_first), io(c.dn_second);
      io(c.fraction_x), io(c.line);
    });
    for (double& p : s.p) io(p);
    io(s.input_case), io(s.tk), io(s.total_moles), io(s.dn), io(s.a0), io(s.a1), io(s.ag0), io(s.ag1);
    io(s.s_s_present), io(s.miscibility), io(s.spinodal), io(s.xb1), io(s.xb2);
  });
}

template <class IO>
void visit(IO& io, kinetics& k) {
  io(k.user_number), io(k.user_number_end), io(k.defined_line), io(k.description);
  io.list(k.components, [](IO& io, kinetic_reactant& r) {
    io(r.rate_name), io(r.line);
    io.list(r.list, [](IO& io, kinetic_name_coef& n) { io(n.name), io(n.coef), io(n.line); });
    io(r.tol), io(r.m), io(r.m0), io(r.moles), io(r.initial_moles);
    io.list(r.text_parameters, [](IO& io, std::string& s) { io(s); });
    io.list(r.parameters, [](IO& io, double& d) { io(d); });
  });
  io(k.step_count);
  io.list(k.steps, [](IO& io, double& d) { io(d); });
  io(k.step_divide), io(k.units);
  visit_elts(io, k.totals);
  io(k.rk);
}

template <class IO>
void visit(IO& io, cell_result& r) {
  io(r.ok), io(r.order_dependent), io(r.saved_as);
  // Which records the calculation made (a kept result holds others only for
  // their storage).
  io(r.made.solution), io(r.made.pp), io(r.made.exchanger), io(r.made.surf), io(r.made.gas), io(r.made.ss),
      io(r.made.kin);
  io.maybe(r.cell_solution, [](IO& io, solution& s) { visit(io, s); });
  io.maybe(r.pp, [](IO& io, pp_assemblage& a) { visit(io, a); });
  io.maybe(r.exchanger, [](IO& io, exchange& x) { visit(io, x); });
  io.maybe(r.surf, [](IO& io, surface& s) { visit(io, s); });
  io.maybe(r.gas, [](IO& io, gas_phase& g) { visit(io, g); });
  io.maybe(r.ss, [](IO& io, s_s_assemblage& a) { visit(io, a); });
  io.maybe(r.kin, [](IO& io, kinetics& k) { visit(io, k); });
  io(r.temp), io(r.iterations);
  io(r.counts.solves), io(r.counts.rate_evaluations), io(r.counts.accepted), io(r.counts.rejected);
  io(r.output), io(r.screen), io(r.log), io(r.punch), io(r.clean_punch);
  io.list(r.points.series_of_chart, [](IO& io, std::vector<std::vector<chart_point>>& chart) {
    io.list(chart, [](IO& io, std::vector<chart_point>& series) {
      io.list(series, [](IO& io, chart_point& p) { io(p.x), io(p.y); });
    });
  });
  io(r.messages_shown.warnings), io(r.messages_shown.errors), io(r.messages_shown.strict_errors);
  io.list(r.messages, [](IO& io, reported_message& m) { io(m.error), io(m.text), io(m.location); });
}

}  // namespace

void pack_cell_result(cell_result& r, const record_positions& db, std::string& bytes) {
  packer io(db, bytes);
  visit(io, r);
}

void unpack_cell_result(wire_reader& in, const record_positions& db, cell_result& r) {
  unpacker io(db, in);
  visit(io, r);
}

}  // namespace velquar
