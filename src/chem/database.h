// The records of the thermodynamic database held in memory (elements,
// master species, species, phases, reactions, element lists) and the
// ChemDatabase object of one run that owns them and indexes them by name.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/status.h"
#include "chem/candidates.h"
#include "chem/pitzer_parameters.h"
#include "chem/records.h"

namespace velquar {

class Reporter;

// Longest name, number, coefficient or charge text in chemical notation.
constexpr int MAX_LENGTH = 200;

// Type codes shared by species, phases, master species and, through their
// species, exchange and surface components.
enum species_kind : int {
  SP_AQUEOUS = 0,
  SP_HYDROGEN_ION = 1,
  SP_WATER = 2,
  SP_ELECTRON = 3,
  SP_SOLID = 4,  // a phase, or a species whose name contains "(s)"
  SP_EXCHANGE = 5,
  SP_SURFACE = 6,
  SP_SURFACE_POTENTIAL = 7,
};

// Third value of a master species' `in` flag: in the model, but its
// equations are written through another master species of its element.
constexpr int IN_REWRITTEN = 2;

// Positions in the log-K numbers of a reaction. Every form is linear in its
// numbers, so the log-K numbers of a combined reaction are the weighted sums
// of its parts' numbers, whichever forms the parts use.
enum log_k_index : int {
  LOGK_25 = 0,       // log K at 25 degC
  LOGK_DELTA_H = 1,  // delta H of reaction (van 't Hoff) [kJ/mol]
  LOGK_A1 = 2,       // analytical expression: A1
  LOGK_A2 = 3,       //   + A2 * T            [1/K]
  LOGK_A3 = 4,       //   + A3 / T            [K]
  LOGK_A4 = 5,       //   + A4 * log10(T)
  LOGK_A5 = 6,       //   + A5 / T^2          [K^2]
  // The 8-term function of temperature, for ln K (natural log):
  //   ln K = G1 + G2 T + G3/T + G4 ln T + G5/(T - 263) + G6 T^2 + G7/(680 - T) + G8/(T - 227)
  LOGK_G1 = 7,
  LOGK_G8 = 14,
};
// The forms before the 8-term function (log K, delta H, A1..A5).
constexpr int LOG_K_CLASSIC_COUNT = 7;
constexpr int LOG_K_COUNT = 15;
using log_k_array = std::array<double, LOG_K_COUNT>;

// The unit in which a delta H was written; the stored value is always kJ/mol.
enum delta_h_unit : int {
  DELTA_H_KCAL = 0,
  DELTA_H_CAL = 1,
  DELTA_H_KJ = 2,
  DELTA_H_J = 3,
};

struct element;
struct master;
struct species;

// One (element, count) pair of an element list or of the accumulator elt_work.
struct elt_entry {
  const struct element* element = nullptr;
  double coef = 0.0;
  bool operator==(const elt_entry&) const = default;
};

// Element list: sorted by element name, one entry per element. A missing
// list (a species whose formula has not been read) is an empty optional.
using elt_list = std::vector<elt_entry>;

// One term of a stored reaction.
struct reaction_token {
  const struct species* species = nullptr;
  double coef = 0.0;
  bool operator==(const reaction_token&) const = default;
};

// A stored reaction. Term 0 is the species being defined (coefficient -1);
// term i >= 1 enters with its coefficient, so that
//   log10 a(term 0) = log K + sum(i >= 1) coef_i * log10 a(term i).
// A phase's reaction is its dissolution; its term 0 stands for the phase and
// has no species of its own (null), so every use of a phase reaction starts
// at term 1.
struct reaction {
  log_k_array log_k{};
  std::vector<reaction_token> terms;
  bool operator==(const reaction&) const = default;
};

std::unique_ptr<reaction> new_reaction(size_t term_count);
std::unique_ptr<reaction> copy_reaction(const reaction* r);
// Coefficient of the first term from term 1 on whose species has exactly
// this name; 0 when there is none.
double reaction_coef_of(const reaction& r, std::string_view name);

// An element or element valence state: Ca, C, C(4), C(-4), E, Hfo_w.
struct element {
  std::string name;                  // exact key of the element index
  const struct master* master = nullptr;   // master species of this name (set by preparation)
  const struct master* primary = nullptr;  // primary master species of the element (set by preparation)
  double gfw = 0.0;                  // gram formula weight [g/mol]; 0 until given
};

// A master species: one line of a *_MASTER_SPECIES block. What a
// calculation makes of it (whether it is in the model, its total, its
// unknown, its reaction in the model's basis) lives in the calculation's
// Model, indexed by `number`.
struct master {
  int number = 0;            // position in the sorted master array
  int kind = SP_AQUEOUS;
  int is_primary = FALSE;    // the element name has no valence part
  double element_count = 0;  // atoms of the element in the master species' formula
  const struct element* element = nullptr;
  double alk = 0;            // alkalinity contribution [eq/mol]
  double gfw = 0;            // gram formula weight for mass units [g/mol]
  std::string weight_formula;  // formula that gives gfw, or empty
  const struct species* species = nullptr;
  std::unique_ptr<reaction> primary_reaction;
};

// A species of SOLUTION_SPECIES, EXCHANGE_SPECIES or SURFACE_SPECIES (or a
// surface-potential pseudo-species).
struct species {
  std::string name;          // with normalised charge; exact key of the species index
  std::string mole_balance;  // text of the mole-balance option, or empty
  int number = -1;           // position in the sorted species array
  const struct master* primary = nullptr;    // master of which this is the primary master species
  const struct master* secondary = nullptr;  // master of which this is a secondary master species
  double z = 0;
  double equiv = 0;  // exchange sites occupied by an exchange species
  double alk = 0;
  double carbon = 0, h = 0, o = 0;
  double co2 = 0;  // coefficient of the carbonate master species in secondary_reaction
  double gamma_a = 0, gamma_b = 0;
  log_k_array log_k_data{};
  int delta_h_units = DELTA_H_KJ;
  int kind = SP_AQUEOUS;
  int gamma_model = 0;
  int exchange_gamma_model = 0;
  std::optional<elt_list> formula_elements;
  std::optional<elt_list> balance_elements;
  int balance_check = TRUE;
  std::unique_ptr<reaction> read_reaction;
  std::unique_ptr<reaction> secondary_reaction;
};

// A phase of PHASES, or the phase copy of an exchange species.
struct phase {
  std::string name;     // as last written (original case)
  std::string formula;  // name of the first term of its equation
  int number = -1;      // position in the sorted phase array
  log_k_array log_k_data{};
  int delta_h_units = DELTA_H_KJ;
  int kind = SP_SOLID;
  std::optional<elt_list> formula_elements;
  int balance_check = TRUE;
  std::unique_ptr<reaction> read_reaction;
  std::unique_ptr<reaction> secondary_reaction;
};

// One master species as the per-step loops read it: what they test of it
// without visiting its record, and its number, under which a model keeps
// its values.
struct master_row {
  const master* record = nullptr;
  const struct species* species = nullptr;  // record->species
  const struct element* element = nullptr;  // record->element
  size_t number = 0;                        // record->number
  size_t species_number = 0;                // species->number (with a species)
  int kind = SP_AQUEOUS;
  bool is_primary = false;
  // The element name is H, H(1), O or O(-2): hydrogen and oxygen, which a
  // solution carries in its totals of H and O.
  bool water_name = false;
  // Number of the master under whose total the moles written through this
  // master are summed: the master of which its species is a secondary
  // master species, else of which it is the primary one, else this master.
  size_t sum_number = 0;
  // What master_index::exact gives for the element's name.
  const master* exact = nullptr;
};

class ChemDatabase;

// Where the PITZER parameters were read, and the temperatures they hold for.
struct pitzer_source {
  // "FILE:LINE" of each parameter, in the order of pitzer.parameters.
  std::vector<std::string> locations;
  // -temperature_range: outside it a calculation is warned (once per run).
  bool range_given = false;
  double t_min = 0, t_max = 0;  // [degC]
};

// Relations among the master species that the per-step bookkeeping of a
// calculation reads many times: the masters in a contiguous table, which
// masters are the valence states of a primary master, which primary masters
// are aqueous, and the master of an exact element name. Pointers into the
// database's records; valid while the database is unchanged (see
// ChemDatabase::master_links).
struct master_index {
  master_index() = default;
  explicit master_index(const ChemDatabase& db);

