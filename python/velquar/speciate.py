"""Speciation of a table of analyses: one water per row of a pandas DataFrame,
as spreadsheets hold them."""

import bisect
import math
import re
from numbers import Number

# A heading that can be an element or a valence state of the input language:
# a capital letter, then letters and digits, then maybe a valence, as in
# "Ca", "Alkalinity", "S(6)", "Fe(+3)". Other headings ("well", "sample id",
# "Depth [m]") cannot be written on a concentration line.
_ELEMENT = re.compile(r"[A-Z][A-Za-z0-9_]*(\([+-]?\d+\))?")

# The heading fixed columns of the selected output ahead of the lists, in the
# order the program writes them; "soln" finds each row's solution and is
# dropped from the result.
_FIXED = ("soln", "pH", "pe", "temp", "mu", "pct_err")
_SWITCHES = ("-solution", "-pH", "-pe", "-temperature", "-ionic_strength", "-percent_error")


def _names(value, what):
    """A name or a sequence of names, each once, in their order."""
    if isinstance(value, str):
        value = [value]
    names = []
    for name in value:
        if not isinstance(name, str) or not name.strip() or len(name.split()) != 1:
            raise ValueError(f"{what}: {name!r} is not a name")
        if name not in names:
            names.append(name)
    return names


def _find_column(frame, name):
    """The column of `frame` called `name`, in any case (exact case first)."""
    if name in frame.columns:
        return name
    for column in frame.columns:
        if isinstance(column, str) and column.lower() == name.lower():
            return column
    return None


def _setting(frame, value, default_names, what):
    """(column, number) for a setting given as a column name, a number or
    None (a column of one of `default_names` when the frame has one)."""
    if value is None:
        for name in default_names:
            column = _find_column(frame, name)
            if column is not None:
                return column, None
        return None, None
    if isinstance(value, str):
        column = _find_column(frame, value)
        if column is None and value not in default_names:
            raise ValueError(f"{what}: the frame has no column {value!r}")
        return column, None
    if isinstance(value, Number) and math.isfinite(value):
        return None, float(value)
    raise ValueError(f"{what} must be a column name or a finite number, not {value!r}")



