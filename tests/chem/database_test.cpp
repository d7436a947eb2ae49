// The stores of the database: exact and case-insensitive lookups, in-place
// redefinition, removal of master species and deterministic sorting.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "chem/database.h"
#include "chem_fixture.h"

namespace velquar::testing {
namespace {

using Database = ChemFixture;

std::vector<std::string> species_names(const ChemDatabase& db) {
  std::vector<std::string> names;
  for (const auto& s : db.species_array()) names.push_back(s->name);
  return names;
}

TEST_F(Database, ElementAndSpeciesNamesAreExactKeys) {
  element* ca = db.element_store("Ca");
  EXPECT_EQ(db.element_store("Ca"), ca);
  EXPECT_NE(db.element_store("ca"), ca);
  EXPECT_EQ(ca->gfw, 0.0);
  EXPECT_EQ(ca->master, nullptr);
  EXPECT_EQ(db.elements().size(), 2u);

  species* s = db.species_store("Ca+2", 2, false);
  EXPECT_EQ(db.find_species("Ca+2"), s);
  EXPECT_EQ(db.find_species("ca+2"), nullptr);
  EXPECT_EQ(s->balance_check, TRUE);
  EXPECT_EQ(s->z, 2);
}

TEST_F(Database, SpeciesRedefinitionResetsTheRecordInPlace) {
  species* s = db.species_store("CaCO3", 0, false);
  s->log_k_data[LOGK_25] = 3.2;
  s->formula_elements = elt_list{{db.element_store("Ca"), 1}};
  s->read_reaction = new_reaction(3);
  s->balance_check = FALSE;

  EXPECT_EQ(db.species_store("CaCO3", 5, false), s);  // without replace: unchanged
  EXPECT_EQ(s->z, 0);
  EXPECT_EQ(s->log_k_data[LOGK_25], 3.2);

  EXPECT_EQ(db.species_store(s->name, 1, true), s);  // the record keeps its place
  EXPECT_EQ(s->name, "CaCO3");
  EXPECT_EQ(s->z, 1);
  EXPECT_EQ(s->log_k_data[LOGK_25], 0.0);
  EXPECT_FALSE(s->formula_elements.has_value());
  EXPECT_EQ(s->read_reaction, nullptr);
  EXPECT_EQ(s->balance_check, TRUE);
  EXPECT_EQ(db.species_array().size(), 1u);
}

TEST_F(Database, PhasesAreFoundIgnoringCaseAndKeepTheLastWrittenName) {
  phase* calcite = db.phase_store("calcite");
  calcite->log_k_data[LOGK_25] = -8.48;
  calcite->kind = SP_EXCHANGE;
  db.phase_store("Gypsum");
  db.phase_store("anhydrite");

  EXPECT_EQ(db.phase_store("Calcite"), calcite);
  EXPECT_EQ(calcite->name, "Calcite");
  EXPECT_EQ(calcite->log_k_data[LOGK_25], 0.0);
  EXPECT_EQ(calcite->kind, SP_SOLID);
  EXPECT_EQ(db.phases().size(), 3u);

  // Found before and after the store is sorted, with the position in it.
  int index = -5;
  EXPECT_EQ(db.find_phase("CALCITE", &index), calcite);
  EXPECT_EQ(index, 0);
  db.sort_phases();
  EXPECT_EQ(db.phases()[0]->name, "anhydrite");
  EXPECT_EQ(db.phases()[1]->name, "Calcite");
  EXPECT_EQ(db.phases()[2]->name, "Gypsum");
  EXPECT_EQ(db.find_phase("gypsum", &index), db.phases()[2].get());
  EXPECT_EQ(index, 2);

  EXPECT_EQ(db.find_phase("Dolomite", &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(take_output(), "");
  EXPECT_EQ(db.find_phase("Dolomite", &index, &driver), nullptr);
  EXPECT_EQ(take_output(), "ERROR: Could not find phase in list, Dolomite.\n");
}

TEST_F(Database, MastersAreFoundByElementNameIgnoringCase) {
  auto add_master = [&](const std::string& element_name, const std::string& species_name) {
    master* m = db.new_master();
    m->element = db.element_store(element_name);
    m->species = db.species_store(species_name, 0, false);
    m->is_primary = element_name.find('(') == std::string::npos;
    return m;
  };
  master* fe3 = add_master("Fe(3)", "Fe+3");
  master* fe = add_master("Fe", "Fe+2");
  master* ca = add_master("Ca", "Ca+2");

  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "as appended");
    if (sorted) db.sort_masters();
    EXPECT_EQ(db.find_master("fe(3)"), fe3);
    EXPECT_EQ(db.find_master("FE"), fe);
    EXPECT_EQ(db.find_master("Ca"), ca);
    EXPECT_EQ(db.find_master("Mg"), nullptr);
    EXPECT_EQ(db.find_primary_master("Fe(3)", driver), fe);
  }
  EXPECT_EQ(db.masters()[0].get(), ca);
  EXPECT_EQ(db.masters()[1].get(), fe);
  EXPECT_EQ(db.masters()[2].get(), fe3);

  EXPECT_EQ(db.find_primary_master("Mg(2)", driver), nullptr);
  EXPECT_EQ(take_output(), "ERROR: Could not find primary master species for Mg(2).\n");

  int index = 0;
  EXPECT_EQ(db.find_master_exact("fe", &index), nullptr);
  EXPECT_EQ(index, -999);
  EXPECT_EQ(db.find_master_exact("Fe", &index), fe);
  EXPECT_EQ(index, 1);

  // The index answers the same from any row hint, a wrong or missing one too.
  const master_index links(db);
  for (size_t hint : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, SIZE_MAX}) {
    SCOPED_TRACE(hint);
    EXPECT_EQ(links.exact("Fe", hint), fe);
    EXPECT_EQ(links.exact("Fe(3)", hint), fe3);
    EXPECT_EQ(links.exact("fe", hint), nullptr);
    EXPECT_EQ(links.exact("Mg", hint), nullptr);
  }
}

TEST_F(Database, RemovingAMasterClearsEveryLinkToIt) {
  master* ca = db.new_master();
  ca->element = db.element_store("Ca");
  master* fe = db.new_master();
  fe->element = db.element_store("Fe");
  species* ca_ion = db.species_store("Ca+2", 2, false);
  ca->species = ca_ion;
  ca_ion->primary = ca;
  db.edit(ca->element)->master = ca;
  db.edit(ca->element)->primary = ca;

  db.remove_master("Ca");
  ASSERT_EQ(db.masters().size(), 1u);
  EXPECT_EQ(db.masters()[0].get(), fe);
  EXPECT_EQ(ca_ion->primary, nullptr);
  EXPECT_EQ(db.find_element("Ca")->master, nullptr);
  EXPECT_EQ(db.find_element("Ca")->primary, nullptr);
  db.remove_master("Ca");  // absent: nothing happens
  EXPECT_EQ(db.masters().size(), 1u);
}

// Through a const database (as every calculation holds it) the records and
// the links between them are const: nothing reached from it can be written.
template <class T>
constexpr bool is_const_pointer = std::is_const_v<std::remove_pointer_t<std::remove_cvref_t<T>>>;
static_assert(is_const_pointer<decltype(std::declval<const ChemDatabase&>().find_species("")->primary)>);
static_assert(is_const_pointer<decltype(std::declval<const ChemDatabase&>().find_master("")->species)>);
static_assert(is_const_pointer<decltype(std::declval<const ChemDatabase&>().find_master("")->element)>);
static_assert(is_const_pointer<decltype(std::declval<const ChemDatabase&>().find_element("")->master)>);
static_assert(is_const_pointer<decltype(std::declval<const ChemDatabase&>().species_h_plus)>);
static_assert(is_const_pointer<decltype(std::declval<const reaction&>().terms[0].species)>);
static_assert(is_const_pointer<decltype(std::declval<const elt_entry&>().element)>);

TEST_F(Database, EditGivesTheOwnedRecordOfALinkAndNothingOfAnotherDatabase) {
  master* ca = db.new_master();
  ca->element = db.element_store("Ca");
  ca->species = db.species_store("Ca+2", 2, false);
  phase* calcite = db.phase_store("Calcite");
  EXPECT_EQ(db.edit(ca->element), db.find_element("Ca"));
  EXPECT_EQ(db.edit(ca->species), db.find_species("Ca+2"));
  EXPECT_EQ(db.edit(std::as_const(db).find_master("Ca")), ca);
  EXPECT_EQ(db.edit(std::as_const(db).find_phase("calcite")), calcite);
  db.edit(ca->element)->gfw = 40.08;
  EXPECT_EQ(db.find_element("Ca")->gfw, 40.08);

  ChemDatabase other;
  const element* foreign = other.element_store("Ca");
  EXPECT_EQ(db.edit(foreign), nullptr);
  EXPECT_EQ(db.edit(static_cast<const species*>(nullptr)), nullptr);
}

TEST_F(Database, SortingIsByteOrderForSpeciesAndElements) {
  for (const char* name : {"e-", "H+", "Ca+2", "CO3-2", "CaCO3"}) db.species_store(name, 0, false);
  species* h = db.find_species("H+");
  db.sort_species();
  EXPECT_EQ(species_names(db), (std::vector<std::string>{"CO3-2", "Ca+2", "CaCO3", "H+", "e-"}));
  EXPECT_EQ(db.find_species("H+"), h);  // records do not move

  for (const char* name : {"e", "Fe(3)", "C", "Ca", "Fe"}) db.element_store(name);
  db.sort_elements();
  std::vector<std::string> names;
  for (const auto& e : db.elements()) names.push_back(e->name);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "Ca", "Fe", "Fe(3)", "e"}));
}

TEST_F(Database, ReactionCoefficientIsLookedUpFromTermOne) {
  species* co3 = db.species_store("CO3-2", -2, false);
  species* h = db.species_store("H+", 1, false);
  reaction r;
  r.terms = {{co3, -1}, {h, 1}, {co3, 2}};
  EXPECT_EQ(reaction_coef_of(r, "CO3-2"), 2);
  EXPECT_EQ(reaction_coef_of(r, "H+"), 1);
  EXPECT_EQ(reaction_coef_of(r, "h+"), 0);
  auto copy = copy_reaction(&r);
  EXPECT_EQ(copy->terms.size(), 3u);
  EXPECT_EQ(copy_reaction(nullptr), nullptr);
}

}  // namespace
}  // namespace velquar::testing
