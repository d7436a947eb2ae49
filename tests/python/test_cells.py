"""velquar.Cells from Python: results that depend neither on the threads of
one Cells nor on other Cells reacting at the same time, the GIL released
while the cells react, a failed cell named while the others react, and
checked component arrays."""

import sys
import threading

import numpy as np
import pytest

import velquar


def column_input(n):
    """n cells of a Na water on a Ca/Na exchanger with calcite and a slowly
    dissolving salt, and an inflowing Ca water (solution 0)."""
    return f"""SOLUTION 0
  pH 7 charge
  Ca 1
  Cl 2
SOLUTION 1-{n}
  pH 7.5 charge
  Na 2
  Ca 1
  Cl 2
  C(4) 2
EXCHANGE 1-{n}
  -equilibrate 1
  X 0.002
EQUILIBRIUM_PHASES 1-{n}
  Calcite 0 0.01
RATES
Salt
-start
10 rate = 1e-9 * (1 - SR("Halite"))
20 save rate * time
-end
KINETICS 1-{n}
Salt
  -formula NaCl 1
  -m0 0.001
SELECTED_OUTPUT
  -reset false
  -pH
  -totals Ca Na
  -saturation_indices Calcite
END
"""


def gypsum_input(n):
    """n cells of a sulfate water with gypsum, and a fresh water (solution 0)."""
    return f"""SOLUTION 0
  pH 7 charge
  Na 0.5
  Cl 0.5
SOLUTION 1-{n}
  pH 6.5 charge
  Ca 8
  S(6) 8
  Mg 1
  Cl 2
EQUILIBRIUM_PHASES 1-{n}
  Gypsum 0 0.05
SELECTED_OUTPUT
  -reset false
  -saturation_indices Gypsum
END
"""


def mix_with_inflow(cells, step):
    """A transport step: every cell's whole row (H, O and the charge with the
    elements) mixed with a little of the inflowing water, a different
    fraction in each cell."""
    c = cells.components
    f = 1e-3 * (1 + np.sin(np.arange(len(cells)) + step))[:, None]
    cells.components = (1 - f) * c + f * cells.solution_components(0)


def evolve(cells, steps=3, dt=600.0):
    """The cells after a few transport steps: components, pH, pe and the
    selected output, as one array."""
    for step in range(steps):
        mix_with_inflow(cells, step)
        assert cells.react(dt) == []
    return np.concatenate([cells.components.ravel(), cells.ph, cells.pe]
                          + [cells.column(name) for name in cells.selected_columns])


def bits(a):
    return np.ascontiguousarray(a, dtype=np.float64).view(np.uint64)


def test_results_are_bit_identical_for_one_thread_and_four(database):
    # Enough cells for several chunks of cells on every thread.
    n = 100
    start = velquar.Cells(column_input(n), database).components
    runs = {threads: evolve(velquar.Cells(column_input(n), database, threads=threads)) for threads in (1, 4)}
    assert not np.array_equal(runs[1][:start.size], start.ravel()), "the cells did not change"
    np.testing.assert_array_equal(bits(runs[4]), bits(runs[1]))


def test_two_cells_reacting_in_two_threads_give_what_they_give_one_after_the_other(database):
    make = [lambda: velquar.Cells(column_input(40), database, threads=2),
            lambda: velquar.Cells(gypsum_input(7), database)]
    alone = [evolve(m(), steps=5) for m in make]

    objects = [m() for m in make]
    together = [None, None]
    errors = []
    barrier = threading.Barrier(2)

    def work(i):
        try:
            barrier.wait()
            together[i] = evolve(objects[i], steps=5)
        except BaseException as e:  # reported by the main thread
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, errors
    for i in range(2):
        np.testing.assert_array_equal(bits(together[i]), bits(alone[i]))


def test_react_releases_the_gil(database):
    cells = velquar.Cells(gypsum_input(20000), database)  # a react of some 0.1 s or more
    counter = [0]
    started, stop = threading.Event(), threading.Event()

    def count():
        started.set()
        while not stop.is_set():
            counter[0] += 1
            stop.wait(1e-4)  # gives the GIL back to the main thread now and then

    # With so long a switch interval the counting thread never takes the GIL
    # from the main thread by force: it runs only where the main thread lets
    # it go, so every count between the two readings below was made while
    # react ran without the GIL.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    counting = threading.Thread(target=count)
    try:
        counting.start()
        started.wait()
        before = counter[0]
        failed = cells.react(0)
        during = counter[0] - before
    finally:
        stop.set()
        counting.join()
        sys.setswitchinterval(interval)
    assert failed == []
    assert during > 0, "no Python thread ran while the cells reacted"


def test_a_failed_cell_is_named_and_keeps_its_state_while_the_others_react(database):
    cells = velquar.Cells(column_input(12), database)
    assert cells.component_names[:3] == ["H", "O", "Charge"]
    c = cells.components
    c[4, 2] = 50.0  # far more cations than anions: no water holds that
    cells.components = c
    failed = cells.react(0)
    assert [cell for cell, _ in failed] == [4]
    assert isinstance(failed[0][1], str) and failed[0][1]
    np.testing.assert_array_equal(cells.components[4], c[4])
    si = cells.saturation_index("Calcite")
    others = np.arange(12) != 4
    np.testing.assert_allclose(si[others], 0.0, atol=1e-6)
    assert np.all(np.isfinite(cells.ph[others]))


@pytest.mark.parametrize("shape", [(11, 7), (12, 8), (12,), (12 * 7,), (1, 12, 7), (0, 7)],
                         ids=lambda s: "x".join(map(str, s)))
def test_components_of_the_wrong_shape_raise_value_error_and_change_nothing(database, shape):
    cells = velquar.Cells(column_input(12), database)
    assert cells.components.shape == (12, 7)
    before = cells.components
    with pytest.raises(ValueError, match=r"shape \(12, 7\)"):
        cells.components = np.ones(shape)
    np.testing.assert_array_equal(cells.components, before)


@pytest.mark.parametrize("bad", [np.nan, np.inf])
def test_a_component_that_is_no_number_raises_and_changes_no_cell(database, bad):
    cells = velquar.Cells(column_input(12), database)
    before = cells.components
    c = before.copy()
    c[0, 4] *= 1.01  # a valid change in a cell before the faulty one
    c[5, 6] = bad
    with pytest.raises(velquar.VelquarError, match="cell 5") as caught:
        cells.components = c
    # A misuse of the call: neither an input fault nor a failed calculation.
    assert type(caught.value) is velquar.VelquarError
    np.testing.assert_array_equal(cells.components, before)
