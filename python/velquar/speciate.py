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


def _word(value):
    """A number as the input reads it back unchanged."""
    return repr(float(value))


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
        bad = [i for i, v in enumerate(numbers[column]) if math.isinf(v)]
        if bad:
            raise ValueError(f"speciate: row {frame.index[bad[0]]!r}, column {column!r}: not a finite number")

    def cell(column, i, value=None):
        """Row i's value of `column` (or `value` without a column), None if empty."""
        v = numbers[column][i] if column is not None else value
        return None if v is None or math.isnan(v) else v

    lines = ["SELECTED_OUTPUT", "    -reset false"]
    lines += [f"    {switch} true" for switch in _SWITCHES]
    if species:
        lines.append("    -molalities " + " ".join(species))
    if phases:
        lines.append("    -saturation_indices " + " ".join(phases))
    starts = []  # the first line (from 1) of each row's SOLUTION block
    for i in range(len(frame)):
        starts.append(len(lines) + 1)
        lines.append(f"SOLUTION {i + 1}")
        lines.append(f"    -units {units}")
        for column, value, option in ((temp_column, temp_value, "-temp"), (density_column, None, "-density"),
                                      (pe_column, pe_value, "-pe")):
            v = cell(column, i, value)
            if v is not None:
                lines.append(f"    {option} {_word(v)}")
        v = cell(ph_column, i, ph_value)
        if charge == "pH":
            lines.append(f"    -pH {_word(7.0 if v is None else v)} charge")
        elif v is not None:
            lines.append(f"    -pH {_word(v)}")
        for column in elements:
            v = cell(column, i)
            if column == charge:
                lines.append(f"    {column} {_word(1.0 if v is None else v)} charge")
            elif v is not None:
                lines.append(f"    {column} {_word(v)}")
        if charge not in (None, "pH") and charge not in elements:
            lines.append(f"    {charge} 1 charge")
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

    def by_row(column):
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
