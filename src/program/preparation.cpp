// What a simulation's input defined, prepared before it is calculated.
#include "inverse/inverse.h"
#include "prepare/prepare.h"
#include "program/preparation.h"
#include "program/program.h"
#include "run/new_solutions.h"

namespace velquar {

preparation make_preparation(Run& run) {
  return preparation{*run.database_storage, run.entities, run.parse, run.driver, run.settings};
}

int prepare_definitions(Run& run) {
  preparation prep = make_preparation(run);
  prepare_definitions(prep);
  prepare_inverse(run);
  index_definitions(prep);
  // The calculations keep their working values under the records' numbers.
  run.solver.model.size_for(run.db);
  return OK;
}

int prepare_new_solutions(Run& run) {
  Driver& driver = run.driver;
  prepare_solutions(run);
  prepare_solution_isotopes(run);
  preparation prep = make_preparation(run);
  check_required_species(prep);
  if (driver.input_error_count > 0 || driver.parse_error_count > 0) stop_for_input_errors(driver);
  return OK;
}

int prepare_simulation(Run& run) {
  prepare_definitions(run);
  return prepare_new_solutions(run);
}

}  // namespace velquar
