#!/usr/bin/env bash
# quelt's start-up against its floor and two peers, on a private X server.
# Usage: bench/quelt.sh [runs-per-round [rounds]]   (results also go to build-bench/bench-results/)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
runs=${1:-3}
rounds_n=${2:-12}
calls=300
ensure_bench_packages
build_all quelt
quelt=$build/quelt/quelt
unhardened=$(build_unhardened quelt)
machine

# What-if variants, built straight from the same sources with the project's optimisation flags, to
# measure what the C++ runtime would cost at start-up: linked by the C++ driver with libstdc++.so
# kept as a dependency (loaded and relocated though unused), and <iostream> included in every file
# (its static initialiser, which also pulls libstdc++.so in).
variants=$build/quelt-variants
mkdir -p "$variants"
cxx_variant() {  # cxx_variant NAME EXTRA-FLAGS...
  local name=$1
  shift
  g++ -std=c++20 -O2 -g -DNDEBUG -fno-exceptions -fno-rtti "$@" -o "$variants/$name" \
    "$top/quelt/quelt.cpp" "$top/quelt/util.cpp" $(pkg-config --cflags --libs xcb)
  echo "$variants/$name"
}
with_runtime=$(cxx_variant with-cxx-runtime -Wl,--no-as-needed)
with_iostream=$(cxx_variant with-iostream -include iostream)

start_xvfb
trap stop_xvfb EXIT
id=$("$floors/make_window" -20 -10 640 480 3)
echo "display $DISPLAY, window $id"
for p in "$quelt" "$unhardened" "$with_runtime" "$with_iostream"; do
  got=$("$p" wh "$id")
  [ "$got" = "640 480" ] || { echo "$p wh $id printed '$got'" >&2; exit 1; }
done
[ "$("$floors/geometry_floor" "$id")" = "640 480" ]

echo
echo "== what each loads and runs before main"
startup_report "$floors/geometry_floor" "$id"
for p in "$quelt" "$unhardened" "$with_runtime" "$with_iostream"; do startup_report "$p" wh "$id"; done

echo
echo "== instructions per call (callgrind, user space, dynamic loader included)"
floor_ir=$(instructions "$floors/geometry_floor" "$id")
printf "  %-24s %9s\n" geometry_floor "$floor_ir"
ir=$(instructions "$floors/geometry_floor" "$id" 2)
printf "  %-24s %9s  %sx the floor\n" "geometry_floor, 2 requests" "$ir" "$(ratio "$ir" "$floor_ir")"
for name in quelt unhardened with_runtime with_iostream; do
  ir=$(instructions "${!name}" wh "$id")
  printf "  %-24s %9s  %sx the floor\n" "$name" "$ir" "$(ratio "$ir" "$floor_ir")"
done

echo
echo "== $calls calls in a shell loop: $rounds_n rounds of hyperfine, $runs runs each"
loop() { echo "for i in \$(seq $calls); do $*; done"; }
rounds quelt "$rounds_n" "$runs" \
  -n floor "$(loop "$floors/geometry_floor" "$id")" \
  -n floor-two-requests "$(loop "$floors/geometry_floor" "$id" 2)" \
  -n quelt "$(loop "$quelt" wh "$id")" \
  -n quelt-unhardened "$(loop "$unhardened" wh "$id")" \
  -n quelt-with-cxx-runtime "$(loop "$with_runtime" wh "$id")" \
  -n quelt-with-iostream "$(loop "$with_iostream" wh "$id")" \
  -n xwininfo "$(loop xwininfo -id "$id")" \
  -n xdotool "$(loop xdotool getwindowgeometry "$id")"
jq -r '(.[] | select(.command == "floor")) as $f | .[] |
  "  \(.command): median \(.median * 1000 | round) ms, mean \(.mean * 1000 | round) ms" +
  " (\(.times | length) runs); to the floor: median \(.median / $f.median * 1000 | round / 1000)x," +
  " mean \(.mean / $f.mean * 1000 | round / 1000)x"' "$results/quelt.json"
