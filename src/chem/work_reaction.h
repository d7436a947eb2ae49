// Operations on the work reaction of a parse_context: adding stored
// reactions to it, combining its terms, rescaling it, making another term the
// defined species, and storing it as a reaction.
#pragma once

#include <memory>
#include <string_view>

#include "chem/database.h"
#include "chem/notation.h"

namespace velquar {

class Reporter;

// Appends coef x the terms of `r` (term 0 included). An empty work reaction
// takes r's log-K data as they are; otherwise coef x r's log-K data are added.
// With `combine`, work_combine follows.
void work_add(parse_context& ctx, const reaction& r, double coef, bool combine);
// Sorts terms 1..last by name and merges adjacent terms of the same species;
// a merged term whose coefficient is within 1e-5 of 0 is removed.
void work_combine(parse_context& ctx);
// Sorts terms 1..last by name (byte order, stable); term 0 stays first.
void work_sort_terms(parse_context& ctx);
// The work reaction as a stored reaction (log-K data and terms).
std::unique_ptr<reaction> work_to_reaction(const parse_context& ctx);
// The same into an existing reaction, reusing its storage.
void work_to_reaction(const parse_context& ctx, reaction& out);
// What work_add of `r` to an empty work reaction, work_combine and
// work_to_reaction give, without the work reaction's names.
void combined_reaction(const reaction& r, reaction& out);
// Loads a species reaction (names and charges from its species; log-K data 0).
void species_reaction_to_work(parse_context& ctx, const reaction& r);
// Loads a phase reaction for checking: term 0 is named by the phase formula
// and takes its charge from it.
int phase_reaction_to_work(parse_context& ctx, Reporter& report, const phase& p);
// Coefficient of the first term from `start` on whose species has this name.
double work_coef_of(const parse_context& ctx, std::string_view name, size_t start);
void work_negate_log_k(parse_context& ctx);
// Multiplies the log-K data and every coefficient by `factor`.
void work_scale(parse_context& ctx, double factor);
// Makes the term whose species has this name term 0, with coefficient -1.
// Counts an input error when there is no such term.
int work_make_defined(parse_context& ctx, Reporter& report, std::string_view name);
// Debugging listing of the work reaction to the output file.
void work_print(const parse_context& ctx, Reporter& report);

}  // namespace velquar
