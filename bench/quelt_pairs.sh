#!/usr/bin/env bash
# quelt as shipped (hardened) against quelt built without the hardening and against the floor, in
# interleaved sets: each set times a loop of 300 calls of each of the three, one right after the
# other (the order reversed every other set), so that a change of the machine's load falls on all
# three alike; the ratios are taken within each set, and their medians reported.
# Usage: bench/quelt_pairs.sh [sets]   (default 30; about 2 minutes)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
sets=${1:-30}
ensure_bench_packages
build_all quelt
hardened=$build/quelt/quelt
unhardened=$(build_unhardened quelt)
floor=$floors/geometry_floor
machine
start_xvfb
trap stop_xvfb EXIT
id=$("$floors/make_window" -20 -10 640 480 3)
for p in "$hardened" "$unhardened"; do
  [ "$("$p" wh "$id")" = "640 480" ] || { echo "$p wh $id failed" >&2; exit 1; }
done

# ms COMMAND...: wall time of 300 calls, in milliseconds.
ms() {
  local start end i
  start=$(date +%s%N)
  for ((i = 0; i < 300; i++)); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((s = 1; s <= sets; s++)); do
  if ((s % 2)); then
    h=$(ms "$hardened" wh "$id"); u=$(ms "$unhardened" wh "$id"); f=$(ms "$floor" "$id")
  else
    f=$(ms "$floor" "$id"); u=$(ms "$unhardened" wh "$id"); h=$(ms "$hardened" wh "$id")
  fi
  echo "$f $u $h"
done >"$results/quelt-pairs.txt"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { f[NR] = $1; u[NR] = $2; h[NR] = $3; hf[NR] = $3 / $1; uf[NR] = $2 / $1; hu[NR] = $3 / $2 }
  END {
    n = NR
    printf "%d sets of 300 calls; medians: floor %d ms, unhardened %d ms, hardened %d ms\n", n, median(f, n), median(u, n), median(h, n)
    printf "ratios within a set (median): hardened/floor %.3f, unhardened/floor %.3f, hardened/unhardened %.3f\n", median(hf, n), median(uf, n), median(hu, n)
  }' "$results/quelt-pairs.txt"
