// Entities written back as input text: the dump of a transport column and
// the error input (NAME.err.inp beside the output NAME.out) after a
// calculation failed under every convergence setting.
#pragma once

#include <string>

namespace velquar {

class Reporter;
class Stream;
struct Model;
struct entity_store;
struct use_record;

// Each writes nothing when no entity of that number exists. The block is
// headed with `as` when given (a negative working number reads back as 1).
void write_reaction_block(const entity_store& entities, Stream& out, int n, int as = -999);
void write_kinetics_block(const entity_store& entities, Stream& out, int n, int as = -999);
void write_solution_block(const entity_store& entities, Stream& out, int n, int as = -999);
void write_equilibrium_phases_block(const entity_store& entities, Stream& out, int n, int as = -999);
void write_exchange_block(const entity_store& entities, Stream& out, int n, int as = -999);
void write_surface_block(const entity_store& entities, Stream& out, int n, int as = -999);
// The partial pressures of a gas phase without moles come from `model`, the
// calculation in progress.
void write_gas_phase_block(const entity_store& entities, const Model& model, Stream& out, int n, int as = -999);
void write_solid_solutions_block(const entity_store& entities, Stream& out, int n, int as = -999);
void write_mix_block(const entity_store& entities, Stream& out, int n, int as = -999);

// The file `file_name` (the error input; nothing when the name is empty): the
// entities in `use` of the failed calculation of `model`, in the input
// language. A file that cannot be opened is an input error.
void write_error_input(const std::string& file_name, Reporter& report, const entity_store& entities,
                       const Model& model, const use_record& use);

}  // namespace velquar