  // Every master, in the order of the master array.
  std::vector<master_row> rows;
  // The non-primary masters whose element's primary master is the master
  // of row p: rows valences[valence_begin[p] .. valence_begin[p + 1]), in
  // the order of the master array.
  std::vector<size_t> valence_begin;
  std::vector<size_t> valences;
  // Each non-primary master whose element has a primary master, beside
  // the number of that primary master, in the order of the master array.
  struct valence_state {
    size_t row = 0;
    size_t primary_number = 0;
  };
  std::vector<valence_state> valence_of;
  // Rows of the primary masters of kind SP_AQUEOUS with a species, in the
  // order of the master array.
  std::vector<size_t> primary_aqueous;

  // What find_master gives for this text, when the text is exactly the
  // element name of a master (and holds no separator of take_token, so that
  // it is its own first word); null otherwise, and find_master decides.
  const master* exact(std::string_view name) const {
    auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : it->second;
  }
  // The same, looked up first at row `hint` (the row a stored entry was
  // written from), which answers without hashing when its name is `name`.
  const master* exact(std::string_view name, size_t hint) const {
    if (hint < rows.size() && rows[hint].element != nullptr && rows[hint].element->name == name)
      return rows[hint].exact;
    return exact(name);
  }
  // Rows of the valence states of the master of row p.
  std::span<const size_t> valences_of(size_t p) const {
    if (p + 1 >= valence_begin.size()) return {};
    return std::span<const size_t>(valences.data() + valence_begin[p], valence_begin[p + 1] - valence_begin[p]);
  }
  // The row of a master, or rows.size() when it has none.
  size_t row_of(const master& m) const {
    const size_t p = m.number >= 0 ? static_cast<size_t>(m.number) : rows.size();
    if (p < rows.size() && rows[p].record == &m) return p;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].record == &m) return i;
    return rows.size();
  }

 private:
  std::unordered_map<std::string_view, const master*> by_name;  // views of element names
};

