// Reader of the EXCHANGE block.
#pragma once

namespace velquar {

struct Run;

int read_exchange(Run& run);

}  // namespace velquar
