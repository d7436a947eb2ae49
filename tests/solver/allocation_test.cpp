// The Newton-Raphson iterations of a calculation allocate no memory: every
// list and scratch array is sized when the model is built.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "solver/solver.h"
#include "support/run_fixture.h"

namespace {
// Allocations counted while `counting` is on (on this thread's calculation
// only: the tests of this file run nothing else meanwhile).
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// Apart, so that a debugger can stop at each counted allocation.
[[gnu::noinline]] void count_allocation() { allocations.fetch_add(1, std::memory_order_relaxed); }
// Out of line, so that the compiler does not pair a free() it sees inlined
// with a new expression.
[[gnu::noinline]] void release(void* p) { std::free(p); }
}  // namespace

// Every form of new and delete goes through malloc and free, so that the
// pairs match whichever form a library uses.
namespace {
void* acquire(std::size_t size) noexcept {
  if (counting.load(std::memory_order_relaxed)) count_allocation();
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = acquire(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = acquire(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return acquire(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return acquire(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace velquar::testing {
namespace {

class Allocation : public RunFixture {
 protected:
  // Builds the model of the first solution of the input and makes its
  // guesses; returns the allocations of the iterations that follow.
  long allocations_while_iterating(const std::string& input, int& converged) {
    read_database(read_case("test.dat"));
    read_input(input);
    prepare_simulation(run);
    Solver& solver = run.solver;
    solver.calc_state = STATE_INITIAL_SOLUTION;
    solver.model.solution = &run.entities.solutions[0];
    prepare_model(solver);
    update_log_k(solver, solver.model.solution->temp_c);
    set_guesses(solver, true);
    allocations = 0;
    counting = true;
    converged = iterate_model(solver);
    counting = false;
    return allocations;
  }
};

TEST_F(Allocation, IterationsOfASpeciationAllocateNothing) {
  int converged = FALSE;
  long n = allocations_while_iterating(
      "SOLUTION 1\n units mmol/kgw\n pH 8.22\n pe 8.45\n Ca 10.66\n Na 485 charge\n Cl 565.8\n"
      " Alkalinity 2.406\n S(6) 29.26\nEND\n",
      converged);
  EXPECT_EQ(converged, TRUE);
  EXPECT_EQ(n, 0);
}

TEST_F(Allocation, IterationsWithAChangeOfBasisAllocateNothing) {
  // At pe -6 sulfide, not sulfate, carries the sulfur: the basis changes
  // once on the way.
  int converged = FALSE;
  long n = allocations_while_iterating("SOLUTION 1\n pH 7\n pe -6\n S 1\n Na 2 charge\nEND\n", converged);
  EXPECT_EQ(converged, TRUE);
  EXPECT_EQ(run.solver.model.unknowns.size() > 0, true);
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace velquar::testing
