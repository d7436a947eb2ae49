/* The C interface from a plain C program: cells of a Na-Cl water on a Na
 * exchanger are read, changed and reacted, each element kept between the
 * water and the exchanger, and every kind of failure gives its code and a
 * message that says what was wrong. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <velquar/velquar.h>

static int failures = 0;

#define CHECK(cond)                                                          \
  do {                                                                       \
    if (!(cond)) {                                                           \
      printf("%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #cond);        \
      printf("  vq_last_error: %s\n", vq_last_error());                      \
      ++failures;                                                            \
    }                                                                        \
  } while (0)

#define CELLS 5
#define MAX_COMPONENTS 16

/* SOLUTION 0 is a Ca water to send into a cell; the cells hold half a
 * kilogram of water, so that moles and molalities differ; their selected
 * output shows what the exchangers hold. */
static const char* const CELL_INPUT =
    "SOLUTION 0  Ca water\n"
    "    units    mmol/kgw\n"
    "    pH       7 charge\n"
    "    Ca       0.6\n"
    "    Cl       1.2\n"
    "SOLUTION 1-5  Na water\n"
    "    units    mmol/kgw\n"
    "    pH       7 charge\n"
    "    Na       1\n"
    "    Cl       1\n"
    "    -water   0.5\n"
    "EXCHANGE 1-5\n"
    "    -equilibrate 1\n"
    "    NaX      0.0011\n"
    "SELECTED_OUTPUT\n"
    "    -high_precision true\n"
    "    -molalities NaX CaX2\n"
    "END\n";

static int component_index(const vq_cells* cells, const char* name) {
  for (size_t k = 0; k < vq_cells_component_count(cells); ++k)
    if (strcmp(vq_cells_component_name(cells, k), name) == 0) return (int)k;
  return -1;
}

static int close_to(double a, double b, double relative) { return fabs(a - b) <= relative * fabs(b); }

/* Selected column `name` of every cell, times the cells' water [mol]. */
static void exchanger_moles(const vq_cells* cells, const char* name, double* moles) {
  double water[CELLS];
  CHECK(vq_cells_get_selected(cells, name, moles, CELLS) == VQ_OK);
  CHECK(vq_cells_get_water_masses(cells, water, CELLS) == VQ_OK);
  for (int c = 0; c < CELLS; ++c) moles[c] *= water[c];
}

