// The waters of the first inverse problem of examples/inverse.inp: two
// end members, a final water, and the exchange phases CaX2 and NaX.
#pragma once

#include <string>

namespace velquar::testing {

inline const std::string MIXING_WATERS = R"(PHASES
CaX2
    CaX2 = Ca+2 + 2 X-
    -log_k 0
NaX
    NaX = Na+ + X-
    -log_k 0
SOLUTION 1
    pH 7.6
    Ca 1.2
    Na 0.6
    Cl 0.7
    C 2.4 charge
    S 0.3
SOLUTION 2
    pH 7.2
    Ca 3.0
    Na 8.0
    Cl 9.0
    C 3.5 charge
    S 1.5
SOLUTION 3
    pH 8.65
    Ca 2.40
    Na 2.95
    Cl 2.78
    C 2.79 charge
    S 1.00
END
)";

}  // namespace velquar::testing
