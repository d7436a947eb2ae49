// The INVERSE_MODELING block: one inverse problem (waters, balances, phases,
// uncertainties and search options).
#pragma once

namespace velquar {

struct reading_context;

// Reads the block whose keyword line is in the line reader, up to the next
// keyword or the end of the file; a problem of the same number is replaced.
int read_inverse(reading_context& ctx);

}  // namespace velquar
