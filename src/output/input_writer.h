// Entities written back as input text: the dump of a transport column and
// "error.inp" after a calculation failed under every convergence setting.
#pragma once

namespace velquar {

struct Run;
class Stream;

// Each writes nothing when no entity of that number exists. The block is
// headed with `as` when given (a negative working number reads back as 1).
void write_reaction_block(Run& run, Stream& out, int n, int as = -999);
void write_kinetics_block(Run& run, Stream& out, int n, int as = -999);
void write_solution_block(Run& run, Stream& out, int n, int as = -999);
void write_equilibrium_phases_block(Run& run, Stream& out, int n, int as = -999);
void write_exchange_block(Run& run, Stream& out, int n, int as = -999);
void write_surface_block(Run& run, Stream& out, int n, int as = -999);
void write_gas_phase_block(Run& run, Stream& out, int n, int as = -999);
void write_solid_solutions_block(Run& run, Stream& out, int n, int as = -999);
void write_mix_block(Run& run, Stream& out, int n, int as = -999);

// "error.inp" (the run's error_input_file_name; nothing when it is empty): the
// entities of the failed calculation, in the input language.
void write_error_input(Run& run);

}  // namespace velquar
