#!/usr/bin/env bash
# The runs over MPI on 1, 2, 4 and 8 ranks, medians of RUNS runs each:
#   - the 400-cell transport column (velquar-mpi INPUT, one thread a rank):
#     cell-steps per second and the efficiency (speed-up / ranks) against the
#     serial velquar run, the start-up of a job (the same input without
#     TRANSPORT) taken off;
#   - the 2-D coupled grid of 10,000 cells (bench_mpi_grid, strong scaling,
#     and weak scaling with 2,500 cells a rank);
#   - the sweep of 200 small inputs (velquar-mpi --each) against xargs -P of
#     the velquar command: inputs per second.
#
#   bench/mpi/mpi_bench.sh BUILD_DIR [RUNS]
# The machine is shared: quote the figures of one run of this script, with
# its core count and load, which it prints first.
set -euo pipefail
build=$(cd "${1:?usage: mpi_bench.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
db=$root/database/velquar.dat
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_btl_vader_single_copy_mechanism=none
# A rank that waits gives its core away (the machine is shared).
export OMPI_MCA_mpi_yield_when_idle=${OMPI_MCA_mpi_yield_when_idle:-1}
mpirun="mpirun --oversubscribe --bind-to none"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"

# Median wall seconds of a command run $runs times.
median() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

column() {  # $1: with TRANSPORT (1) or without (0)
  # Calcite dissolving at a rate (BASIC), dolomite in equilibrium and an
  # exchanger in each cell.
  echo 'RATES
Calcite
-start
10 si_cc = SI("Calcite")
20 IF (M <= 0 AND si_cc < 0) THEN GOTO 200
30 k1 = 10^(0.198 - 444.0 / (273.16 + TC))
40 k2 = 10^(2.84 - 2177.0 / (273.16 + TC))
50 k3 = 10^(-5.86 - 317.0 / (273.16 + TC))
60 t = 1
70 IF M0 > 0 THEN t = M / M0
80 IF t = 0 THEN t = 1
90 moles = PARM(1) * 0.1 * (t)^PARM(2)
100 moles = moles * (k1 * ACT("H+") + k2 * ACT("CO2") + k3 * ACT("H2O"))
110 moles = moles * (1 - 10^(2/3*si_cc))
120 moles = moles * TIME
130 IF (moles > M) THEN moles = M
140 IF (moles >= 0) THEN GOTO 200
150 temp = TOT("Ca")
160 mc = TOT("C(4)")
170 IF mc < temp THEN temp = mc
180 IF -moles > temp THEN moles = -temp
200 SAVE moles
-end'
  echo "PRINT
 -reset false
 -status false
SOLUTION 0
 units mmol/kgw
 pH 7 charge
 Na 1
 Cl 1
SOLUTION 1-400
 units mmol/kgw
 pH 7.8
 Ca 0.6
 Mg 0.2
 K 0.2
 Alkalinity 1
 Cl 1 charge
EXCHANGE 1-400
 -equilibrate 1
 X 0.0011
EQUILIBRIUM_PHASES 1-400
 Dolomite 0 0.001
KINETICS 1-400
Calcite
 -tol 1e-8
 -m0 3e-3
 -parms 5 0.3
END"
  if [ "$1" = 1 ]; then
    echo "TRANSPORT
 -cells 400
 -shifts 100
 -lengths 0.1
 -dispersivities 0.02
 -time_step 100
 -diffusion_coefficient 0
END"
  fi
}
column 1 >col.inp
column 0 >empty.inp
steps=$((400 * 100 * 2))  # each shift and its mixing run

echo
echo "The 400-cell column, 100 shifts with dispersion, kinetics ($steps cell-steps), one thread a rank"
serial=$(echo "$(median "$build/velquar" -q --threads 1 -d "$db" col.inp) - $(median "$build/velquar" -q --threads 1 -d "$db" empty.inp)" | bc -l)
printf '%-8s %10s %14s %11s\n' ranks seconds cell-steps/s efficiency
printf '%-8s %10.3f %14.0f %10s\n' serial "$serial" "$(echo "$steps / $serial" | bc -l)" "-"
for r in 1 2 4 8; do
  t=$(echo "$(median $mpirun -np $r "$build/velquar-mpi" -q --threads 1 -d "$db" col.inp) - $(median $mpirun -np $r "$build/velquar-mpi" -q --threads 1 -d "$db" empty.inp)" | bc -l)
  printf '%-8s %10.3f %14.0f %10.0f%%\n' "$r" "$t" "$(echo "$steps / $t" | bc -l)" "$(echo "100 * $serial / $t / $r" | bc -l)"
done

echo
echo "The 2-D grid of 10,000 cells (100 x 100), 20 steps (strong scaling); then 2,500 cells a rank (weak)"
for r in 1 2 4 8; do $mpirun -np $r "$build/bench_mpi_grid" "$db" 100 100 20; done
for r in 1 2 4 8; do $mpirun -np $r "$build/bench_mpi_grid" "$db" 100 -25 20; done

echo
echo "The sweep of 200 small inputs"
: >list.txt
for i in $(seq 0 199); do
  {
    echo "SELECTED_OUTPUT"
    echo " -file s$i.sel"
    echo " -totals Ca C(4)"
    echo "SOLUTION 1"
    echo " pH $(echo "6 + 0.01 * $i" | bc -l)"
    echo " Na 1"
    echo " Cl 1 charge"
    echo "EQUILIBRIUM_PHASES 1"
    echo " Calcite 0 10"
    echo "REACTION 1"
    echo " CO2 1"
    echo " 0.01 moles in $((100 + i % 100)) steps"
    echo "END"
  } >in$i.inp
  echo "in$i.inp" >>list.txt
done
# The job's wall time (mpirun's start-up included) and the sweep's own, as
# its summary gives it.
printf '%-6s %14s %14s %16s %11s %11s\n' ranks "job inputs/s" "sweep inputs/s" "xargs inputs/s" "job/xargs" efficiency
one=""
for r in 1 2 4 8; do
  m=$(median $mpirun -np $r "$build/velquar-mpi" --each list.txt --threads 1 -d "$db")
  own=$($mpirun -np $r "$build/velquar-mpi" --each list.txt --threads 1 -d "$db" | tail -1 | sed -E 's/.* ([0-9.]+) s\.$/\1/')
  x=$(median sh -c "xargs -P $r -n 1 '$build/velquar' -q --threads 1 -d '$db' <list.txt")
  [ -n "$one" ] || one=$own
  printf '%-6s %14.1f %14.1f %16.1f %10.0f%% %10.0f%%\n' "$r" "$(echo "200 / $m" | bc -l)" "$(echo "200 / $own" | bc -l)" \
    "$(echo "200 / $x" | bc -l)" "$(echo "100 * $x / $m" | bc -l)" "$(echo "100 * $one / $own / $r" | bc -l)"
done