static void test_cells(const vq_database* db) {
  vq_cells* cells = NULL;
  CHECK(vq_cells_new(db, CELL_INPUT, CELLS, 2, VQ_CELL_MAJOR, VQ_MOLES, &cells) == VQ_OK);
  if (cells == NULL) return;
  CHECK(vq_cells_size(cells) == CELLS);

  /* H, O and the charge first, then the elements in alphabetical order;
   * the exchanger's X is not carried by the water. */
  const char* const expected[] = {"H", "O", "Charge", "Ca", "Cl", "Na"};
  const size_t nk = vq_cells_component_count(cells);
  CHECK(nk == 6);
  for (size_t k = 0; k < nk && k < 6; ++k) CHECK(strcmp(vq_cells_component_name(cells, k), expected[k]) == 0);
  CHECK(vq_cells_component_name(cells, nk) == NULL);
  if (nk != 6) {
    vq_cells_free(cells);
    return;
  }
  const int ca = component_index(cells, "Ca"), cl = component_index(cells, "Cl"), na = component_index(cells, "Na");

  /* Equilibrated with their own water, the exchangers hold Na (and a
   * little H) only. */
  CHECK(vq_cells_react(cells, 0) == VQ_OK);
  double v[CELLS * MAX_COMPONENTS], before[CELLS * MAX_COMPONENTS];
  CHECK(vq_cells_get_components(cells, v, CELLS * nk) == VQ_OK);
  double water[CELLS];
  CHECK(vq_cells_get_water_masses(cells, water, CELLS) == VQ_OK);
  for (int c = 0; c < CELLS; ++c) {
    CHECK(close_to(water[c], 0.5, 1e-6));
    CHECK(close_to(v[c * nk + na], 1e-3 * water[c], 1e-6));
    CHECK(close_to(v[c * nk + cl], 1e-3 * water[c], 1e-6));
    CHECK(v[c * nk + ca] == 0);
  }
  double nax[CELLS], cax2[CELLS];
  exchanger_moles(cells, "m_NaX", nax);
  exchanger_moles(cells, "m_CaX2", cax2);
  CHECK(close_to(nax[0], 0.0011, 1e-2)); /* mol of sites per cell */
  CHECK(cax2[0] < 1e-12);

  /* The same cells in the other layout and units: value (k, c) is
   * component-major and per kilogram of water. */
  vq_cells* other = NULL;
  CHECK(vq_cells_new(db, CELL_INPUT, CELLS, 1, VQ_COMPONENT_MAJOR, VQ_MOLALITY, &other) == VQ_OK);
  if (other != NULL) {
    double w[CELLS * MAX_COMPONENTS];
    CHECK(vq_cells_react(other, 0) == VQ_OK);
    CHECK(vq_cells_get_components(other, w, CELLS * nk) == VQ_OK);
    for (int c = 0; c < CELLS; ++c)
      for (size_t k = 0; k < nk; ++k) CHECK(close_to(w[k * CELLS + c] * water[c], v[c * nk + k], 1e-12));
    vq_cells_free(other);
  }

  /* Cell 2 takes the Ca water: the exchanger gives Na for Ca, and each
   * element's moles in water and exchanger stay what they were, in this
   * cell as in the others, which nothing changed. */
  double inflow[MAX_COMPONENTS];
  CHECK(vq_cells_get_solution_components(cells, 0, inflow, nk) == VQ_OK);
  CHECK(close_to(inflow[ca], 0.6e-3, 1e-6) && inflow[na] == 0);
  for (size_t k = 0; k < nk; ++k) v[2 * nk + k] = inflow[k];
  CHECK(vq_cells_set_components(cells, v, CELLS * nk) == VQ_OK);
  memcpy(before, v, sizeof v);
  CHECK(vq_cells_react(cells, 0) == VQ_OK);
  CHECK(vq_cells_iterations(cells) > 0);
  CHECK(vq_cells_get_components(cells, v, CELLS * nk) == VQ_OK);
  double nax_after[CELLS], cax2_after[CELLS];
  exchanger_moles(cells, "m_NaX", nax_after);
  exchanger_moles(cells, "m_CaX2", cax2_after);
  for (int c = 0; c < CELLS; ++c) {
    CHECK(close_to(v[c * nk + na] + nax_after[c], before[c * nk + na] + nax[c], 1e-8));
    CHECK(fabs(v[c * nk + ca] + cax2_after[c] - (before[c * nk + ca] + cax2[c])) <= 1e-8 * 0.6e-3);
    CHECK(close_to(v[c * nk + cl], before[c * nk + cl], 1e-10));
  }
  CHECK(cax2_after[2] > 1e-5);
  CHECK(v[2 * nk + ca] < 0.6e-3 && v[2 * nk + na] > 1e-5);
  double ph[CELLS];
  CHECK(vq_cells_get_ph(cells, ph, CELLS) == VQ_OK);
  for (int c = 0; c < CELLS; ++c) CHECK(ph[c] > 5 && ph[c] < 9);

  /* Arrays of the wrong length, null pointers, unknown names and numbers. */
  CHECK(vq_cells_get_components(cells, v, CELLS * nk - 1) == VQ_ERROR_SIZE);
  CHECK(strstr(vq_last_error(), "29") != NULL && strstr(vq_last_error(), "30") != NULL);
  CHECK(strstr(vq_last_error(), "vq_cells_get_components") != NULL);
  CHECK(vq_cells_set_components(cells, v, CELLS * nk + 1) == VQ_ERROR_SIZE);
  CHECK(vq_cells_get_ph(cells, ph, CELLS + 1) == VQ_ERROR_SIZE);
  CHECK(vq_cells_get_solution_components(cells, 0, inflow, nk + 1) == VQ_ERROR_SIZE);
  CHECK(vq_cells_get_components(NULL, v, CELLS * nk) == VQ_ERROR_ARGUMENT);
  CHECK(strstr(vq_last_error(), "NULL") != NULL);
  CHECK(vq_cells_get_components(cells, NULL, CELLS * nk) == VQ_ERROR_ARGUMENT);
  CHECK(vq_cells_react(NULL, 0) == VQ_ERROR_ARGUMENT);
  CHECK(vq_cells_size(NULL) == 0);
  CHECK(vq_cells_get_solution_components(cells, 99, inflow, nk) == VQ_ERROR_ARGUMENT);
  CHECK(strstr(vq_last_error(), "99") != NULL);
  CHECK(vq_cells_get_selected(cells, "m_KX", ph, CELLS) == VQ_ERROR_ARGUMENT);
  CHECK(vq_cells_react(cells, -1) == VQ_ERROR);
  CHECK(vq_cells_failure_count(cells) == 0);

  vq_cells_free(cells);
}

