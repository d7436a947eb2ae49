// Messages given while an entity of the input is calculated name the input
// line that defined it, as messages given while reading name the line read.
#pragma once

#include <string>

#include "run/run.h"

namespace velquar {

// While it lives, the driver's location is the input line `line` (none
// when the line or the input's name is unknown).
class located_at {
 public:
  located_at(Run& run, int line) : driver_(run.driver) {
    if (line > 0 && !run.input_file_name.empty()) driver_.location = run.input_file_name + ":" + std::to_string(line);
  }
  ~located_at() { driver_.location.clear(); }
  located_at(const located_at&) = delete;
  located_at& operator=(const located_at&) = delete;

 private:
  Driver& driver_;
};

}  // namespace velquar