// The chemical database of one run. Records are owned through unique_ptr, so
// their addresses never change while they exist: sorting the arrays moves
// only the pointers. Name indexes use exact, case-sensitive keys; phases are
// keyed by their lower-cased name.
class ChemDatabase {
 public:
  ChemDatabase() = default;
  ChemDatabase(const ChemDatabase&) = delete;
  ChemDatabase& operator=(const ChemDatabase&) = delete;

  // Species the chemistry cannot do without, kept by the SOLUTION_SPECIES
  // reader and by preparation.
  const species* species_h_plus = nullptr;
  const species* species_water = nullptr;
  const species* species_electron = nullptr;
  const species* species_h2 = nullptr;
  const species* species_o2 = nullptr;
  const species* species_carbonate = nullptr;
  double water_gfw = 0;  // [kg/mol]
  // The species and phases each master can bring into a model; built by
  // preparation.
  model_candidates candidates;
  // The parameters of the Pitzer activity model (PITZER blocks): when any
  // is defined, every aqueous species of every calculation takes its
  // activity coefficient from them.
  pitzer_table pitzer;
  pitzer_source pitzer_origin;

  // --- elements
  // The element of this exact name, created (no master, gfw 0) when absent.
  element* element_store(std::string_view name);
  const element* find_element(std::string_view name) const;
  element* find_element(std::string_view name) { return element_record(name); }
  const std::vector<std::unique_ptr<element>>& elements() { return elements_; }
  record_view<element> elements() const { return record_view<element>(elements_); }
  void sort_elements();  // by name, byte order

  // --- master species
  // A default master species appended to the master array.
  master* new_master();
  // The master whose element name equals `name` ignoring case (binary search
  // once sorted), or null.
  const master* find_master(std::string_view name) const;
  master* find_master(std::string_view name) { return master_record(name); }
  // The master of the element named at the start of `name` (Fe(3) gives the
  // master of Fe); reports "Could not find primary master species for %s."
  // and returns null when there is none.
  const master* find_primary_master(std::string_view name, Reporter& report) const;
  master* find_primary_master(std::string_view name, Reporter& report) {
    return edit(std::as_const(*this).find_primary_master(name, report));
  }
  // Linear search by exact element name; *index is -999 when absent.
  const master* find_master_exact(std::string_view name, int* index = nullptr) const;
  master* find_master_exact(std::string_view name, int* index = nullptr) {
    return master_exact_record(name, index);
  }
  // Removes (and frees) the master of this exact element name, closing the
  // gap; links to it from elements and species are cleared.
  void remove_master(std::string_view name);
  const std::vector<std::unique_ptr<master>>& masters() { return masters_; }
  record_view<master> masters() const { return record_view<master>(masters_); }
  void sort_masters();  // by element name ignoring case, stable

