/* VELQUAR as a library: the C interface, for C, Fortran (iso_c_binding),
 * Julia, R and any language that calls C.
 *
 * Every object is an opaque handle made by a *_new or *_load function and
 * released by its *_free function (NULL is accepted and ignored). Functions
 * return VQ_OK or an error code; vq_last_error() then gives the message of
 * the last failure on the calling thread. Arrays are passed with their
 * length; values that do not fit return VQ_ERROR_SIZE. Texts returned are
 * owned by the handle and stay valid until it is freed or changed.
 * Functions that give a count, a number or a text rather than a code give
 * 0 or NULL for a null handle or an index out of range, and say why in
 * vq_last_error(). No function raises a C++ exception into its caller. */
#ifndef VELQUAR_H
#define VELQUAR_H

#include <stddef.h>

#include <velquar/export.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  VQ_OK = 0,
  VQ_ERROR = 1,          /* the database, the input or a cell definition cannot be used */
  VQ_ERROR_ARGUMENT = 2, /* a null handle, an unknown name, a cell out of range */
  VQ_ERROR_SIZE = 3,     /* an array of the wrong length */
  VQ_ERROR_CELLS = 4     /* some cells failed to react; the others have */
};

/* Layouts and units of vq_cells_new (see velquar.hpp). */
enum { VQ_CELL_MAJOR = 0, VQ_COMPONENT_MAJOR = 1 };
enum { VQ_MOLES = 0, VQ_MOLALITY = 1 };

typedef struct vq_database vq_database;
typedef struct vq_results vq_results;
typedef struct vq_cells vq_cells;

VELQUAR_API const char* vq_version(void);
/* The message of the last failure on this thread ("" when none), valid
 * until the next failure on this thread. */
VELQUAR_API const char* vq_last_error(void);

/* path NULL: the bundled database. */
VELQUAR_API int vq_database_load(const char* path, vq_database** out);
VELQUAR_API int vq_database_from_text(const char* text, const char* name, vq_database** out);
VELQUAR_API void vq_database_free(vq_database* db);

/* Runs a whole input given as text. A run that stops on an error still
 * gives its results (vq_results_stopped is 1) and returns VQ_ERROR;
 * vq_last_error() is then every error shown, the last one the reason of the
 * stop. An input file that cannot be read gives such results too, with
 * that one error. */
VELQUAR_API int vq_run(const vq_database* db, const char* input_text, vq_results** out);
VELQUAR_API int vq_run_file(const vq_database* db, const char* path, vq_results** out);
VELQUAR_API void vq_results_free(vq_results* r);
VELQUAR_API const char* vq_results_output(const vq_results* r);
VELQUAR_API int vq_results_stopped(const vq_results* r);
VELQUAR_API size_t vq_results_message_count(const vq_results* r);
/* Message i as the command shows it ("FILE:LINE: ERROR: text"). */
VELQUAR_API const char* vq_results_message(const vq_results* r, size_t i);
/* The selected-output tables: their count, a table's file name, rows and
 * columns, and the values of a column (numbers; texts read as NaN). */
VELQUAR_API size_t vq_results_table_count(const vq_results* r);
VELQUAR_API const char* vq_results_table_name(const vq_results* r, size_t table);
VELQUAR_API size_t vq_results_rows(const vq_results* r, size_t table);
VELQUAR_API size_t vq_results_columns(const vq_results* r, size_t table);
VELQUAR_API const char* vq_results_column_name(const vq_results* r, size_t table, size_t column);
VELQUAR_API int vq_results_column(const vq_results* r, size_t table, size_t column, double* values, size_t n);

/* n cells defined by the input text (numbered 1 to n in it). */
VELQUAR_API int vq_cells_new(const vq_database* db, const char* input_text, int n, int threads, int layout, int units,
                 vq_cells** out);
VELQUAR_API void vq_cells_free(vq_cells* c);
VELQUAR_API int vq_cells_size(const vq_cells* c);
VELQUAR_API size_t vq_cells_component_count(const vq_cells* c);
VELQUAR_API const char* vq_cells_component_name(const vq_cells* c, size_t k);
VELQUAR_API int vq_cells_set_threads(vq_cells* c, int threads);
/* n = cells * components, in the layout and units of vq_cells_new. */
VELQUAR_API int vq_cells_get_components(const vq_cells* c, double* values, size_t n);
VELQUAR_API int vq_cells_set_components(vq_cells* c, const double* values, size_t n);
/* The components of solution `number` of the input (an inflowing water);
 * n = components. */
VELQUAR_API int vq_cells_get_solution_components(const vq_cells* c, int number, double* values, size_t n);
/* n = cells: temperatures [degC], water masses [kg]. */
VELQUAR_API int vq_cells_get_temperatures(const vq_cells* c, double* celsius, size_t n);
VELQUAR_API int vq_cells_set_temperatures(vq_cells* c, const double* celsius, size_t n);
VELQUAR_API int vq_cells_get_water_masses(const vq_cells* c, double* kilograms, size_t n);
VELQUAR_API int vq_cells_set_water_masses(vq_cells* c, const double* kilograms, size_t n);
/* Reacts every cell over dt [s]. VQ_ERROR_CELLS when some cells failed:
 * vq_cells_failure_count and vq_cells_failure tell which and why. */
VELQUAR_API int vq_cells_react(vq_cells* c, double dt);
VELQUAR_API size_t vq_cells_failure_count(const vq_cells* c);
/* Failure i: its cell (from 0) and message. */
VELQUAR_API int vq_cells_failure(const vq_cells* c, size_t i, int* cell, const char** message);
VELQUAR_API int vq_cells_get_ph(const vq_cells* c, double* values, size_t n);
VELQUAR_API int vq_cells_get_pe(const vq_cells* c, double* values, size_t n);
VELQUAR_API int vq_cells_get_saturation_indices(const vq_cells* c, const char* phase, double* values, size_t n);
VELQUAR_API size_t vq_cells_selected_count(const vq_cells* c);
VELQUAR_API const char* vq_cells_selected_name(const vq_cells* c, size_t column);
VELQUAR_API int vq_cells_get_selected(const vq_cells* c, const char* column, double* values, size_t n);
VELQUAR_API long vq_cells_iterations(const vq_cells* c);

#ifdef __cplusplus
}
#endif

#endif
