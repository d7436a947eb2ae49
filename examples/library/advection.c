/* Reactive transport with the chemistry of the library: a column of 10
 * cells of a Na-Cl water on a Na exchanger is flushed by a Ca-Cl water.
 * This program moves the water itself, one cell per shift (an explicit
 * upwind advection at a Courant number of 1), and asks the library to
 * react every cell after each move. The exchanger prefers Ca, so the Na
 * it gives up comes out first and Ca breaks through only once the
 * exchangers of the whole column are loaded with it.
 *
 *   advection_c [DATABASE [CELLS_INPUT]]
 *
 * DATABASE absent or "": the bundled database; CELLS_INPUT defaults to
 * column.inp, which defines the inflowing water (SOLUTION 0) and the cells
 * (SOLUTION 1-10, EXCHANGE 1-10) and what its SELECTED_OUTPUT gives of
 * each cell. Prints, for each shift, the Ca and Na of the water leaving the
 * column [mol/kgw]. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <velquar/velquar.h>

#define CELLS 10
#define SHIFTS 20

/* The whole of a text file, or NULL. */
static char* read_file(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  size_t size = 0, capacity = 4096;
  char* text = malloc(capacity);
  for (size_t got; text != NULL && (got = fread(text + size, 1, capacity - size - 1, f)) > 0;) {
    size += got;
    if (capacity - size - 1 == 0) {
      char* bigger = realloc(text, capacity *= 2);
      if (bigger == NULL) free(text);
      text = bigger;
    }
  }
  fclose(f);
  if (text != NULL) text[size] = '\0';
  return text;
}

/* The index of a component by its name, or -1. */
static int component(const vq_cells* cells, const char* name) {
  for (size_t k = 0; k < vq_cells_component_count(cells); ++k)
    if (strcmp(vq_cells_component_name(cells, k), name) == 0) return (int)k;
  return -1;
}

int main(int argc, char** argv) {
  const char* database_path = argc > 1 && argv[1][0] != '\0' ? argv[1] : NULL;
  const char* input_path = argc > 2 ? argv[2] : "column.inp";

  char* input = read_file(input_path);
  if (input == NULL) {
    fprintf(stderr, "advection: cannot read %s\n", input_path);
    return 1;
  }
  vq_database* db = NULL;
  vq_cells* cells = NULL;
  if (vq_database_load(database_path, &db) != VQ_OK ||
      vq_cells_new(db, input, CELLS, 1, VQ_CELL_MAJOR, VQ_MOLALITY, &cells) != VQ_OK) {
    fprintf(stderr, "advection: %s\n", vq_last_error());
    free(input);
    vq_database_free(db);
    return 1;
  }
  free(input);

  /* The components: "H", "O", "Charge", then the elements; cell i's are
   * c[i * nk + k] in cell-major layout, in mol/kgw. */
  const size_t nk = vq_cells_component_count(cells);
  const int ca = component(cells, "Ca"), na = component(cells, "Na");
  double* c = malloc(CELLS * nk * sizeof *c);
  double* inflow = malloc(nk * sizeof *inflow);
  int status = 1;
  if (ca < 0 || na < 0 || c == NULL || inflow == NULL) {
    fprintf(stderr, "advection: the cells need Ca and Na\n");
    goto done;
  }
  if (vq_cells_get_solution_components(cells, 0, inflow, nk) != VQ_OK ||
      vq_cells_get_components(cells, c, CELLS * nk) != VQ_OK) {
    fprintf(stderr, "advection: %s\n", vq_last_error());
    goto done;
  }

  printf("shift\tCa\tNa\n");
  for (int shift = 1; shift <= SHIFTS; ++shift) {
    /* Advection: every cell's water moves one cell on, the last one's
     * leaves the column and the inflowing water enters cell 0. */
    memmove(c + nk, c, (CELLS - 1) * nk * sizeof *c);
    memcpy(c, inflow, nk * sizeof *c);
    /* Chemistry: the cells take their new water and react with their
     * exchangers (dt 0: equilibrium only, no kinetics). */
    if (vq_cells_set_components(cells, c, CELLS * nk) != VQ_OK || vq_cells_react(cells, 0) != VQ_OK ||
        vq_cells_get_components(cells, c, CELLS * nk) != VQ_OK) {
      fprintf(stderr, "advection: shift %d: %s\n", shift, vq_last_error());
      goto done;
    }
    /* The water leaving the column as the input's SELECTED_OUTPUT gives it
     * (-totals Ca Na, mol/kgw). */
    double out_ca[CELLS], out_na[CELLS];
    if (vq_cells_get_selected(cells, "Ca", out_ca, CELLS) != VQ_OK ||
        vq_cells_get_selected(cells, "Na", out_na, CELLS) != VQ_OK) {
      fprintf(stderr, "advection: %s\n", vq_last_error());
      goto done;
    }
    printf("%d\t%.4e\t%.4e\n", shift, out_ca[CELLS - 1], out_na[CELLS - 1]);
  }
  status = 0;

done:
  free(c);
  free(inflow);
  vq_cells_free(cells);
  vq_database_free(db);
  return status;
}
