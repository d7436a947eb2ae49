"""Run under mpirun by CTest: velquar.Cells(..., comm=) over the ranks reacts
every cell bit for bit as velquar.Cells without comm on rank 0, through
scatter and gather of the components and in stripes given by local_cells."""
import sys

import numpy as np
from mpi4py import MPI

import velquar

INPUT = """SOLUTION 0
  pH 7 charge
  Na 1
  Ca 1.5
  Cl 4
SOLUTION 1-40
  pH 7.5 charge
  Na 2
  Ca 1
  Cl 2
  C(4) 2
EXCHANGE 1-40
  -equilibrate 1
  X 0.002
EQUILIBRIUM_PHASES 1-40
  Calcite 0 0.01
SELECTED_OUTPUT
  -reset false
  -totals Ca
END
"""

comm = MPI.COMM_WORLD
db = velquar.Database(sys.argv[1])
temps = 10 + 0.5 * np.arange(40)


def advect(all_cells, inflow):
    all_cells[1:] = all_cells[:-1].copy()
    all_cells[0] = inflow


# Uneven blocks: 5 cells on rank 0, the rest shared.
rest = 40 - 5
local = 5 if comm.rank == 0 else rest // (comm.size - 1) + (1 if comm.rank - 1 < rest % (comm.size - 1) else 0)
over = velquar.Cells(INPUT, db, cells=40, comm=comm, local_cells=local)
assert len(over) == 40 and over.local_size == local
over.temperatures = temps[over.first:over.first + over.local_size]
inflow = over.solution_components(0)
for step in range(3):
    a = over.gather_components()
    if comm.rank == 0:
        advect(a, inflow)
    over.scatter_components(a)
    assert over.react(300) == []
ca = over.gather(over.column("Ca"))
final = over.gather_components()

if comm.rank == 0:
    one = velquar.Cells(INPUT, db, cells=40)
    one.temperatures = temps
    for step in range(3):
        a = one.components
        advect(a, inflow)
        one.components = a
        assert one.react(300) == []
    assert np.array_equal(final, one.components), "components differ"
    assert np.array_equal(ca, one.column("Ca")), "selected column differs"
    assert ca[0] > ca[-1]  # the Ca water came in
    print("cells over %d ranks equal one Cells" % comm.size)
else:
    assert final is None and ca is None
