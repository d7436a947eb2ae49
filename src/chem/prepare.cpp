/*
 * Raises a FATAL error when either of the driver's two error counts is above zero; otherwise it
 * just returns OK.
 */
#include "chem/prepare.h"

#include "driver/run.h"

namespace velquar {

int prepare_simulation(Run& run) {
  Driver& driver = run.driver;
  if (driver.input_error_count > 0 || driver.parse_error_count > 0) {
    driver.log_stream.print("Calculations terminating due to input errors.\n");
    driver.log_stream.flush();
    driver.report_error("Calculations terminating due to input errors.", FATAL);
  }
  return OK;
}

}  // namespace velquar
