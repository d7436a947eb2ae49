// The reading context of a run: what the block readers of src/input read
// and fill, bound to the parts of the run that hold them.
#pragma once

#include "input/reading_context.h"

namespace velquar {

class LineReader;
struct Run;

// The context over the run's database (writable), entities, settings,
// driver and definitions, reading the lines of `reader`. The reader belongs
// to the program's run of the input, not to the Run: its state carries from
// the first look at the input (a DATABASE line) through the database to the
// last simulation.
reading_context make_reading_context(Run& run, LineReader& reader);

}  // namespace velquar
