// The initial calculations of a simulation and the saving of results.
#pragma once

#include <tuple>
#include <utility>

namespace velquar {

struct Run;

// Makes `record` a default-constructed one, except that the listed members
// keep their storage (their contents too: the caller overwrites them), so
// that a record rebuilt every step of the same shape allocates nothing.
template <class T, class... M>
void reset_keeping_storage(T& record, M T::*... members) {
  auto kept = std::make_tuple(std::move(record.*members)...);
  record = T{};
  std::apply([&](auto&... k) { ((record.*members = std::move(k)), ...); }, kept);
}

int compute_initial_solutions(Run& run, bool print);
int compute_initial_exchangers(Run& run, bool print);
int compute_initial_surfaces(Run& run, bool print);
int compute_initial_gas_phases(Run& run, bool print);

// Stores the result of the model in progress as solution n.
int store_solution_result(Run& run, int n);
// Stores the exchanger in use, with the composition of the model, as n.
int store_exchange_result(Run& run, int n);
// Stores the surface in use, with the composition of the model, as n.
int store_surface_result(Run& run, int n);
// Stores the gas phase in use, with the moles of its gases in the model, as n.
int store_gas_result(Run& run, int n);
// Stores the pure-phase assemblage in use, with the amounts of the model, as n.
int store_pp_result(Run& run, int n);
int store_s_s_result(Run& run, int n);

}  // namespace velquar
