"""The Python examples (examples/python/*.py) run as a user runs them: by
/usr/bin/python3 in a folder of their own, plots to files (MPLBACKEND=Agg).
Each prints the values it stands for as lines "CHECK name value"."""

import os
import subprocess
import sys

import pytest

# The values the examples print, by name, with the tolerance each is held
# to: the last printed digit for the saturation index and the pH, and 1e-3
# relative for the outlet's Ca on the tail of its front, which moves with
# the solver's convergence. A name not listed here is only checked to be a
# number.
EXPECTED_CHECKS = {
    "si_Calcite_first": (0.0808, dict(abs=1e-4)),
    "pH_end": (2.7339, dict(abs=1e-4)),
    "Ca_outlet_shift40": (5.873714e-04, dict(rel=1e-3)),
}


def checks_of(stdout):
    checks = {}
    for line in stdout.splitlines():
        if line.startswith("CHECK "):
            fields = line.split()
            assert len(fields) == 3, f"not 'CHECK name value': {line!r}"
            checks[fields[1]] = float(fields[2])
    return checks


def test_python_example_runs_and_prints_its_checks(python_example, scratch):
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, str(python_example)], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr[-2000:]
    checks = checks_of(done.stdout)
    assert checks, f"{python_example.name} prints no CHECK line"
    for name, value in checks.items():
        if name in EXPECTED_CHECKS:
            expected, tolerance = EXPECTED_CHECKS[name]
            assert value == pytest.approx(expected, **tolerance), name