  // --- species
  const species* find_species(std::string_view name) const;
  species* find_species(std::string_view name) { return species_record(name); }
  // An existing species is returned unchanged unless `replace`, in which case
  // it is reset to defaults in place; otherwise a new one is appended.
  species* species_store(std::string_view name, double z, bool replace);
  const std::vector<std::unique_ptr<species>>& species_array() { return species_; }
  record_view<species> species_array() const { return record_view<species>(species_); }
  void sort_species();  // by name, byte order

  // --- phases
  // An existing phase (same name ignoring case) is reset in place and takes
  // the name as now written; otherwise a new one is appended.
  phase* phase_store(std::string_view name);
  // The phase of that name ignoring case; *index is its position, or -1 when
  // absent. With `report`, a missing phase is the error
  // "Could not find phase in list, %s.".
  const phase* find_phase(std::string_view name, int* index = nullptr, Reporter* report = nullptr) const;
  phase* find_phase(std::string_view name, int* index = nullptr, Reporter* report = nullptr) {
    return phase_record(name, index, report);
  }
  // The element name of a master species, or the phase name, nearest to a
  // misspelled name (for the hints of messages); empty when none is close.
  std::string nearest_element_name(std::string_view word) const;
  std::string nearest_phase_name(std::string_view word) const;

  const std::vector<std::unique_ptr<phase>>& phases() { return phases_; }
  record_view<phase> phases() const { return record_view<phase>(phases_); }
  void sort_phases();  // by name ignoring case, stable

  // --- writing through links
  // The links between records are const: through a const ChemDatabase nothing
  // of it can be changed. The reader and the preparation, which hold the
  // database writable, reach a record through a link and change it here:
  // the record itself, writable, when this database owns it (null for null
  // or for a record of another database).
  element* edit(const element* e);
  master* edit(const master* m);
  species* edit(const species* s);
  phase* edit(const phase* p);

  // --- change tracking
  // Counts the changes made through this object's mutating calls (records
  // created, removed or reordered). Code that changes the links of records
  // through their pointers calls note_change(); preparation needs not: it
  // sorts the arrays first (a change) and rebuilds the index last.
  unsigned long revision() const { return revision_; }
  void note_change() {
    ++revision_;
    ++definitions_;
  }
  // Counts the same changes but the sorts: when it is unchanged since the
  // definitions were last prepared, preparing them again gives what they
  // are (sorting sorted arrays keeps their order).
  unsigned long definitions_revision() const { return definitions_; }
  // definitions_revision() when the definitions were last prepared and
  // indexed (none yet: the maximum).
  unsigned long prepared_definitions = ~0ul;
  // Builds the master index for the database as it stands; preparation
  // calls it last, once every link is set. Never during a calculation:
  // the database is then read by every cell at once.
  void index_masters();
  // The master index, or null when the database changed after it was
  // built (a calculation then builds its own, see links_of).
  const master_index* master_links() const {
    return master_index_ && master_index_revision_ == revision_ ? &*master_index_ : nullptr;
  }

 private:
  // The lookups behind the find_ functions: the records are owned through
  // unique_ptr, so a lookup in a const database finds them writable; the
  // public const forms hand them out const.
  element* element_record(std::string_view name) const;
  master* master_record(std::string_view name) const;
  master* master_exact_record(std::string_view name, int* index) const;
  species* species_record(std::string_view name) const;
  phase* phase_record(std::string_view name, int* index, Reporter* report) const;

  struct name_hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class T>
  using name_index = std::unordered_map<std::string, T*, name_hash, std::equal_to<>>;

  std::vector<std::unique_ptr<element>> elements_;
  name_index<element> elements_hash_;
  std::vector<std::unique_ptr<master>> masters_;
  bool masters_sorted_ = true;
  std::vector<std::unique_ptr<species>> species_;
  name_index<species> species_hash_;
  std::vector<std::unique_ptr<phase>> phases_;
  name_index<phase> phases_hash_;  // key: lower-cased name
  bool phases_sorted_ = true;
  unsigned long revision_ = 0;
  unsigned long definitions_ = 0;
  std::optional<master_index> master_index_;
  unsigned long master_index_revision_ = 0;
};

// The database's master index when it is current, else one built into
// `scratch` (slower, never stale).
inline const master_index& links_of(const ChemDatabase& db, std::optional<master_index>& scratch) {
  if (const master_index* links = db.master_links()) return *links;
  return scratch.emplace(db);
}

}  // namespace velquar
