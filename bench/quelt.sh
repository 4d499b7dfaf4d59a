#!/usr/bin/env bash
# quelt's start-up against its floor and two peers, on a private X server.
# Usage: bench/quelt.sh [runs]   (results also go to build-bench/bench-results/)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
runs=${1:-20}
calls=300
ensure_bench_packages
build_all quelt
quelt=$build/quelt/quelt
machine

# Variants of the link, to see what start-up costs come from the C++ runtime.
variant() {  # variant NAME LINKER-FLAGS
  local dir=$build/variant-$1
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR=ON -DBUILD_TESTING=OFF \
    "-DCMAKE_EXE_LINKER_FLAGS=$2" >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target quelt >/dev/null
  echo "$dir/quelt/quelt"
}
static_rt=$(variant static-runtime "-static-libstdc++ -static-libgcc")
as_needed=$(variant as-needed "-Wl,--as-needed")

start_xvfb
trap stop_xvfb EXIT
id=$("$floors/make_window" -20 -10 640 480 3)
echo "display $DISPLAY, window $id"
for p in "$quelt" "$static_rt" "$as_needed"; do
  got=$("$p" wh "$id")
  [ "$got" = "640 480" ] || { echo "$p wh $id printed '$got'" >&2; exit 1; }
done
[ "$("$floors/geometry_floor" "$id")" = "640 480" ]

echo
echo "== what quelt loads and runs before main"
for p in "$quelt" "$static_rt" "$as_needed"; do
  echo "-- $p ($(stat -c %s "$p") bytes)"
  readelf -d "$p" | awk '/NEEDED/ { printf "  needs %s\n", $NF }'
  n=$(readelf -W -S "$p" | awk '$2 == ".init_array" { print strtonum("0x" $6) / 8 }')
  echo "  .init_array entries: ${n:-0}"
  echo "  iostream symbols: $(nm -C "$p" 2>/dev/null | grep -c 'ios_base::Init' || true)"
  LD_DEBUG=statistics "$p" wh "$id" 2>&1 >/dev/null |
    grep -E 'total startup time|number of relocations:|relocations from cache|objects loaded' |
    sed 's/^ *[0-9]*: */  /'
done
echo "-- geometry_floor"
readelf -d "$floors/geometry_floor" | awk '/NEEDED/ { printf "  needs %s\n", $NF }'
LD_DEBUG=statistics "$floors/geometry_floor" "$id" 2>&1 >/dev/null |
  grep -E 'total startup time|number of relocations:|relocations from cache|objects loaded' |
  sed 's/^ *[0-9]*: */  /'

echo
echo "== instructions per call (callgrind, user space, dynamic loader included)"
instr() {
  local out=$results/callgrind.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$results/callgrind.err"
  awk '/^summary:/ { print $2 }' "$out"
}
floor_ir=$(instr "$floors/geometry_floor" "$id")
printf "  %-28s %10s\n" geometry_floor "$floor_ir"
for name in quelt static_rt as_needed; do
  ir=$(instr "${!name}" wh "$id")
  printf "  %-28s %10s  %sx floor\n" "$name" "$ir" "$(ratio "$ir" "$floor_ir")"
done

echo
echo "== $calls calls in a shell loop, hyperfine, $runs runs after 3 warm-ups"
loop() { echo "for i in \$(seq $calls); do $*; done"; }
hyperfine --warmup 3 --runs "$runs" --export-json "$results/quelt.json" \
  -n floor "$(loop "$floors/geometry_floor" "$id")" \
  -n quelt "$(loop "$quelt" wh "$id")" \
  -n quelt-static-runtime "$(loop "$static_rt" wh "$id")" \
  -n quelt-as-needed "$(loop "$as_needed" wh "$id")" \
  -n xwininfo "$(loop xwininfo -id "$id")" \
  -n xdotool "$(loop xdotool getwindowgeometry "$id")"

echo
echo "== ratios to the floor (mean, median)"
jq -r '.results as $r | ($r[] | select(.command == "floor")) as $f |
  $r[] | "  \(.command): mean \(.mean * 1000 | floor) ms, median \(.median * 1000 | floor) ms, " +
  "\(.mean / $f.mean * 1000 | round / 1000)x, \(.median / $f.median * 1000 | round / 1000)x"' \
  "$results/quelt.json"
