// Uses the installed library through its public header alone: runs an
// input, and couples two cells with a transport step of its own. Prints
// "velquar VERSION" when all went well.
#include <velquar/velquar.hpp>

#include <cstdio>
#include <vector>

int main() {
  try {
    const velquar::Database db;  // the installed one (VELQUAR_DATABASE names it)
    velquar::Results r = velquar::run("SOLUTION 1\n  pH 7 charge\n  Na 1\n  Cl 1\nSELECTED_OUTPUT\nEND\n", db);
    const velquar::Table* t = r.table("selected.out");
    if (t == nullptr || t->rows() != 1 || !((*t)["pH"].numbers[0] > 6)) {
      std::fprintf(stderr, "the run gave no pH\n");
      return 1;
    }
    velquar::Cells cells(db, "SOLUTION 0\n  Ca 1\n  Cl 2 charge\nSOLUTION 1-2\n  Na 1\n  Cl 1 charge\n"
                             "EXCHANGE 1-2\n  -equilibrate 1\n  X 0.001\nEND\n", 2);
    const size_t nc = cells.components().size();
    std::vector<double> c(2 * nc);
    cells.get_components(c);
    const std::vector<double> inflow = cells.solution_components(0);
    for (size_t k = 0; k < nc; ++k) c[nc + k] = c[k], c[k] = inflow[k];
    cells.set_components(c);
    if (!cells.react(0).empty()) {
      std::fprintf(stderr, "a cell failed\n");
      return 1;
    }
  } catch (const velquar::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("velquar %s\n", velquar::version());
  return 0;
}
