// The SOLUTION block: one numbered solution from analytical data, stored as
// written (conversion to moles is left to the initial-solution calculation),
// and the line readers that the SOLUTION_SPREAD block shares with it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "chem/entities.h"

namespace velquar {

class Driver;
class LineReader;
struct reading_context;

// Reads the SOLUTION block whose keyword line is in the line reader, up to
// the next keyword or the end of the file. A number range n-m is kept as
// one record with user_number_end m; the copies come after the solution has
// been calculated.
int read_solution_block(reading_context& ctx);

// The options of a SOLUTION block, in the order that their numbers follow.
inline constexpr std::array<const char*, 11> SOLUTION_OPTIONS = {
    "temp", "temperature", "dens", "density", "units", "redox",
    "ph",   "pe",          "unit", "isotope", "water"};

// The effect of SOLUTION option number `option` (an index of
// SOLUTION_OPTIONS) on `s`: `line` is the whole line (a pH or pe line is
// parsed as a concentration line), `rest` what follows the option word.
// Errors are reported and counted; messages about the line quote the line
// last read.
void read_solution_option(const LineReader& reader, Driver& driver, solution& s, int option,
                          std::string_view line, std::string_view rest);

// isotope-line -> number element ratio [ uncertainty ]      e.g. 13C -12.0 1.0
// Appends the isotope to the solution; an error is reported and counted and
// adds nothing.
void read_isotope_line(const LineReader& reader, Driver& driver, solution& s, std::string_view text);

// concentration-line -> name { name } [ number [ units ] [ "as" formula | "gfw" number ]
//                       [ "pe" | couple ] [ phase [ saturation-index ] ] ]
// Parses one concentration line into `entry`; redox couples it names are
// entered in the solution's couple list. Returns false after reporting (the
// caller counts one input error). `value_given` tells whether the line held
// a number.
bool read_concentration_line(Driver& driver, solution& s, concentration& entry,
                             std::string_view text, bool* value_given = nullptr);

// A pH (`ph` true) or pe line: the value becomes the solution's pH or pe;
// with a phase or "charge" the line also stays as the concentration entry
// H(1) or E that the constraint applies to. False after reporting.
bool read_ph_or_pe_line(Driver& driver, solution& s, std::string_view text, bool ph);

// The position of a redox couple (in normal form) in the solution's couple
// list, appended when it is not there yet.
int add_redox_couple(solution& s, const std::string& name);

// End of a solution's input: every entry's own units are checked against
// the solution's (one input error for each that fails), entries without
// units take the solution's, and entries without a couple take the
// default one. A message names the entry's line and its element.
void complete_solution_units(const LineReader& reader, Driver& driver, solution& s);

}  // namespace velquar
