// A transport code of its own coupled with VELQUAR's cell chemistry: a
// Ca-Cl water flushes a column of 10 cells holding a Na-Cl water on a Na
// exchanger. Each shift moves the water of every cell one cell on (explicit
// advection with a Courant number of 1), the Ca water enters the first
// cell, and every cell is equilibrated with its exchanger again. It prints
// the breakthrough at the last cell: Na leaves first, then Ca breaks
// through once the exchanger has taken up its share.
//
//   advection_cpp [DATABASE [COLUMN_INPUT]]
#include <cstdio>
#include <vector>

#include <velquar/velquar.hpp>

int main(int argc, char** argv) {
  try {
    const velquar::Database db = argc > 1 ? velquar::Database::from_file(argv[1]) : velquar::Database();
    const char* column_file = argc > 2 ? argv[2] : "column.inp";
    std::string column;
    if (std::FILE* f = std::fopen(column_file, "rb")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) column.append(buffer, n);
      std::fclose(f);
    } else {
      std::fprintf(stderr, "Can't open file, %s.\n", column_file);
      return 1;
    }

    // Cells 1-10 of the input are the column; its SOLUTION 0 is the inflow.
    velquar::CellsOptions options;
    options.units = velquar::Units::molality;  // [mol/kgw]
    velquar::Cells cells(db, column, 10, options);
    const size_t nc = cells.components().size();  // H, O, Charge, Ca, Cl, Na
    const std::vector<double> inflow = cells.solution_components(0);

    std::vector<double> c(static_cast<size_t>(cells.size()) * nc);  // cell-major
    std::printf("shift\tCa\tNa\n");
    for (int shift = 1; shift <= 20; ++shift) {
      cells.get_components(c);
      // Every cell takes the water of the cell before it; the first, the inflow.
      for (size_t i = static_cast<size_t>(cells.size()) - 1; i > 0; --i)
        for (size_t k = 0; k < nc; ++k) c[i * nc + k] = c[(i - 1) * nc + k];
      for (size_t k = 0; k < nc; ++k) c[k] = inflow[k];
      cells.set_components(c);
      for (const velquar::CellFailure& f : cells.react(0))
        std::fprintf(stderr, "cell %d: %s\n", f.cell, f.message.c_str());
      // The last cell's Ca and Na as the input's SELECTED_OUTPUT gives them.
      const size_t last = static_cast<size_t>(cells.size()) - 1;
      std::printf("%d\t%.4e\t%.4e\n", shift, cells.selected("Ca")[last], cells.selected("Na")[last]);
    }
  } catch (const velquar::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
