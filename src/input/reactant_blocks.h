// Readers of the blocks that say what a batch reaction does to a solution
// (EQUILIBRIUM_PHASES, REACTION, MIX, REACTION_TEMPERATURE), which entities
// it uses and where its results go (USE, SAVE), and of the INCREMENTAL_REACTIONS
// switch and the TITLE text.
//
// Each reader starts with the block's keyword line in the line reader and
// returns OK when it has met the next keyword line or the end of the file,
// with next_keyword_number left at that keyword. Faulty lines are reported
// and counted as input errors; reading goes on with the next line. Names of
// phases, reactants and solutions are kept as written: they are looked up
// when the simulation is prepared or run.
#pragma once

namespace velquar {

struct reading_context;

// EQUILIBRIUM_PHASES [n[-m]] [description] (and PURE_PHASES, EQUILIBRIA,
// EQUILIBRIUM, PURE): one pp_assemblage, its pure phases sorted by name.
int read_equilibrium_phases(reading_context& ctx);

// REACTION [n[-m]] [description]: one irreversible_reaction.
int read_reaction(reading_context& ctx);

// MIX [n[-m]] [description]: one mix of (solution number, fraction) pairs.
int read_mix(reading_context& ctx);

// REACTION_TEMPERATURE [n[-m]] [description]: one temperature definition.
int read_reaction_temperature(reading_context& ctx);

// USE kind number|none: selects the entity of one kind for the batch reaction.
int read_use(reading_context& ctx);

// SAVE kind n[-m]: the numbers under which one kind of result is stored.
int read_save(reading_context& ctx);

// INCREMENTAL_REACTIONS [true|false] (and INCREMENTAL).
int read_incremental_reactions(reading_context& ctx);

// TITLE [text] (and COMMENT) and the lines that follow.
int read_title(reading_context& ctx);

}  // namespace velquar
