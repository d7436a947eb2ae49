"""VELQUAR from Python: hydrogeochemical calculations in process, without files.

    import velquar
    r = velquar.run(open("examples/phases.inp").read())
    print(r.to_pandas())

`Database` reads a thermodynamic database once (the bundled one by default);
`run` runs a whole input and gives its selected-output tables, output text and
messages (`Results.plot` draws a table); `Cells` holds the chemistry of the
cells of a transport loop written in numpy; `speciate` speciates a
pandas.DataFrame of analyses, one water per row.
"""

import numpy as _np

from . import _velquar
from ._velquar import CalculationError, InputError, VelquarError
from .plot import plot as _plot
from .speciate import speciate

__version__ = _velquar.__version__
__all__ = ["Database", "run", "Results", "Table", "Message", "Cells", "speciate", "VelquarError", "InputError",
           "CalculationError"]

class Database(_velquar.Database):
    """Database(path=None, text=None, name=None)

    A thermodynamic database, read and checked once: the bundled one, the file
    `path`, or the database `text` (called `name` in messages). Immutable; one
    Database may be used by any number of runs and Cells, from any threads.
    A faulty one raises InputError with its messages, as a faulty input does."""

    def __init__(self, path=None, text=None, name=None):
        try:
            super().__init__(path=path, text=text, name=name)
        except VelquarError as e:
            raise _raised(e) from None

_bundled = None


def _database(database):
    """The database given, or the bundled one (read once)."""
    global _bundled
    if database is not None:
        return database
    if _bundled is None:
        _bundled = Database()
    return _bundled


class Message:
    """An error or a warning of a run, with the input line it concerns."""

    __slots__ = ("severity", "text", "file", "line", "_shown")

    def __init__(self, d):
        self.severity = d["severity"]  # "error" or "warning"
        self.text = d["text"]
        self.file = d["file"] or None
        self.line = d["line"] or None
        self._shown = d["shown"]

    def __str__(self):
        """As the program shows it: "FILE:LINE: ERROR: text"."""
        return self._shown

    def __repr__(self):
        return f"<velquar.Message {self._shown!r}>"


# Columns that hold numbers even when they carry a text for some rows.
_NUMERIC_COLUMNS = ("dist_x", "time", "step")


class Table:
    """A selected-output file: its columns by name, in row order. Numbers are
    numpy arrays, texts lists of str."""

    def __init__(self, d):
        self.file_name = d["file_name"]
        self.names = list(d["names"])
        # In the order of the names: a heading may repeat (the min and max
        # of every phase of an inverse model), which `columns` cannot hold.
        self._values = list(d["values"])
        self.columns = dict(zip(self.names, self._values))

    def __getitem__(self, name):
        return self.columns[name]

    def __len__(self):
        return len(next(iter(self.columns.values()))) if self.columns else 0

    def __repr__(self):
        return f"<velquar.Table {self.file_name}: {len(self)} rows, {len(self.names)} columns>"

    def to_pandas(self):
        """The table as a pandas.DataFrame with the program's column names."""
        import pandas as pd

        frame = pd.DataFrame(dict(enumerate(self._values)))
        frame.columns = self.names
        for j, name in enumerate(self.names):
            if name in _NUMERIC_COLUMNS and frame.dtypes.iloc[j] == object:
                frame.isetitem(j, pd.to_numeric(frame.iloc[:, j], errors="coerce"))
        return frame


class Results:
    """What a run gave: `tables` (each a dict of column name to values),
    `output` (the output file's text), `messages`, `ok`."""

    def __init__(self, d):
        self._tables = [Table(t) for t in d["tables"]]
        self.tables = [t.columns for t in self._tables]
        self.output = d["output"]
        self.log = d["log"]
        self.messages = [Message(m) for m in d["messages"]]
        self.ok = not d["stopped"]
        self.stop_reason = d["stop_reason"]

    def table(self, n=0):
        """Table n (from 0) of the run, or the table of that file name."""
        if isinstance(n, str):
            for t in self._tables:
                if t.file_name == n:
                    return t
            raise KeyError(n)
        return self._tables[n]

    def to_pandas(self, n=0):
        """Table n as a pandas.DataFrame."""
        return self.table(n).to_pandas()

    def plot(self, x, y, table=0, ax=None, by=None, **kwargs):
        """A line plot of column(s) y (a name or a list of names) against
        column x of table `table`, one line per value of column `by` when
        given ("soln": a breakthrough per cell); into the matplotlib Axes
        `ax`, else a new Figure. kwargs go to Axes.plot. Returns the Figure."""
        return _plot(self, x, y, table=table, ax=ax, by=by, **kwargs)

    def __repr__(self):
        state = "ok" if self.ok else "stopped"
        return f"<velquar.Results {state}: {len(self._tables)} tables, {len(self.messages)} messages>"


def _raised(exc):
    """The exception of a stopped run, its results and messages as objects."""
    exc.messages = [Message(m) for m in exc.messages]
    if isinstance(exc.results, dict):
        exc.results = Results(exc.results)
    return exc


def run(input_text, database=None, files=False, input_name="input", log=False, threads=1):
    """Runs a whole input (simulations separated by END) as the program does.

    files: also write the files the program writes (output, selected output,
    log); off, nothing is written. A run stopped by faulty input raises
    InputError, one stopped by a calculation that failed CalculationError;
    both carry .messages, .file, .line and .results."""
    try:
        return Results(_velquar.run(input_text, _database(database), files=files, input_name=input_name, log=log,
                                    threads=threads))
    except VelquarError as e:
        raise _raised(e) from None


