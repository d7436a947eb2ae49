"""Line plots of selected-output tables with matplotlib's object interface."""

import math

import numpy as _np


def _numbers(values):
    """A column as floats: a text that is no number (such as "transp") is NaN."""
    if isinstance(values, _np.ndarray):
        return values.astype(float)
    out = _np.empty(len(values))
    for i, v in enumerate(values):
        try:
            out[i] = float(v)
        except (TypeError, ValueError):
            out[i] = math.nan
    return out


def _column(table, name):
    if name not in table.columns:
        raise KeyError(f"{name!r} is not a column of {table.file_name}; its columns: {', '.join(table.names)}")
    return table.columns[name]


def _groups(values):
    """(label, row indices) for each value of a column, in order of first row."""
    groups = {}
    for i, v in enumerate(values):
        if isinstance(v, float) and math.isnan(v):
            key = "nan"
        elif isinstance(v, (float, _np.floating)):
            key = f"{v:g}"
        else:
            key = str(v)
        groups.setdefault(key, []).append(i)
    return [(key, _np.asarray(rows)) for key, rows in groups.items()]


def plot(results, x, y, table=0, ax=None, by=None, **kwargs):
    """Draws column(s) `y` against column `x` of table `table` (a number from
    0 or a file name) of `results`: one line per y column, and with `by` one
    per value of that column (such as "soln" for each cell of a column, or
    "time"). Draws into `ax` when given, else into a new Figure; `kwargs` go
    to Axes.plot. Returns the Figure."""
    t = results.table(table)
    names = [y] if isinstance(y, str) else list(y)
    if not names:
        raise ValueError("plot: no column to draw (y is empty)")
    xs = _numbers(_column(t, x))
    ys = [(name, _numbers(_column(t, name))) for name in names]
    groups = _groups(_column(t, by)) if by is not None else [(None, _np.arange(len(xs)))]

    if ax is None:
        from matplotlib.figure import Figure

        ax = Figure().add_subplot()
    for name, values in ys:
        for key, rows in groups:
            if key is None:
                label = name
            elif len(ys) == 1:
                label = f"{by} {key}"
            else:
                label = f"{name}, {by} {key}"
            ax.plot(xs[rows], values[rows], **{"label": label, **kwargs})
    if not ax.get_xlabel():
        ax.set_xlabel(x)
    if len(ys) == 1 and not ax.get_ylabel():
        ax.set_ylabel(names[0])
    if len(ys) * len(groups) > 1:
        ax.legend()
    return ax.figure
