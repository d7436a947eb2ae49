// The entities selected for the calculation in progress (use) and the numbers
// under which its results are stored (save_request).
#pragma once

namespace velquar {

struct use_slot {
  bool in_use = false;
  int number = 0;
  int index = -1;
  void* entity = nullptr;  // the entity itself once selected
};

struct use_record {
  use_slot solution, pp_assemblage, mix, irrev, exchange, kinetics, surface, temperature,
      inverse, gas_phase, s_s_assemblage;
  bool advection_run = false;
  bool transport_run = false;
};

struct save_slot {
  bool save = false;
  int n_user = 0;
  int n_user_end = 0;
};

struct save_request {
  save_slot solution, pp_assemblage, exchange, kinetics, surface, gas_phase, s_s_assemblage;
};

}  // namespace velquar
