#include "chem/work_reaction.h"

#include <algorithm>

#include "chem/utilities.h"
#include "base/cformat.h"
#include "base/reporter.h"

namespace velquar {

namespace {

work_token term_of(const reaction_token& t, double coef) {
  work_token w;
  if (t.species != nullptr) w.z = t.species->z;
  w.species = t.species;
  w.coef = coef * t.coef;
  return w;
}

// Species are compared by pointer, names only when both terms lack a species; a term with a
// species never equals one without, even under the same name.
bool same_species(const work_token& a, const work_token& b) {
  if (a.species != nullptr || b.species != nullptr) return a.species == b.species;
  return a.name == b.name;
}

// Terms 1.. of a reaction stably by name, term 0 first. A stable insertion
// sort: a reaction has few terms, and it needs no buffer (a model rebuilt
// during the iterations allocates nothing).
template <class Token, class Name>
void sort_terms_by_name(std::vector<Token>& terms, Name name) {
  // Starts at 2 because term 0 is not sorted and term 1 alone is already in order.
  for (size_t i = 2; i < terms.size(); ++i) {
    if (!(name(terms[i]) < name(terms[i - 1]))) continue;
    Token t = std::move(terms[i]);
    size_t j = i;
    // The strict < stops behind equal names, which makes the sort stable; j > 1 keeps term 0 out
    // of the shifting.
    for (; j > 1 && name(t) < name(terms[j - 1]); --j) terms[j] = std::move(terms[j - 1]);
    terms[j] = std::move(t);
  }
}

// Adjacent terms 1.. of one species merged; a merged term within 1e-5 of 0
// removed.
template <class Token, class Same>
void merge_adjacent_terms(std::vector<Token>& terms, Same same) {
  if (terms.size() < 2) return;
  size_t kept = 0;  // index of the last kept term
  for (size_t i = 1; i < terms.size(); ++i) {
    if (kept >= 1 && same(terms[kept], terms[i])) {
      terms[kept].coef += terms[i].coef;
      // Tested after each addition. With A 2, A -2, B 1 behind term 0, kept goes 1, 0, 1: B takes
      // the place of the cancelled A. A term that merges with nothing stays, even with coefficient
      // 0.
      if (equal_within(terms[kept].coef, 0.0, 1e-5)) --kept;
    } else {
      ++kept;
      if (kept != i) terms[kept] = std::move(terms[i]);
    }
  }
  terms.resize(kept + 1);
}

}  // namespace

std::string_view work_token::label() const {
  return species != nullptr ? std::string_view(species->name) : std::string_view(name);
}

void work_add(parse_context& ctx, const reaction& r, double coef, bool combine) {
  work_reaction& w = ctx.work_reaction;
  // Empty terms, not zero log-K data, mark a fresh work reaction. After a species reaction with
  // terms is loaded, r's data are added to the zeros.
  if (w.terms.empty()) {
    w.log_k_data = r.log_k;
  } else {
    for (int i = 0; i < LOG_K_COUNT; ++i) w.log_k_data[i] += coef * r.log_k[i];
  }
  for (const reaction_token& t : r.terms) w.terms.push_back(term_of(t, coef));
  if (combine) work_combine(ctx);
}

void work_sort_terms(parse_context& ctx) {
  sort_terms_by_name(ctx.work_reaction.terms, [](const work_token& t) { return t.label(); });
}

void work_combine(parse_context& ctx) {
  work_sort_terms(ctx);
  merge_adjacent_terms(ctx.work_reaction.terms, same_species);
}

// A term with a name but no species is stored with a null species, so its name is lost.
std::unique_ptr<reaction> work_to_reaction(const parse_context& ctx) {
  const work_reaction& w = ctx.work_reaction;
  auto r = new_reaction(w.terms.size());
  r->log_k = w.log_k_data;
  for (const work_token& t : w.terms) r->terms.push_back({t.species, t.coef});
  return r;
}

void work_to_reaction(const parse_context& ctx, reaction& out) {
  const work_reaction& w = ctx.work_reaction;
  out.log_k = w.log_k_data;
  out.terms.clear();
  for (const work_token& t : w.terms) out.terms.push_back({t.species, t.coef});
}

// r and out must be different objects, since assign may not copy a vector from its own elements.
void combined_reaction(const reaction& r, reaction& out) {
  out.log_k = r.log_k;
  out.terms.assign(r.terms.begin(), r.terms.end());
  // As work_combine; a stored term without species has no name, and two of
  // them are one species.
  sort_terms_by_name(out.terms, [](const reaction_token& t) {
    return t.species != nullptr ? std::string_view(t.species->name) : std::string_view();
  });
  merge_adjacent_terms(out.terms,
                       [](const reaction_token& a, const reaction_token& b) { return a.species == b.species; });
}

void species_reaction_to_work(parse_context& ctx, const reaction& r) {
  work_reaction& w = ctx.work_reaction;
  w.terms.clear();
  w.log_k_data.fill(0.0);
  for (const reaction_token& t : r.terms) w.terms.push_back(term_of(t, 1.0));
}

// On ERROR the work reaction is left empty with zero log-K data, as term 0 is added only after its
// formula has been read.
int phase_reaction_to_work(parse_context& ctx, Reporter& report, const phase& p) {
  work_reaction& w = ctx.work_reaction;
  w.terms.clear();
  w.log_k_data.fill(0.0);
  if (p.read_reaction == nullptr || p.read_reaction->terms.empty()) return ERROR;
  const reaction& r = *p.read_reaction;
  work_token defined;
  std::string normalised;
  size_t cursor = 0;
  if (get_token(report, p.formula, cursor, normalised, defined.z) == ERROR) return ERROR;
  defined.name = p.formula;
  defined.coef = r.terms.front().coef;
  w.terms.push_back(std::move(defined));
  for (size_t i = 1; i < r.terms.size(); ++i) w.terms.push_back(term_of(r.terms[i], 1.0));
  return OK;
}

// Returns 0 when no term matches. Terms without a species are passed over, even if their own name
// fits.
double work_coef_of(const parse_context& ctx, std::string_view name, size_t start) {
  const auto& terms = ctx.work_reaction.terms;
  for (size_t i = start; i < terms.size(); ++i) {
    if (terms[i].species != nullptr && terms[i].species->name == name) return terms[i].coef;
  }
  return 0.0;
}

void work_negate_log_k(parse_context& ctx) {
  for (double& k : ctx.work_reaction.log_k_data) k = -k;
}

void work_scale(parse_context& ctx, double factor) {
  for (double& k : ctx.work_reaction.log_k_data) k *= factor;
  for (work_token& t : ctx.work_reaction.terms) t.coef *= factor;
}

int work_make_defined(parse_context& ctx, Reporter& report, std::string_view name) {
  auto& terms = ctx.work_reaction.terms;
  for (size_t i = 0; i < terms.size(); ++i) {
    if (terms[i].species != nullptr && terms[i].species->name == name) {
      std::swap(terms[0], terms[i]);
      // A coefficient of 2 gives the factor -0.5, so term 0 becomes -1 and the log-K data follow.
      // The coefficient must not be 0. The swap can leave terms 1.. out of name order.
      work_scale(ctx, -1.0 / terms[0].coef);
      return OK;
    }
  }
  report.input_error(c_format("Could not find token in equation, %s.", std::string(name).c_str()));
  for (const work_token& t : terms) {
    report.output("%f\t%s\t", t.coef, std::string(t.label()).c_str());
    report.output("\n");
  }
  return ERROR;
}

void work_print(const parse_context& ctx, Reporter& report) {
  const work_reaction& w = ctx.work_reaction;
  report.output("log k data:\n");
  for (int i = 0; i < LOG_K_CLASSIC_COUNT; ++i) report.output("\t%f", w.log_k_data[i]);
  // The 8-term function only when the reaction has one.
  bool gm89 = false;
  for (int i = LOGK_G1; i <= LOGK_G8; ++i) gm89 = gm89 || w.log_k_data[i] != 0.0;
  if (gm89)
    for (int i = LOGK_G1; i <= LOGK_G8; ++i) report.output("\t%g", w.log_k_data[i]);
  report.output("\n");
  for (const work_token& t : w.terms) report.output("\t\t%s\t%.2f\n", std::string(t.label()).c_str(), t.coef);
  report.output("\n");
}

}  // namespace velquar