static void test_bad_cell_input(const vq_database* db) {
  vq_cells* cells = (vq_cells*)1;
  CHECK(vq_cells_new(db, "SOLUTION 1\n    pH 7\n    -water -1\nEND\n", 1, 1, VQ_CELL_MAJOR, VQ_MOLES, &cells) ==
        VQ_ERROR);
  CHECK(cells == NULL);
  CHECK(strstr(vq_last_error(), "cells:3: ERROR: ") != NULL);
  CHECK(vq_cells_new(db, CELL_INPUT, 6, 1, VQ_CELL_MAJOR, VQ_MOLES, &cells) == VQ_ERROR);
  CHECK(strstr(vq_last_error(), "Solution 6") != NULL);
  CHECK(vq_cells_new(db, CELL_INPUT, CELLS, 1, 7, VQ_MOLES, &cells) == VQ_ERROR_ARGUMENT);
  CHECK(vq_cells_new(NULL, CELL_INPUT, CELLS, 1, VQ_CELL_MAJOR, VQ_MOLES, &cells) == VQ_ERROR_ARGUMENT);
}

static void test_run(const vq_database* db) {
  vq_results* r = NULL;
  CHECK(vq_run(db, "SOLUTION 1\n    pH 7\n    Na 1\n    Cl 1\nSELECTED_OUTPUT\n    -file tiny.sel\nEND\n", &r) ==
        VQ_OK);
  CHECK(r != NULL);
  CHECK(vq_results_stopped(r) == 0);
  CHECK(strstr(vq_results_output(r), "Initial solution 1.") != NULL);
  CHECK(vq_results_table_count(r) == 1);
  CHECK(strcmp(vq_results_table_name(r, 0), "tiny.sel") == 0);
  CHECK(vq_results_rows(r, 0) == 1);
  int ph_column = -1, state_column = -1;
  for (size_t k = 0; k < vq_results_columns(r, 0); ++k) {
    if (strcmp(vq_results_column_name(r, 0, k), "pH") == 0) ph_column = (int)k;
    if (strcmp(vq_results_column_name(r, 0, k), "state") == 0) state_column = (int)k;
  }
  CHECK(ph_column >= 0 && state_column >= 0);
  double value = 0;
  if (ph_column >= 0) {
    CHECK(vq_results_column(r, 0, (size_t)ph_column, &value, 1) == VQ_OK);
    CHECK(fabs(value - 7) < 1e-6);
    CHECK(vq_results_column(r, 0, (size_t)ph_column, &value, 2) == VQ_ERROR_SIZE);
  }
  if (state_column >= 0) {
    CHECK(vq_results_column(r, 0, (size_t)state_column, &value, 1) == VQ_OK);
    CHECK(isnan(value));
  }
  CHECK(vq_results_column(r, 1, 0, &value, 1) == VQ_ERROR_ARGUMENT);
  CHECK(vq_results_column_name(r, 0, 999) == NULL);
  vq_results_free(r);

  /* A stopped run still gives its results; the code and the last error say
   * why, naming the line. */
  r = NULL;
  CHECK(vq_run(db, "SOLUTION 1\n    pH 7\n    -water -1\nEND\n", &r) == VQ_ERROR);
  CHECK(strstr(vq_last_error(), "input:3: ERROR: ") != NULL);
  CHECK(r != NULL);
  if (r != NULL) {
    CHECK(vq_results_stopped(r) == 1);
    CHECK(vq_results_message_count(r) > 0);
    CHECK(strncmp(vq_results_message(r, 0), "input:3: ERROR: ", 16) == 0);
    CHECK(vq_results_message(r, vq_results_message_count(r)) == NULL);
  }
  vq_results_free(r);

  r = NULL;
  CHECK(vq_run_file(db, "/nonexistent/input.inp", &r) == VQ_ERROR);
  CHECK(strstr(vq_last_error(), "/nonexistent/input.inp") != NULL);
  CHECK(r != NULL && vq_results_stopped(r) == 1);
  vq_results_free(r);

  CHECK(vq_run(NULL, "END\n", &r) == VQ_ERROR_ARGUMENT && r == NULL);
  CHECK(vq_run(db, NULL, &r) == VQ_ERROR_ARGUMENT);
  CHECK(vq_run(db, "END\n", NULL) == VQ_ERROR_ARGUMENT);
  CHECK(vq_results_output(NULL) == NULL);
}

int main(void) {
  CHECK(strlen(vq_version()) > 0);
  vq_database* db = NULL;
  CHECK(vq_database_load(VELQUAR_TEST_DATABASE, &db) == VQ_OK);
  if (db == NULL) return 1;
  test_cells(db);
  test_bad_cell_input(db);
  test_run(db);
  vq_database_free(db);

  vq_database* missing = (vq_database*)1;
  CHECK(vq_database_load("/nonexistent/velquar.dat", &missing) == VQ_ERROR);
  CHECK(missing == NULL && strstr(vq_last_error(), "/nonexistent/velquar.dat") != NULL);
  vq_database_free(NULL);
  vq_results_free(NULL);
  vq_cells_free(NULL);

  if (failures > 0) printf("%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
