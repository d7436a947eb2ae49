// The database of the library, its messages and its errors.
#include <velquar/velquar.hpp>

namespace velquar {

const char* version() noexcept { return VELQUAR_VERSION; }

}  // namespace velquar
