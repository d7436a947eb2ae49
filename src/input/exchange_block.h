// Reader of the EXCHANGE block.
#pragma once

namespace velquar {

struct reading_context;

int read_exchange(reading_context& ctx);

}  // namespace velquar