class Cells:
    """The chemistry of the cells of a transport loop.

    The cells are defined by an input text numbered 1 to n (SOLUTION 1-n,
    EXCHANGE 1-n, EQUILIBRIUM_PHASES 1-n, KINETICS 1-n, ...); cell i (from 0)
    is then the solution and reactants numbered i + 1. `components` is an
    (n, k) array of the moles in each cell of H, O, the charge and every
    element (names in `component_names`); `react(dt)` equilibrates every cell
    and integrates its kinetics over dt seconds, with the GIL released.

    With `comm=` (an mpi4py communicator, such as mpi4py.MPI.COMM_WORLD; a
    collective call) the cells are spread in blocks over its ranks: this
    rank holds the cells `first` to `first + local_size - 1` (nearly equal
    blocks, or `local_cells` of them on this rank, the counts of the ranks
    adding up to all cells), and `components`, `temperatures`, `ph`,
    `column(...)` and the others are of this rank's cells alone; `react`
    reacts them (its failures numbered among all cells). `len()` counts
    every rank's cells. `gather_components()` gives every cell's components
    on rank 0 (None elsewhere) and `scatter_components(a)` sends them back;
    `gather(values)` and `scatter(values)` do the same for one value per
    cell. Each cell reacts bit for bit as without `comm`."""

    def __init__(self, input_text, database=None, threads=None, cells=None, comm=None, local_cells=None):
        if cells is None:
            cells = _count_cells(input_text)
        threads = 1 if threads is None else threads
        self._mpi = None
        try:
            if comm is None:
                self._cells = _velquar.Cells(_database(database), input_text, cells, threads)
            else:
                if not getattr(_velquar, "with_mpi", False):
                    raise RuntimeError("this velquar module was built without MPI: comm= cannot be given")
                self._mpi = _velquar.MpiCells(_database(database), input_text, cells, threads, comm.py2f(),
                                              -1 if local_cells is None else int(local_cells))
                self._cells = self._mpi.local
        except VelquarError as e:
            raise _raised(e) from None

    def __len__(self):
        return self._cells.size if self._mpi is None else self._mpi.size

    @property
    def first(self):
        """This rank's first cell (0 without comm)."""
        return 0 if self._mpi is None else self._mpi.first

    @property
    def local_size(self):
        """This rank's cells (all without comm)."""
        return self._cells.size

    def gather_components(self, root=0):
        """Every cell's components, an (n, k) array on rank `root`, None elsewhere."""
        if self._mpi is None:
            return self.components
        return self._mpi.gather_components(root)

    def scatter_components(self, values, root=0):
        """Every cell's components from rank `root` (ignored elsewhere) to the ranks' cells."""
        if self._mpi is None:
            self.components = values
        else:
            self._mpi.scatter_components(None if values is None else _np.asarray(values, dtype=float), root)

    def gather(self, values, root=0):
        """One value per cell of this rank into all cells' values on `root` (None elsewhere)."""
        if self._mpi is None:
            return _np.asarray(values, dtype=float)
        return self._mpi.gather(_np.asarray(values, dtype=float), root)

    def scatter(self, values, root=0):
        """One value per cell of all cells on `root` into this rank's cells' values."""
        if self._mpi is None:
            return _np.asarray(values, dtype=float)
        return self._mpi.scatter(None if values is None else _np.asarray(values, dtype=float), root)

    @property
    def component_names(self):
        return list(self._cells.component_names)

    @property
    def components(self):
        """(n, k) array of each cell's components [mol]; a copy."""
        return self._cells.get_components()

    @components.setter
    def components(self, values):
        self._cells.set_components(_np.asarray(values, dtype=float))

    def solution_components(self, number):
        """The components of solution `number` of the input (an inflowing water)."""
        return self._cells.solution_components(number)

    @property
    def temperatures(self):
        return self._cells.get_temperatures()

    @temperatures.setter
    def temperatures(self, celsius):
        self._cells.set_temperatures(_np.asarray(celsius, dtype=float))

    @property
    def water_masses(self):
        return self._cells.get_water_masses()

    @water_masses.setter
    def water_masses(self, kilograms):
        self._cells.set_water_masses(_np.asarray(kilograms, dtype=float))

    @property
    def threads(self):
        return self._cells.threads

    @threads.setter
    def threads(self, n):
        self._cells.threads = n

    def react(self, dt):
        """Reacts every cell over dt [s]; returns [(cell, message)] of the cells
        that failed (they keep their state), empty when all converged."""
        if self._mpi is not None:
            return self._mpi.react(float(dt))
        return self._cells.react(float(dt))

    @property
    def ph(self):
        return self._cells.ph

    @property
    def pe(self):
        return self._cells.pe

    def saturation_index(self, phase):
        """The phase's saturation index in every cell (the phase must be in the
        -saturation_indices of the cells' SELECTED_OUTPUT)."""
        return self._cells.saturation_index(phase)

    def column(self, name):
        """A selected-output column of every cell, after the last react."""
        return self._cells.column(name)

    @property
    def selected_columns(self):
        return list(self._cells.selected_columns)

    @property
    def iterations(self):
        """Newton iterations of the last react, summed over the cells."""
        return self._cells.iterations


def _count_cells(input_text):
    """The cells of an input: the highest number of its SOLUTION blocks."""
    import re

    last = 0
    for m in re.finditer(r"^\s*SOLUTION\s+(\d+)(?:\s*-\s*(\d+))?", input_text, re.IGNORECASE | re.MULTILINE):
        last = max(last, int(m.group(2) or m.group(1)))
    if last < 1:
        raise ValueError("the input defines no SOLUTION numbered 1 or more; give cells=")
    return last
