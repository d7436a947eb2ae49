"""A plume through a 2-D aquifer, its chemistry spread over the ranks of an
MPI job: run from the top of a build with

    PYTHONPATH=build/python mpirun -np 4 /usr/bin/python3 examples/mpi/plume.py

The grid (NX columns along the flow, NY rows across it) is cut in stripes of
rows, one stripe per rank; each rank moves the components of its own cells
(explicit upwind advection along the rows, dispersion across them, with the
boundary rows of the neighbouring stripes exchanged as halos) and reacts its
cells with velquar.Cells(..., comm=). A calcium chloride water enters at the
left through a band of rows into a sodium water whose exchanger then gives
up sodium for calcium. Rank 0 prints the plume's extent and, when matplotlib
is installed, draws the final calcium and sodium fields into plume.png.
"""
import os
import sys
import time

import numpy as np
from mpi4py import MPI

import velquar

NX, NY = 60, 40          # cells along and across the flow
STEPS = 150              # transport steps
COURANT = 0.5            # advection: the fraction of a cell moved per step
DISPERSION = 0.1         # transverse dispersion: D dt / dy^2
BAND = range(15, 25)     # the rows through which the plume water enters

INPUT = f"""
SOLUTION 0  the plume: a calcium chloride water
  pH 7 charge
  Ca 3
  Cl 6
SOLUTION 1-{NX * NY}  the aquifer's sodium water
  pH 7.5 charge
  Na 2
  Cl 2
EXCHANGE 1-{NX * NY}
  -equilibrate 1
  X 0.004
SELECTED_OUTPUT
  -reset false
  -totals Ca Na
END
"""

comm = MPI.COMM_WORLD
rank, ranks = comm.rank, comm.size
# Stripes of whole rows: rows r0 .. r1 - 1 on this rank.
r0, r1 = NY * rank // ranks, NY * (rank + 1) // ranks
rows = r1 - r0

database = velquar.Database(sys.argv[1]) if len(sys.argv) > 1 else None
cells = velquar.Cells(INPUT, database, cells=NX * NY, comm=comm, local_cells=rows * NX)
assert cells.first == r0 * NX
plume = cells.solution_components(0)
aquifer = cells.solution_components(1)
k = len(cells.component_names)
cells.react(0)  # the exchanger equilibrated with the aquifer's water


def halos(c):
    """The row below and above this stripe, from the neighbouring ranks (the
    stripe's own edge row at the grid's edge: no flow across it)."""
    below, above = np.empty_like(c[0]), np.empty_like(c[-1])
    down = rank - 1 if rank > 0 else MPI.PROC_NULL
    up = rank + 1 if rank < ranks - 1 else MPI.PROC_NULL
    comm.Sendrecv(np.ascontiguousarray(c[-1]), dest=up, recvbuf=below, source=down)
    comm.Sendrecv(np.ascontiguousarray(c[0]), dest=down, recvbuf=above, source=up)
    if down == MPI.PROC_NULL:
        below[:] = c[0]
    if up == MPI.PROC_NULL:
        above[:] = c[-1]
    return below, above


start = time.perf_counter()
for step in range(STEPS):
    c = cells.components.reshape(rows, NX, k)
    # Advection along the rows, with the inflow at the left edge.
    inflow = np.array([plume if r0 + j in BAND else aquifer for j in range(rows)])
    upstream = np.concatenate([inflow[:, None, :], c[:, :-1, :]], axis=1)
    c = c - COURANT * (c - upstream)
    # Dispersion across the rows, with the neighbours' rows as halos.
    below, above = halos(c)
    padded = np.concatenate([below[None], c, above[None]], axis=0)
    c = c + DISPERSION * (padded[2:] - 2 * c + padded[:-2])
    cells.components = c.reshape(rows * NX, k)
    failed = cells.react(0)
    if failed:
        print(f"rank {rank}: cell {failed[0][0]} failed: {failed[0][1]}", file=sys.stderr)
        comm.Abort(1)
seconds = time.perf_counter() - start

ca = cells.gather(cells.column("Ca"))
na = cells.gather(cells.column("Na"))
if rank == 0:
    ca, na = ca.reshape(NY, NX), na.reshape(NY, NX)
    front = int((ca[NY // 2] > 1e-3).sum())
    print(f"{NX * NY} cells over {ranks} rank(s), {STEPS} steps in {seconds:.2f} s "
          f"({NX * NY * STEPS / seconds:.0f} cell-steps per second)")
    print(f"calcium front at column {front} of {NX} on the middle row; "
          f"Ca {ca.max() * 1000:.3f} mmol/kgw at most, Na {na.max() * 1000:.3f} mmol/kgw at most")
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plume.png")
    else:
        fig, axes = plt.subplots(2, 1, figsize=(7, 6), sharex=True)
        for ax, field, name in ((axes[0], ca, "Ca"), (axes[1], na, "Na")):
            im = ax.imshow(field * 1000, origin="lower", aspect="auto", cmap="viridis")
            ax.set_ylabel("row")
            ax.set_title(f"{name} [mmol/kgw] after {STEPS} steps")
            fig.colorbar(im, ax=ax)
        axes[1].set_xlabel("column (flow to the right)")
        for r in range(1, ranks):
            for ax in axes:
                ax.axhline(NY * r // ranks - 0.5, color="white", lw=0.5, ls=":")
        fig.tight_layout()
        out = os.environ.get("PLUME_PNG", "plume.png")
        fig.savefig(out, dpi=100)
        print(f"the fields are drawn in {out} (dotted: the ranks' stripes)")
