#!/usr/bin/env bash
# Checks that the folders of src/ include one another only downwards, in the
# order that docs/architecture.md states on its line "Order: a < b < {c, d} < ...".
# Folders in braces are peers: neither may include the other. main.cpp is
# the folder "main". Prints the count of includes between folders and every
# include against the order; exits 1 when there is one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
order_line=$(grep -m1 '^Order: ' "$root/docs/architecture.md" | sed 's/^Order: *//; s/`//g')
[ -n "$order_line" ] || { echo "no 'Order:' line in docs/architecture.md"; exit 1; }
declare -A rank
i=0
IFS='<' read -ra groups <<< "$order_line"
for g in "${groups[@]}"; do
  g=$(echo "$g" | tr -d '{} ')
  IFS=',' read -ra names <<< "$g"
  for n in "${names[@]}"; do rank[$n]=$i; done
  i=$((i + 1))
done
total=0
against=0
while IFS= read -r line; do
  file=${line%%:*}
  inc=$(echo "$line" | sed -E 's/.*#include "([^"]+)".*/\1/')
  rel=${file#"$root"/src/}
  from=${rel%%/*}
  [ "$from" = "$rel" ] && from=main
  to=${inc%%/*}
  [ "$to" = "$inc" ] && continue
  [ "$from" = "$to" ] && continue
  total=$((total + 1))
  if [ -z "${rank[$from]:-}" ] || [ -z "${rank[$to]:-}" ]; then
    echo "$rel includes $inc: folder not in the order"
    against=$((against + 1))
  elif [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
    echo "$rel includes $inc: against the order"
    against=$((against + 1))
  fi
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$root/src" || true)
echo "includes between folders: $total; against the order: $against"
[ "$against" -eq 0 ]
