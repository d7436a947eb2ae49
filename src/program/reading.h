// The reading context of a run: what the block readers of src/input read
// and fill, bound to the parts of the run that hold them.
#pragma once

#include "input/reading_context.h"

namespace velquar {

class LineReader;
struct Run;
struct inverse_list;

// The context over the run's database, entities, settings, driver and
// definitions, with the line reader and the INVERSE_MODELING problems given
// apart.
reading_context make_reading_context(Run& run, LineReader& reader, inverse_list& inverses);

// The context over the run's own line reader and problems.
reading_context make_reading_context(Run& run);

}  // namespace velquar
