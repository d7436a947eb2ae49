/*
 * Scans the rates in stored order, so the first of equal names wins.
 */
#include "chem/entities.h"

#include "chem/utilities.h"

namespace velquar {

rate* entity_store::find_rate(std::string_view name, int* index) {
  for (size_t i = 0; i < rates.size(); ++i)
    if (compare_no_case(rates[i].name, name) == 0) {
      if (index) *index = static_cast<int>(i);
      // Growing the vector can invalidate this pointer.
      return &rates[i];
    }
  if (index) *index = -1;
  return nullptr;
}

}  // namespace velquar
