"""What Python costs on top of the chemistry: 10,000 speciations of a water
through velquar.run (one input of 10,000 SOLUTION blocks, and 10,000 runs of
one solution each) and through velquar.speciate (a frame of 10,000 rows)
against the velquar command on the same input, and Cells.react on 10,000
cells against the figure of bench_cells_bench.
Medians of a few repetitions.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build [solutions]
"""

import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import velquar
from velquar import _velquar

SOURCE = pathlib.Path(__file__).resolve().parents[1]
DATABASE = SOURCE / "database" / "velquar.dat"

HEADER = "PRINT\n -reset false\n -status false\nSELECTED_OUTPUT\n -totals Ca Na Cl\n -si Calcite\n"

# The water of bench_cells_bench.
CHEMISTRY = " units mmol/kgw\n pH 7.8\n Ca 0.6\n Na 1\n Alkalinity 1.2\n Cl 1 charge\n"


def solution(number):
    """The water, its Ca a little different in each solution."""
    return f"SOLUTION {number}\n" + CHEMISTRY.replace("Ca 0.6", f"Ca {0.6 + 1e-5 * (number % 100):.5f}")


def median_seconds(f, repeats):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def command_seconds(exe, text, folder, repeats):
    """The velquar command on the input `text`, in `folder`."""
    (folder / "bench.inp").write_text(text)

    def once():
        subprocess.run([str(exe), "bench.inp", "bench.out", str(DATABASE)], cwd=folder, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    return median_seconds(once, repeats)


def cells_react_us(db, n):
    """Cells.react(0) per cell [us] on one thread after each cell's water is
    mixed with a little of an inflowing NaCl water, as bench_cells_bench
    does; also the whole step with the numpy mixing and the copies."""
    text = ("PRINT\n -reset false\n -status false\nSOLUTION 0\n units mmol/kgw\n pH 7 charge\n Na 1\n Cl 1\n"
            + f"SOLUTION 1-{n}\n" + CHEMISTRY
            + f"EXCHANGE 1-{n}\n -equilibrate 1\n X 0.0011\nEQUILIBRIUM_PHASES 1-{n}\n Calcite 0 0.001\nEND\n")
    cells = velquar.Cells(text, db, threads=1)
    cells.react(0)
    inflow = cells.solution_components(0)
    react, step = [], []
    for s in range(5):
        t0 = time.perf_counter()
        c = cells.components
        f = 5e-4 * (1 + np.sin(np.arange(n) + s))[:, None]
        cells.components = (1 - f) * c + f * inflow
        t1 = time.perf_counter()
        failed = cells.react(0)
        t2 = time.perf_counter()
        if failed:
            print(f"{len(failed)} cells failed: {failed[0][1]}", file=sys.stderr)
        react.append(t2 - t1)
        step.append(t2 - t0)
    return statistics.median(react) / n * 1e6, statistics.median(step) / n * 1e6


def native_cells_us(build, n):
    """bench_cells_bench's "us per cell" on one thread, or None."""
    exe = build / "bench_cells_bench"
    if not os.access(exe, os.X_OK):
        return None
    out = subprocess.run([str(exe), str(DATABASE), str(n)], capture_output=True, text=True, check=True).stdout
    m = re.search(r"^\s*1\s+([0-9.]+)\s", out, re.MULTILINE)
    return float(m.group(1)) if m else None


def percent(extra, base):
    return f"{100 * extra / base:+.1f} %"


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    exe = build / "velquar"
    if not os.access(exe, os.X_OK):
        print(f"no velquar command at {exe}", file=sys.stderr)
        return 2
    db = velquar.Database(path=str(DATABASE))
    print(f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.2f}; {n} solutions")

    many = HEADER + "".join(solution(i) for i in range(1, n + 1)) + "END\n"
    one = HEADER + solution(1) + "END\n"
    r = velquar.run(many, db)
    assert len(r.table(0)) == n, "not one row per solution"

    # The command: its start-up (the database, the files) measured on an
    # input with no solution.
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        start = command_seconds(exe, HEADER + "END\n", folder, 7)
        whole = command_seconds(exe, many, folder, 3)
    chemistry = (whole - start) / n
    print(f"velquar command, {n} solutions in one input: {whole:.3f} s, start-up {start * 1e3:.1f} ms: "
          f"{chemistry * 1e6:.1f} us per speciation")

    in_one = median_seconds(lambda: velquar.run(many, db), 3) / n
    print(f"velquar.run, one input of {n} solutions:        {in_one * 1e6:.1f} us per speciation "
          f"({percent(in_one - chemistry, chemistry)} of the chemistry)")

    per_call = median_seconds(lambda: [velquar.run(one, db) for _ in range(n)], 3) / n
    empty_call = median_seconds(lambda: [velquar.run(HEADER + "END\n", db) for _ in range(n)], 3) / n
    # The Python objects made of what the native part returns.
    returned = _velquar.run(one, db)
    wrapping = median_seconds(lambda: [velquar.Results(returned) for _ in range(n)], 3) / n
    print(f"velquar.run, {n} runs of one solution:          {per_call * 1e6:.1f} us per run "
          f"({percent(per_call - chemistry, chemistry)} of the chemistry)")
    print(f"  of which a run of no solution (each run reads the database into records of its own): {empty_call * 1e6:.1f} us")
    print(f"  of which Python's objects (Results, Table, Message) over the native dict: "
          f"{wrapping * 1e6:.1f} us ({percent(wrapping, chemistry)} of the chemistry)")

    # The same waters as a table of analyses, one per row.
    import pandas as pd

    frame = pd.DataFrame({"Ca": [0.6 + 1e-5 * (i % 100) for i in range(1, n + 1)], "Na": 1.0, "Alkalinity": 1.2,
                          "Cl": 1.0, "pH": 7.8})
    speciated = median_seconds(lambda: velquar.speciate(frame, units="mmol/kgw", phases=["Calcite"], charge="Cl",
                                                        database=db), 3) / n
    # Its chemistry: the input it writes, run by the native part alone.
    whole_input = velquar.speciate(frame, units="mmol/kgw", phases=["Calcite"], charge="Cl",
                                   database=db).attrs["input"]
    its_chemistry = median_seconds(lambda: _velquar.run(whole_input, db, input_name="speciate"), 3) / n
    print(f"velquar.speciate, a frame of {n} analyses:      {speciated * 1e6:.1f} us per speciation; "
          f"its input run alone {its_chemistry * 1e6:.1f} us "
          f"(Python: {percent(speciated - its_chemistry, its_chemistry)} of the chemistry)")

    react_us, step_us = cells_react_us(db, n)
    native = native_cells_us(build, n)
    print(f"Cells.react from Python, {n} cells, 1 thread:   {react_us:.2f} us per cell; "
          f"with the numpy mixing and copies {step_us:.2f} us")
    if native is None:
        print(f"  (no {build / 'bench_cells_bench'}: build with -DVELQUAR_BENCH=ON for the C++ figure)")
    else:
        print(f"  bench_cells_bench, 1 thread: {native:.2f} us per cell: react {percent(react_us - native, native)}, "
              f"whole step {percent(step_us - native, native)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
