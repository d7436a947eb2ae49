"""velquar.run: the tables, output and errors of a whole input, as the velquar
command gives them, and its memory over many calls."""

import math
import subprocess
import sys
import textwrap

import numpy as np
import pandas as pd
import pytest

import velquar


def unquoted(field):
    """A selected-output field without its padding and quotes."""
    field = field.strip(" \r")
    if len(field) >= 2 and field[0] == '"' and field[-1] == '"':
        field = field[1:-1].strip(" ")
    return field


def file_rows(text):
    """The fields of every line of a selected-output file that holds any;
    each line ends with a tab."""
    rows = []
    for line in text.splitlines():
        fields = line.split("\t")
        if fields[-1].strip(" \r") == "":
            fields.pop()
        if fields:
            rows.append([unquoted(f) for f in fields])
    return rows


def table_mismatches(table, rows, first):
    """How the table differs from rows[first:] of its file: its headings,
    then its rows (numbers equal, an empty field NaN; texts equal)."""
    faults = []
    if rows[first] != table.names:
        return [f"headings {rows[first]} != {table.names}"]
    frame = table.to_pandas()  # by position: a heading may repeat
    for i in range(len(table)):
        fields = rows[first + 1 + i] if first + 1 + i < len(rows) else []
        for j, name in enumerate(table.names):
            field = fields[j] if j < len(fields) else ""
            value = frame.iloc[i, j]
            if frame.dtypes.iloc[j] == object:
                same = value == field
            else:
                same = math.isnan(value) if field == "" else float(field) == value
            if not same:
                faults.append(f"row {i + 1} {name}: file {field!r}, run() {value!r}")
    return faults


def example_database(example_input, database, database_path):
    """The bundled database an example runs with: the one its NAME.expected
    names on a line "database FILE", else velquar.dat."""
    expected = example_input.with_suffix(".expected")
    if expected.exists():
        for line in expected.read_text().splitlines():
            if line.startswith("database "):
                path = database_path.parent / line[len("database "):].strip()
                return velquar.Database(path=str(path)), path
    return database, database_path