def speciate(frame, units="mmol/kgw", phases=(), species=(), database=None, temperature=None, ph="pH",
             pe=None, charge=None):
    """Speciates every row of `frame` as one analysis and returns a DataFrame
    indexed like it.

    A numeric column named as an element or a valence state ("Ca", "S(6)",
    "Alkalinity", "C(4)") is a concentration in `units`; an empty cell (NaN)
    leaves the element out of that water. The columns "pH", "pe", "temp" (or
    "temperature") and "density" set those of each water (an empty cell
    leaves the default: pH 7, pe 4, 25 °C, 1 kg/L); `ph`, `pe` and
    `temperature` may name another column or give one number for every row.
    Any other column (text, dates, a sample id, a heading that cannot be an
    element) is carried into the result unchanged.

    `charge` names the element (or "pH") adjusted for charge balance; a row
    without a value of it starts from 1 in `units`.

    The result holds the carried columns, then "pH", "pe", "temp", "mu" (the
    ionic strength [mol/kgw]) and "pct_err" (the charge balance error [%]),
    "si_PHASE" for each of `phases` and "m_SPECIES" [mol/kgw] for each of
    `species`, with their full names. Its attrs["messages"] lists the run's
    warnings (an element the database does not know is left out with a
    warning, and the water speciated with the rest), each message of a
    row's water beginning with "row LABEL: "; attrs["input"] is the input
    that was run. A row that cannot be speciated stops the run: InputError
    or CalculationError, with a note naming the row."""
    import numpy as np
    import pandas as pd

    from . import run

    if not isinstance(frame, pd.DataFrame):
        frame = pd.DataFrame(frame)
    if len(frame) == 0:
        raise ValueError("speciate: the frame has no rows")
    if frame.columns.has_duplicates:
        raise ValueError("speciate: the frame has columns of the same name")
    if not isinstance(units, str) or not units.strip() or len(units.split()) != 1:
        raise ValueError(f"speciate: units {units!r} is not a unit")
    phases = _names(phases, "phases")
    species = _names(species, "species")

    ph_column, ph_value = _setting(frame, ph, ("pH",), "ph")
    pe_column, pe_value = _setting(frame, pe, ("pe",), "pe")
    temp_column, temp_value = _setting(frame, temperature, ("temp", "temperature"), "temperature")
    density_column = _find_column(frame, "density")
    settings = []
    for column in (ph_column, pe_column, temp_column, density_column):
        if column is not None and column not in settings:
            settings.append(column)
    for column in settings:
        if not _numeric(frame[column]):
            raise ValueError(f"speciate: column {column!r} does not hold numbers")

    elements, carried = [], []
    for column in frame.columns:
        if column in settings:
            continue
        if isinstance(column, str) and _ELEMENT.fullmatch(column) and _numeric(frame[column]):
            elements.append(column)
        else:
            carried.append(column)
    if charge is not None:
        if not isinstance(charge, str) or not (charge.lower() == "ph" or _ELEMENT.fullmatch(charge)):
            raise ValueError(f"speciate: charge must name an element or pH, not {charge!r}")
        if charge.lower() == "ph":
            charge = "pH"

    # Each column used, as floats (NaN for an empty cell).
    numbers = {}
    for column in settings + elements:
        numbers[column] = frame[column].to_numpy(dtype=float, na_value=math.nan)
        bad = np.flatnonzero(np.isinf(numbers[column]))
        if len(bad):
            raise ValueError(f"speciate: row {frame.index[bad[0]]!r}, column {column!r}: not a finite number")

    def texts(column, value, template, fallback=None):
        """Each row's line `template` of the column's value (or of `value`
        without a column; of `fallback` for an empty cell), None when empty.
        Built column by column: a frame may hold many thousands of rows."""
        if column is None:
            if value is None:
                return None
            line = template.format(repr(float(value)))
            return [line] * len(frame)
        empty = None if fallback is None else template.format(repr(float(fallback)))
        head, tail = template.split("{}")
        values = numbers[column]
        lines = [head + r + tail for r in map(repr, values.tolist())]
        for i in np.flatnonzero(np.isnan(values)).tolist():
            lines[i] = empty
        return lines

    lines = ["SELECTED_OUTPUT", "    -reset false"]
    lines += [f"    {switch} true" for switch in _SWITCHES]
    if species:
        lines.append("    -molalities " + " ".join(species))
    if phases:
        lines.append("    -saturation_indices " + " ".join(phases))
    # The lines of every row, option by option, in the order of the block.
    per_row = [texts(temp_column, temp_value, "    -temp {}"), texts(density_column, None, "    -density {}"),
               texts(pe_column, pe_value, "    -pe {}")]
    if charge == "pH":
        per_row.append(texts(ph_column, 7.0 if ph_value is None and ph_column is None else ph_value,
                             "    -pH {} charge", fallback=7.0))
    else:
        per_row.append(texts(ph_column, ph_value, "    -pH {}"))
    for column in elements:
        if column == charge:
            per_row.append(texts(column, None, f"    {column} {{}} charge", fallback=1.0))
        else:
            per_row.append(texts(column, None, f"    {column} {{}}"))
    per_row = [t for t in per_row if t is not None]
    if charge not in (None, "pH") and charge not in elements:
        per_row.append([f"    {charge} 1 charge"] * len(frame))
    units_line = f"    -units {units}"
    starts = []  # the first line (from 1) of each row's SOLUTION block
    for i in range(len(frame)):
        starts.append(len(lines) + 1)
        lines.append(f"SOLUTION {i + 1}")
        lines.append(units_line)
        lines.extend(t[i] for t in per_row if t[i] is not None)
    lines.append("END")
    text = "\n".join(lines) + "\n"

    labels = list(frame.index)
    input_name = "speciate"

    def row_of(message):
        """The label of the row whose block a message names, or None."""
        if message.file != input_name or not message.line or message.line < starts[0]:
            return None
        return labels[bisect.bisect_right(starts, message.line) - 1]

    def shown(message):
        label = row_of(message)
        if label is None:
            return str(message)
        return f"row {label}: " + re.sub(r"^" + re.escape(f"{input_name}:{message.line}: "), "", str(message))

    from . import VelquarError

    try:
        results = run(text, database=database, input_name=input_name)
    except VelquarError as e:
        rows = []
        for m in e.messages:
            label = row_of(m)
            if m.severity == "error" and label is not None and label not in rows:
                rows.append(label)
        if rows:
            e.add_note("in the analysis of row " + ", ".join(repr(r) for r in rows))
        raise

    # The columns by place: the fixed ones, the molalities, the saturation
    # indices (whose headings are cut to 10 characters, and may repeat).
    table = results.table(0)
    headings = table.names
    k = len(_FIXED)
    if headings[:k] != list(_FIXED) or len(headings) != k + len(species) + len(phases):
        raise RuntimeError(f"speciate: unexpected selected-output headings {headings}")
    values = table._values
    solution_numbers = [int(n) for n in values[0]]
    where = {n: i for i, n in enumerate(solution_numbers)}
    order = [where.get(number) for number in range(1, len(frame) + 1)]

    complete = all(i is not None for i in order)

    def by_row(column):
        if complete:
            return np.asarray(column, dtype=float)[order]
        return [float(column[i]) if i is not None else math.nan for i in order]

    out = pd.DataFrame(index=frame.index)
    for column in carried:
        out[column] = frame[column]
    for j, name in enumerate(_FIXED[1:], start=1):
        out[name] = by_row(values[j])
    for j, name in enumerate(phases):
        out["si_" + name] = by_row(values[k + len(species) + j])
    for j, name in enumerate(species):
        out["m_" + name] = by_row(values[k + j])
    out.attrs["messages"] = [shown(m) for m in results.messages]
    out.attrs["input"] = text
    return out


def _numeric(series):
    """True for a column of numbers (not of booleans, texts or dates)."""
    import pandas as pd

    return pd.api.types.is_numeric_dtype(series) and not pd.api.types.is_bool_dtype(series)
