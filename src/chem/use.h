// The entities selected for the calculation in progress (use) and the numbers
// under which its results are stored (save_request).
#pragma once

namespace velquar {

struct solution;
struct pp_assemblage;
struct mix;
struct irreversible_reaction;
struct exchange;
struct kinetics;
struct surface;
struct temperature;
struct gas_phase;
struct s_s_assemblage;

template <class T>
struct use_slot {
  bool in_use = false;
  int number = 0;
  int index = -1;
  T* entity = nullptr;  // the entity itself once selected
  int line = 0;         // line of the input that chose the number (0: none)
};

struct use_record {
  use_slot<struct solution> solution;
  use_slot<struct pp_assemblage> pp_assemblage;
  use_slot<struct mix> mix;
  use_slot<struct irreversible_reaction> irrev;
  use_slot<struct exchange> exchange;
  use_slot<struct kinetics> kinetics;
  use_slot<struct surface> surface;
  use_slot<struct temperature> temperature;
  use_slot<void> inverse;
  use_slot<struct gas_phase> gas_phase;
  use_slot<struct s_s_assemblage> s_s_assemblage;
  bool advection_run = false;
  bool transport_run = false;

  // Clears every selected entity (the slots keep what is in use).
  void clear_entities() {
    solution.entity = nullptr;
    pp_assemblage.entity = nullptr;
    mix.entity = nullptr;
    irrev.entity = nullptr;
    exchange.entity = nullptr;
    kinetics.entity = nullptr;
    surface.entity = nullptr;
    temperature.entity = nullptr;
    gas_phase.entity = nullptr;
    s_s_assemblage.entity = nullptr;
  }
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
