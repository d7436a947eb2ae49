"""velquar.speciate: a table of analyses, one water per row, against the same
waters written as SOLUTION blocks by hand and run."""

import math

import numpy as np
import pandas as pd
import pytest

import velquar

WATERS = pd.DataFrame(
    {
        "well": ["A", "B", "C"],
        "Ca": [2.0, 1.0, np.nan],  # well C holds no Ca
        "Na": [1.0, 5.0, 3.0],
        "Cl": [1.0, 4.0, 3.0],
        "Alkalinity": [4.0, 3.0, 0.5],
        "pH": [7.2, 8.0, 6.5],
    },
    index=[10, 20, 30],
)


def by_hand(database, row):
    """The water of one row as a user would write it, its pH, mu and SI of Calcite."""
    lines = ["SOLUTION 1", "  -units mmol/kgw", f"  -pH {row.pH}"]
    for element in ("Ca", "Na", "Alkalinity"):
        if not math.isnan(row[element]):
            lines.append(f"  {element} {row[element]}")
    lines.append(f"  Cl {row.Cl} charge")
    lines += ["SELECTED_OUTPUT", "  -reset false", "  -pH true", "  -ionic_strength true", "  -si Calcite", "END"]
    t = velquar.run("\n".join(lines) + "\n", database).table(0)
    return t["pH"][0], t["mu"][0], t["si_Calcite"][0]


def test_each_row_is_the_water_written_by_hand(database):
    out = velquar.speciate(WATERS, units="mmol/kgw", phases=["Calcite", "Dolomite"], species=["CO3-2"],
                           charge="Cl", database=database)
    assert list(out.index) == [10, 20, 30]
    assert list(out["well"]) == ["A", "B", "C"]  # carried unchanged
    for column in ("pH", "mu", "si_Calcite", "si_Dolomite", "m_CO3-2"):
        assert out[column].dtype == np.float64, column
    for label, row in WATERS.iterrows():
        ph, mu, si = by_hand(database, row)
        assert out.loc[label, "pH"] == pytest.approx(ph, abs=1e-9)
        assert out.loc[label, "mu"] == pytest.approx(mu, rel=1e-9)
        if label == 30:
            assert out.loc[label, "si_Calcite"] < -100  # no Ca: no calcite
        else:
            assert out.loc[label, "si_Calcite"] == pytest.approx(si, abs=1e-9)


def test_an_unknown_element_is_warned_of_by_row_and_the_rest_speciated(database):
    frame = WATERS.assign(Xx=[1.0, 1.0, 1.0])
    out = velquar.speciate(frame, charge="Cl", database=database)
    assert out["pH"].notna().all()
    messages = out.attrs["messages"]
    assert any(m.startswith("row 10: WARNING: Could not find element in database, Xx.") for m in messages), messages


@pytest.mark.parametrize("frame, options, message", [
    (WATERS.iloc[:0], {}, "no rows"),
    (WATERS, {"units": "mmol per kg"}, "not a unit"),
    (WATERS, {"charge": "not an element"}, "charge"),
    (WATERS, {"ph": "depth"}, "no column"),
])
def test_a_frame_or_option_it_cannot_use_raises_value_error(database, frame, options, message):
    with pytest.raises(ValueError, match=message):
        velquar.speciate(frame, database=database, **options)


def test_a_row_that_cannot_be_speciated_is_named(database):
    frame = WATERS.assign(Na=[1.0, 1e5, 3.0])
    with pytest.raises(velquar.VelquarError) as caught:
        velquar.speciate(frame, charge="Cl", database=database)
    assert any("row 20" in note for note in getattr(caught.value, "__notes__", [])), caught.value
