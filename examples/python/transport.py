"""Reactive transport with a transport loop of our own in numpy.

A column of 20 cells (0.1 m each) holds a Na-Cl water on a Na exchanger; a
Ca-Cl water (with a little Na, so that the exchanger is never without it)
flushes it for three pore volumes. velquar.Cells reacts the cells; the loop
below moves their water. The same column run with the TRANSPORT keyword
gives the reference: both are drawn into breakthrough.png in the working
folder, and the largest difference of Ca at the outlet is printed.

    PYTHONPATH=build/python MPLBACKEND=Agg /usr/bin/python3 examples/python/transport.py
"""

import math

import numpy as np

import velquar

N_CELLS = 20
SHIFTS = 60
LENGTH = 0.1  # cell length [m]
DISPERSIVITY = 0.02  # [m]

# Cell i (from 0) is SOLUTION i + 1 with EXCHANGE i + 1; SOLUTION 0 is the
# inflow. The cells write Ca and Na [mol/kgw] as selected output, with all
# their digits (-high_precision) for the comparison below.
COLUMN = f"""
SOLUTION 0  Ca water entering the column
    pH  7 charge
    Ca  0.6
    Na  0.1
    Cl  1.3
SOLUTION 1-{N_CELLS}  Na water of the column
    pH  7 charge
    Na  1
    Cl  1
EXCHANGE 1-{N_CELLS}
    -equilibrate 1
    X   0.0011
SELECTED_OUTPUT
    -reset   false
    -step    true
    -high_precision true
    -totals  Ca Na
END
"""

# Dispersion as mixing of neighbours: over one shift (v dt = LENGTH, Courant
# number 1) the dispersion coefficient alpha v gives a factor alpha / LENGTH
# between two cells. The explicit step is stable (and does not oscillate)
# with at most 1/3 per step, so the shift's dispersion is split in `n_mix`
# equal steps, each followed by a reaction of the cells.
factor = DISPERSIVITY / LENGTH
n_mix = math.floor(3 * factor) + 1
mix = factor / n_mix


def advect(c, inflow):
    """Upwind advection with Courant number 1: every cell takes the water of
    the cell before it; the first cell the inflow, the last one's leaves."""
    c[1:] = c[:-1].copy()
    c[0] = inflow


def disperse(c):
    """One explicit dispersion step; no flux through the ends of the column."""
    flux = mix * (c[1:] - c[:-1])  # from cell i + 1 into cell i
    c[:-1] += flux
    c[1:] -= flux


def react(cells):
    for cell, message in cells.react(0):
        print(f"cell {cell}: {message}")


cells = velquar.Cells(COLUMN, cells=N_CELLS)
inflow = cells.solution_components(0)  # [mol] of H, O, Charge, Ca, Cl, Na
outlet = {"Ca": [], "Na": []}
for shift in range(1, SHIFTS + 1):
    c = cells.components  # (cells, components) [mol]; a copy
    advect(c, inflow)
    cells.components = c
    react(cells)
    for _ in range(n_mix):
        c = cells.components
        disperse(c)
        cells.components = c
        react(cells)
    for name in outlet:
        outlet[name].append(cells.column(name)[-1])

# The same column through TRANSPORT, with the selected output of its last
# cell only; the speciation of the solutions (the first simulation) writes
# no rows.
reference = velquar.run(f"""
PRINT
    -selected_output false
{COLUMN}
PRINT
    -selected_output true
TRANSPORT
    -cells                  {N_CELLS}
    -shifts                 {SHIFTS}
    -lengths                {N_CELLS}*{LENGTH}
    -dispersivities         {N_CELLS}*{DISPERSIVITY}
    -diffusion_coefficient  0
    -punch_cells            {N_CELLS}
END
""")
table = reference.table(0)
step = table["step"]
ca_transport = table["Ca"][step >= 1]  # step 0: the cells before the first shift
difference = np.max(np.abs(np.asarray(outlet["Ca"]) - ca_transport))
print(f"largest difference of Ca at the outlet, numpy loop - TRANSPORT: {difference:.3e} mol/kgw")

figure = reference.plot("step", "Ca", color="tab:blue", linewidth=3, alpha=0.4, label="Ca, TRANSPORT")
ax = figure.axes[0]
reference.plot("step", "Na", ax=ax, color="tab:red", linewidth=3, alpha=0.4, label="Na, TRANSPORT")
shifts = np.arange(1, SHIFTS + 1)
ax.plot(shifts, outlet["Ca"], "o", color="tab:blue", markersize=3, label="Ca, numpy loop")
ax.plot(shifts, outlet["Na"], "s", color="tab:red", markersize=3, label="Na, numpy loop")
ax.set_xlabel("shift (20 shifts: one pore volume)")
ax.set_ylabel("at the outlet [mol/kgw]")
ax.set_title("Breakthrough at the last cell")
ax.legend()
figure.tight_layout()
figure.savefig("breakthrough.png", dpi=100)

# Ca at the outlet after shift 40 (two pore volumes), on the tail of the front.
print(f"CHECK Ca_outlet_shift40 {outlet['Ca'][39]:.6e}")
