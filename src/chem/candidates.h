// Which species and phases of a database can enter a model with a given set
// of master species, so that building a model looks at those alone and not
// at every reaction of the database.
//
// A stored (secondary) reaction is in a model when every species it is
// written with is either a primary master species whose master is in the
// model as itself, or a secondary master species whose master is in the
// model at all. Each reaction is filed under one master it cannot do
// without (a term with that one way of being in the model, other than H+,
// e- and H2O, which every model has); reactions without such a term are
// candidates of every model. A reaction with a term that is no master
// species at all is in no model and filed nowhere.
#pragma once

#include <cstddef>
#include <vector>

namespace velquar {

class ChemDatabase;
struct elt_entry;
struct parse_context;
struct reaction;
struct reaction_token;

struct model_candidates {
  // By master number: the numbers of the species (aqueous, H+, water,
  // exchange and surface species) and of the phases filed under it.
  std::vector<std::vector<int>> species_by_master, phases_by_master;
  std::vector<int> species_always, phases_always;
  // What each filed reaction needs, term by term, so that the test reads
  // no species record: the number of the master of which the term's
  // species is the primary master species (-1: none) and of the master of
  // which it is a secondary one (-1: none). Rows [start[k], start[k + 1])
  // for species number k (phases: phase_start).
  struct term_need {
    int primary = -1, secondary = -1;
  };
  std::vector<term_need> needs;
  std::vector<int> species_start, phase_start;
  // The model reaction of each species and phase when none of its terms is
  // rewritten to another master of its unknown (the common case): its stored
  // reaction combined (the log K data are the stored reaction's), and, for
  // species, the mass-balance elements that reaction gives. Spans of
  // `terms` and `balance_entries` by species or phase number; a count of
  // -1: built with the model. A phase whose reaction has electrons
  // (rewritten with the redox couple) has none.
  struct span {
    int first = 0, count = -1;
  };
  std::vector<span> species_reaction, species_balance, phase_reaction;
  std::vector<reaction_token> terms;
  std::vector<elt_entry> balance_entries;
  // The database's revision and counts when the index was built: an index
  // of another revision is not used.
  size_t species_count = 0, phases_count = 0, masters_count = 0;
  unsigned long revision = 0;
  bool built = false;
  // Counts the builds: records may have been renumbered since an older one.
  long generation = 0;

  bool current_for(const ChemDatabase& db) const;
};

// Files every species and phase of the prepared database (records sorted
// and numbered, stored reactions rewritten to secondary master species);
// `ctx` is scratch.
void build_model_candidates(ChemDatabase& db, parse_context& ctx);

}  // namespace velquar
