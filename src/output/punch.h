// The selected-output file: its heading row and one row per result.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace velquar {

class ChemDatabase;
class Driver;
class Reporter;
class Stream;
struct Model;
struct Settings;
struct entity_store;
struct print_position;
struct use_record;

// The heading row into settings.punch.file, once new headings are due and
// the selected output is on, and the clean table of these columns begun
// (output/clean_table.h). Looks up the record that each name of the lists
// names (a warning for each one not found) and keeps it in the list.
int write_punch_headings(Settings& settings, const ChemDatabase& db, Reporter& report,
                         std::span<const std::string> user_punch_headings);
// One row of the calculation of `model` with the entities in `use` into
// `out` (the selected-output file of `settings`), when the selected output
// is on. `user_punch` writes the USER_PUNCH fields at the end of the row.
// Writes the moles of the model's solid-solution unknowns into its
// assemblage, and the moles of a fixed-pressure gas phase in use into it.
// The same row goes into the clean table, with the USER_PUNCH values that
// the program hands over as it writes them.
int write_punch_row(Stream& out, Settings& settings, Driver& driver, const ChemDatabase& db, Model& model,
                    const entity_store& entities, const use_record& use, const print_position& at,
                    const std::function<void()>& user_punch);

}  // namespace velquar