def test_run_gives_the_output_and_selected_output_of_the_command(example_input, database, database_path,
                                                                  velquar_exe, scratch):
    database, database_path = example_database(example_input, database, database_path)
    text = example_input.read_text()
    name = example_input.stem
    (scratch / f"{name}.inp").write_text(text)
    command = subprocess.run([str(velquar_exe), f"{name}.inp", f"{name}.out", str(database_path)], cwd=scratch,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
    assert command.returncode == 0, command.stdout + command.stderr

    r = velquar.run(text, database, input_name=f"{name}.inp")
    assert r.ok, [str(m) for m in r.messages]
    assert r.output == (scratch / f"{name}.out").read_text()
    tables = [r.table(n) for n in range(len(r.tables))]
    files = list(dict.fromkeys(t.file_name for t in tables))
    assert files, "the example writes no selected output"
    for file in files:
        assert (scratch / file).exists(), file
        rows = file_rows((scratch / file).read_text())
        first = 0
        for table in (t for t in tables if t.file_name == file):
            assert first < len(rows), f"{file}: the file ends before table of {table.names[:3]}"
            faults = table_mismatches(table, rows, first)
            assert not faults, f"{file}: " + "; ".join(faults[:5])
            first += 1 + len(table)
        assert first == len(rows), f"{file}: {len(rows) - first} rows of the file are in no table"


def test_to_pandas_gives_the_columns_with_numbers_as_float64_and_the_state_as_str(source_dir, database):
    r = velquar.run((source_dir / "examples" / "transport.inp").read_text(), database)
    table = r.table("transport.sel")
    frame = r.to_pandas()
    assert list(frame.columns) == table.names
    assert len(frame) == len(table) > 0
    assert {"sim", "state", "soln", "dist_x", "time", "step", "pH"} <= set(frame.columns)
    for name in frame.columns:
        if name == "state":
            assert frame[name].dtype == object
            assert all(isinstance(s, str) for s in frame[name])
            assert {"i_sol", "trans"} <= set(frame[name])
        else:
            assert frame[name].dtype == np.float64, name
    for name in ("dist_x", "time", "step"):
        assert pd.api.types.is_numeric_dtype(frame[name])
    # The frame holds the numbers of the table, not copies of one column.
    np.testing.assert_array_equal(frame["pH"].to_numpy(), table["pH"])


# Faulty inputs: the line of the first error, and a word of its message.
BAD_INPUTS = [
    ("SOLUTION 1\n  pH 7\n  Ca 1 mmol/kgw\n  -water -1\nEQUILIBRIUM_PHASES 1\n  Nowhereite 0 1\nEND\n", 4,
     "mass of water"),
    ("SOLUTION 1\n pH nan\nEND\n", 2, "not a finite number"),
    ("TITLE warm\nSOLUTION 1\n temp 1e999\nEND\n", 3, "temperature"),
    ("SOLUTION 1\nMIX 1\n 1 abc\nEND\n", 3, "mixing fraction"),
    ("SOLUTION 1\n \x01\x02\xff junk\nEND\n", 2, "concentration input"),
]


@pytest.mark.parametrize("text, line, words", BAD_INPUTS)
def test_bad_input_raises_input_error_with_its_file_and_line(database, text, line, words):
    with pytest.raises(velquar.InputError) as caught:
        velquar.run(text, database, input_name="well_17.inp")
    e = caught.value
    assert isinstance(e, velquar.VelquarError)
    assert e.file == "well_17.inp"
    assert e.line == line
    assert e.messages, "no messages"
    first = next(m for m in e.messages if m.severity == "error")
    assert (first.file, first.line) == ("well_17.inp", line)
    assert words in first.text
    assert "ERROR:" in str(e)
    assert f"well_17.inp:{line}: ERROR: " in str(e)
    assert isinstance(e.results, velquar.Results) and not e.results.ok


def test_a_solution_that_cannot_converge_raises_calculation_error(database):
    # No pH balances the charge of 100 mol/kgw of Na.
    with pytest.raises(velquar.CalculationError) as caught:
        velquar.run("SOLUTION 1\n pH 7 charge\n Na 100000\nEND\n", database, input_name="brine.inp")
    e = caught.value
    assert not isinstance(e, velquar.InputError)
    assert (e.file, e.line) == ("brine.inp", 1)
    assert any(m.severity == "error" for m in e.messages)
    assert "failed to converge" in str(e)
    assert not e.results.ok


def test_a_faulty_database_raises_when_it_is_read(scratch):
    with pytest.raises(velquar.InputError) as caught:
        velquar.Database(text="SOLUTION_MASTER_SPECIES\nCa Ca+2 0 Ca\n", name="bad.dat")
    e = caught.value
    assert (e.file, e.line) == ("bad.dat", 2)
    assert e.messages[0].line == 2 and "gram formula weight" in e.messages[0].text
    assert "ERROR:" in str(e)
    with pytest.raises(velquar.VelquarError):
        velquar.Database(path=str(scratch / "nowhere.dat"))


# Resident memory of a fresh interpreter after 1,000 and after 10,000 runs of
# a tiny input (one in ten faulty, so that the raised errors are freed too).
# A run takes about 1 ms, so the loop takes some 10 s on one core.
MEMORY_SCRIPT = textwrap.dedent("""
    import os, sys
    import velquar
    db = velquar.Database(path=sys.argv[1])
    good = "SOLUTION 1\\n pH 7\\n Na 1\\n Cl 1\\nSELECTED_OUTPUT\\n -totals Na Cl\\nEND\\n"
    bad = "SOLUTION 1\\n pH nan\\nEND\\n"
    page = os.sysconf("SC_PAGE_SIZE")
    def resident():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * page
    for i in range(1, 10001):
        if i % 10 == 0:
            try:
                velquar.run(bad, db)
            except velquar.InputError:
                pass
        else:
            assert velquar.run(good, db).table(0)["Na"][0] > 0
        if i in (1000, 10000):
            print(i, resident())
""")


def test_memory_stays_flat_over_many_runs(database_path, scratch):
    # A fresh process: memory that earlier tests freed would hide a leak.
    done = subprocess.run([sys.executable, "-c", MEMORY_SCRIPT, str(database_path)], capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    resident = dict(map(int, line.split()) for line in done.stdout.split("\n") if line)
    growth = resident[10000] - resident[1000]
    assert growth < 20 * 2**20, f"resident memory grew by {growth / 2**20:.1f} MB over 9,000 runs"
