"""A titration: a bicarbonate groundwater receives hydrochloric acid in steps.

The first simulation speciates the water without selected output; the second
adds 0.1 to 6 mmol of HCl (each step the total since the start), so that
every row of the table is one step of the titration. The pH falls slowly
while bicarbonate buffers it, then steeply once the alkalinity (4 meq/kgw)
is spent. The plot goes to titration.png in the working folder:

    PYTHONPATH=build/python MPLBACKEND=Agg /usr/bin/python3 examples/python/titration.py
"""

import velquar

TITRATION = """
SELECTED_OUTPUT
    -reset       false
    -reaction    true     # mol of HCl added
    -pH          true
    -alkalinity  true     # eq/kgw
    -si          Calcite CO2(g)
PRINT
    -selected_output false
SOLUTION 1  Bicarbonate groundwater
    units       mmol/kgw
    pH          7.6
    Ca          1.5
    Na          1.0
    Alkalinity  4.0
    Cl          1.0 charge
END
PRINT
    -selected_output true
USE solution 1
REACTION 1  Hydrochloric acid
    HCl   1.0
    6.0 mmol in 60 steps
END
"""

results = velquar.run(TITRATION)
for message in results.messages:
    print(message)
steps = results.to_pandas()
print(steps.iloc[::10].to_string(index=False))

# pH and the saturation index of calcite against the acid added, on two axes.
figure = results.plot("reaction", "pH", color="tab:blue")
ax = figure.axes[0]
ax.set_xlabel("HCl added [mol/kgw]")
results.plot("reaction", "si_Calcite", ax=ax.twinx(), color="tab:red", linestyle="--")
ax.set_title("Titration of a bicarbonate water with HCl")
figure.tight_layout()
figure.savefig("titration.png", dpi=100)

print(f"CHECK pH_end {steps['pH'].iloc[-1]:.4f}")
