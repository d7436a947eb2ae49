"""Speciation of a table of water analyses, one water per row.

analyses.csv (next to this script) holds six natural waters as a laboratory
reports them: concentrations in mg/L, Alkalinity as CaCO3 and S(6) as SO4
(the gram formula weights of the bundled database), the field pH and the
temperature [°C]. The "sample" column is text: it is carried into the result.
The script writes no file; from the top of the tree:

    PYTHONPATH=build/python MPLBACKEND=Agg /usr/bin/python3 examples/python/speciate_table.py
"""

from pathlib import Path

import pandas as pd

import velquar

analyses = pd.read_csv(Path(__file__).with_name("analyses.csv"))

waters = velquar.speciate(analyses, units="mg/l", phases=["Calcite", "Dolomite", "Gypsum"],
                          species=["CO2", "CaSO4"])

# Warnings of the run, if any (an element the database does not know, ...).
for message in waters.attrs["messages"]:
    print(message)

pd.set_option("display.width", 120)
print(waters.set_index("sample").to_string(float_format="%.4g"))

# The limestone spring is close to equilibrium with calcite.
print(f"CHECK si_Calcite_first {waters['si_Calcite'].iloc[0]:.4f}")
