// Built-in functions of the BASIC and the argument forms of the chemistry
// and run-state functions that the host evaluates. Internal to basic/.
#pragma once

#include "basic/machine.h"

namespace velquar::basic {

// How a chemistry or run-state keyword takes its arguments.
enum chemistry_argument_form : int {
  NOT_CHEMISTRY = -1,
  ARGUMENTS_NONE = 0,    // MU, TC, M, TIME, ...
  ARGUMENTS_NAME = 1,    // ACT name: a string primary
  ARGUMENTS_NAMES = 2,   // SURF(name [, name]), EDL(name [, name])
  ARGUMENTS_INDEX = 3,   // PARM i: an integer primary
  ARGUMENTS_KEY = 4,     // GET(i1, i2, ...), EXISTS(...): integer expressions, possibly none
};

int chemistry_arguments(int code);

// Evaluates the built-in function whose keyword is the current token
// (SQR ... PEEK), or a chemistry function through the host; false when the
// token is neither.
bool eval_function(basic_state& s, value& v);

}  // namespace velquar::basic
