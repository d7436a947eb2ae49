// The preparation of a run's definitions: the run's database and entities,
// writable, for the preparation alone.
#pragma once

#include "prepare/prepare.h"

namespace velquar {

struct Run;

preparation make_preparation(Run& run);

}  // namespace velquar
