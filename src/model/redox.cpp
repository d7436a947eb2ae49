// Redox couples of the model: the activity of the electron expressed through
// two valence states of one element, written in the model's master species.
#include "chem/utilities.h"
#include "chem/work_reaction.h"
#include "base/cformat.h"
#include "model/build.h"

namespace velquar {

namespace {

// Valence states share one primary master through their element. A master whose element has no
// primary link stands for itself only if it is primary, and otherwise the result is null, which
// the caller treats as a mismatch.
const master* primary_of(const master& m) {
  if (m.element == nullptr) return nullptr;
  if (m.element->primary != nullptr) return m.element->primary;
  return m.is_primary ? &m : nullptr;
}

void clear_work(const model_build& build) {
  build.parse.work_reaction.terms.clear();
  build.parse.work_reaction.log_k_data.fill(0.0);
}

}  // namespace

int rewrite_master_to_master(const model_build& build, const master& a, const master& b) {
  const master* pa = primary_of(a);
  const master* pb = primary_of(b);
  if (pa == nullptr || pa != pb) {
    build.report.input_error(c_format("All redox states must be for the same element. %s\t%s.",
                                      a.element->name.c_str(), b.element->name.c_str()));
    return ERROR;
  }
  const std::string& primary_name = pa->species->name;
  double ca = a.primary_reaction ? reaction_coef_of(*a.primary_reaction, primary_name) : 0;
  double cb = b.primary_reaction ? reaction_coef_of(*b.primary_reaction, primary_name) : 0;
  if (equal_within(ca, 0, 1e-9) || equal_within(cb, 0, 1e-9)) {
    build.report.input_error(
        c_format("One of these equations does not contain master species for element, %s or %s.",
                 a.species->name.c_str(), b.species->name.c_str()));
    return ERROR;
  }
  clear_work(build);
  work_add(build.parse, *a.primary_reaction, 1.0, false);
  work_add(build.parse, *b.primary_reaction, -ca / cb, true);
  return OK;
}

int build_redox_couples(const model_build& build) {
  const ChemDatabase& db = build.db;
  Model& model = build.model;
  Reporter& report = build.report;
  const auto masters = db.masters();
  for (size_t i = 0; i < masters.size(); ++i) {
    const master& p = *masters[i];
    if (!p.is_primary || p.species == nullptr) continue;
    if (p.species != db.species_h_plus && p.species != db.species_water) continue;
    std::string prefix = p.element->name + "(";
    for (size_t j = i + 1; j < masters.size(); ++j) {
      const master& v = *masters[j];
      if (v.element->name.compare(0, prefix.size(), prefix) != 0) break;
      if (model.in(v) == FALSE && v.species != p.species) {
        model.state(v).in = IN_REWRITTEN;
        model.state(v).redox_couple = model.state(p).redox_couple;
      }
    }
  }

  for (redox_couple& couple : model.couples) {
    if (compare_no_case(couple.name, "pe") == 0) {
      if (db.species_electron && db.species_electron->read_reaction)
        couple.read_reaction = *db.species_electron->read_reaction;
      continue;
    }
    size_t slash = couple.name.find('/');
    std::string first = couple.name.substr(0, slash);
    std::string second = slash == std::string::npos ? std::string() : couple.name.substr(slash + 1);
    const master* a = db.find_master(first);
    const master* b = db.find_master(second);
    if (a == nullptr || b == nullptr)
      report.report_error(c_format("Can not find master species for redox couple, %s.", couple.name.c_str()), FATAL);
    if (rewrite_master_to_master(build, *a, *b) != OK ||
        work_make_defined(build.parse, report, "e-") != OK)
      report.report_error(c_format("Analytical data missing for redox couple, %s.", couple.name.c_str()), FATAL);
    const auto& terms = build.parse.work_reaction.terms;
    for (size_t k = 1; k < terms.size(); ++k) {
      const species* s = terms[k].species;
      bool in = s != nullptr && ((s->primary && model.in(*s->primary) == TRUE) ||
                                 (s->secondary && model.in(*s->secondary) != FALSE));
      if (!in)
        report.report_error(c_format("Analytical data missing for redox couple, %s.", couple.name.c_str()), FATAL);
    }
    work_to_reaction(build.parse, couple.read_reaction);
  }

  for (redox_couple& couple : model.couples) {
    clear_work(build);
    work_add(build.parse, couple.read_reaction, 1.0, false);
    if (rewrite_to_model(build) != OK)
      report.report_error(c_format("Could not rewrite redox couple equation for %s\n\tPossibly a circular "
                                   "definition of redox.",
                                   couple.name.c_str()),
                          FATAL);
    work_to_reaction(build.parse, couple.read_reaction);
  }
  return OK;
}

}  // namespace velquar
